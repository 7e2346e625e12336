#pragma once

#include "ui/RemoteImages.h"

#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>

// The one place the chat screens take a remote resource without any cache
// (the voice-note player's remote audio): https only, at most
// `remoteDataLimit` bytes, an answer outside 200-299 counts as failed.
inline constexpr qint64 remoteDataLimit = 20 * 1024 * 1024;
[[nodiscard]] QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetchRemoteData(RemoteImages &loader, QUrl url);

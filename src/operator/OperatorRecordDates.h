#pragma once

#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// How the operator panel records write their dates: the backend rule by
// default; the simulated PBX passes its own "yyyy-MM-dd HH:mm:ss" writer.
using DateWriter = QJsonValue (*)(const QDateTime &);
QJsonValue backendDateWriter(const QDateTime &instant);

// An optional date of a strictly read record: missing, null, empty or
// unreadable text is absent (unknown, so no clock is shown); other text goes
// through the backend date reading; any other kind fails.
[[nodiscard]] Decoded<std::optional<QDateTime>> strictOptionalDate(const QJsonObject &o, QLatin1StringView key);

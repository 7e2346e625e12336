#pragma once

#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonValue>

// How instants travel as JSON text.
//  backend: the reader rule of every backend reply. Null, "" and text that no
//           pattern reads become the epoch (the last with a console warning);
//           anything but text or null fails. Written with milliseconds.
//  iso8601: internet date-times in whole seconds, used by local files that
//           only this application reads back. Unreadable text fails.
enum class DateRule { backend, iso8601 };

// Tries "yyyy-MM-dd'T'HH:mm:ss.SSSZ", "yyyy-MM-dd'T'HH:mm:ssZ" and
// "yyyy-MM-dd HH:mm:ss" (local time) in turn.
[[nodiscard]] Decoded<QDateTime> decodeBackendDate(const QJsonValue &value);
[[nodiscard]] Decoded<QDateTime> decodeIso8601Date(const QJsonValue &value);
[[nodiscard]] Decoded<QDateTime> decodeDate(const QJsonValue &value, DateRule rule);

QJsonValue encodeDate(const QDateTime &instant, DateRule rule);

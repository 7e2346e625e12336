#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// Shared bits of the two demo backends: their date text, their compact JSON
// and the injectable source of chance (time comes from the shared Clock).
namespace demo {

// A uniform draw from 0 to n - 1 (n > 0).
using Random = std::function<quint32(quint32 n)>;

Random systemRandom();

// "yyyy-MM-dd HH:mm:ss", POSIX locale, local time, fraction dropped.
QString dateText(const QDateTime &instant);
QJsonValue dateValue(const QDateTime &instant);
std::optional<QDateTime> parseDate(const QString &text);

QByteArray compact(const QJsonObject &object);

// A body member counts only when it is text.
std::optional<QString> bodyText(const std::optional<QJsonObject> &body, const char *key);

} // namespace demo

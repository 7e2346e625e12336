/*
 * Turns dates and JSON bodies into the text the demo exchanges and back, and supplies the system's
 * random draws; the functions keep no state.
 */
#include "demo/DemoJSON.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>

#include <cstdio>

namespace demo {

Random systemRandom()
{
    // Zero is answered without a draw, as it leaves no range to draw from.
    return [](quint32 n) { return n == 0 ? 0u : QRandomGenerator::system()->bounded(n); };
}

QString dateText(const QDateTime &instant)
{
    // Written by hand: a locale pattern is parsed again on every call, and
    // message lists format hundreds of dates per answer.
    const QDateTime local = instant.timeSpec() == Qt::LocalTime ? instant : instant.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    // Only four-digit years fit the fixed layout below; others take the slower locale route.
    if (!d.isValid() || d.year() < 0 || d.year() > 9999)
        return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // 19 characters plus the terminating zero.
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return QString::fromLatin1(text, 19);
}

QJsonValue dateValue(const QDateTime &instant)
{
    return dateText(instant);
}

std::optional<QDateTime> parseDate(const QString &text)
{
    // Read as local time, matching what dateText() writes.
    QDateTime parsed = QLocale::c().toDateTime(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QString> bodyText(const std::optional<QJsonObject> &body, const char *key)
{
    if (!body)
        return std::nullopt;
    const QJsonValue v = body->value(QLatin1StringView(key));
    // An empty string still counts as text; a number, a null or an absent key gives no value.
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace demo

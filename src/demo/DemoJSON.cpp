#include "demo/DemoJSON.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>

namespace demo {

Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

Random systemRandom()
{
    return [](quint32 n) { return n == 0 ? 0u : QRandomGenerator::system()->bounded(n); };
}

QString dateText(const QDateTime &instant)
{
    return QLocale::c().toString(instant.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonValue dateValue(const QDateTime &instant)
{
    return dateText(instant);
}

std::optional<QDateTime> parseDate(const QString &text)
{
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
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace demo

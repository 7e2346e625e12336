/*
 * Converts socket events between JSON and C++ values. Reading demands an object with a text
 * "event", then turns each member of "data" into an AnyCodable; writing does the reverse. Wrong
 * shapes come back as errors that name the member.
 */
#include "api/WebSocketEvent.h"

#include <QVariant>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

AnyCodable AnyCodable::fromJson(const QJsonValue &json)
{
    if (json.isDouble()) {
        // A whole number in the text is kept exactly as Qt read it; going
        // through a double would round anything past 2^53.
        const QVariant exact = json.toVariant();
        // 9007199254740993, which is 2^53 + 1, stays exact here but would become 9007199254740992
        // as a double.
        if (exact.typeId() == QMetaType::LongLong)
            return {exact.toLongLong()};
        const double d = json.toDouble();
        // Integral values within 64 bits are integers; 2.5 stays a decimal.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return {qint64(d)};
        return {d};
    }
    if (json.isString())
        return {json.toString()};
    if (json.isBool())
        return {json.toBool()};
    // Null, lists and objects all end here as a default value, so nested content is not carried
    // over.
    return {};
}

QJsonValue AnyCodable::toJson() const
{
    // Every alternative of the variant must convert to QJsonValue, or this does not compile.
    return std::visit([](const auto &v) { return QJsonValue(v); }, value);
}

Decoded<WebSocketEvent> WebSocketEvent::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::unexpected(DecodingError{{}, u"se esperaba un objeto"_s});
    const QJsonObject o = json.toObject();
    const QJsonValue event = o.value(u"event"_s);
    if (!event.isString())
        return std::unexpected(DecodingError{u"event"_s, u"se esperaba un texto"_s});
    WebSocketEvent out;
    out.event = event.toString();
    const QJsonValue data = o.value(u"data"_s);
    // Missing and null both leave `data` unset, and toJson then omits the member; an empty object
    // stays an empty map.
    if (!data.isNull() && !data.isUndefined()) {
        if (!data.isObject())
            return std::unexpected(DecodingError{u"data"_s, u"se esperaba un objeto"_s});
        QMap<QString, AnyCodable> values;
        const QJsonObject d = data.toObject();
        for (auto it = d.constBegin(); it != d.constEnd(); ++it)
            values.insert(it.key(), AnyCodable::fromJson(it.value()));
        out.data = std::move(values);
    }
    return out;
}

QJsonObject WebSocketEvent::toJson() const
{
    QJsonObject o{{u"event"_s, event}};
    if (data) {
        QJsonObject d;
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            d.insert(it.key(), it.value().toJson());
        o.insert(u"data"_s, d);
    }
    return o;
}

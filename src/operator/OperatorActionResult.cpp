/*
 * Reads an action's reply leniently and writes it back: only a value that is not an object fails.
 * A reply of {"call_id": 7} still decodes, with both fields empty, and encodes again as an empty
 * object.
 */
#include "operator/OperatorActionResult.h"

Decoded<OperatorActionResult> OperatorActionResult::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("el resultado no es un objeto")});
    const QJsonObject o = value.toObject();
    OperatorActionResult r;
    if (const QJsonValue m = o.value(QLatin1StringView("message")); m.isString())
        r.message = m.toString();
    if (const QJsonValue c = o.value(QLatin1StringView("call_id")); c.isString())
        r.callId = c.toString();
    return r;
}

QJsonObject OperatorActionResult::toJson() const
{
    QJsonObject o;
    if (message)
        o.insert(QLatin1StringView("message"), *message);
    if (callId)
        o.insert(QLatin1StringView("call_id"), *callId);
    return o;
}

/*
 * Decodes a conversation list reply: a value that is not an object, or a list that does not
 * decode, is an error, while a missing or null list and an unusable success flag leave the
 * defaults.
 */
#include "chat/WAConversationList.h"

#include "api/JsonPayload.h"
#include "model/JsonReaders.h"

#include <QJsonObject>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

Decoded<WAConversationList> WAConversationList::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, u"se esperaba un objeto"_s});
    const QJsonObject o = value.toObject();
    WAConversationList out;
    const QJsonValue success = o.value(u"success"_s);
    if (success.isBool()) {
        out.success = success.toBool();
    } else if (success.isDouble()) {
        const double d = success.toDouble();
        // A number counts as true when it is whole, not zero and below the limit in size: 1 gives
        // true, 0 and 0.5 give false.
        out.success = std::trunc(d) == d && std::fabs(d) < 9.2e18 && d != 0.0;
    }
    const QJsonValue data = o.value(u"data"_s);
    if (!data.isNull() && !data.isUndefined()) {
        auto list = decodePayload<QList<Conversation>>(data);
        if (!list)
            return std::unexpected(nestedError(u"data"_s, std::move(list.error())));
        out.data = std::move(*list);
    }
    out.serverTime = lenientString(o.value(u"server_time"_s));
    return out;
}

/*
 * Converts one extension of the operator panel between JSON and a plain value. Reading checks the
 * type of each key on its own, so a missing key and a mistyped one are treated alike: the number's
 * error goes back to the caller, the rest falls back to a default. Writing uses the same key
 * names, so both directions have to change together.
 */
#include "operator/OperatorExtensionDTO.h"

#include "model/JsonReaders.h"
#include "operator/QueueStatus.h"

#include <QJsonArray>

Decoded<OperatorExtensionDTO> OperatorExtensionDTO::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la extensión no es un objeto")});
    const QJsonObject o = value.toObject();
    OperatorExtensionDTO ext;
    auto number = requireString(o, QLatin1StringView("number"));
    if (!number)
        return std::unexpected(number.error());
    ext.number = *number;
    const QJsonValue name = o.value(QLatin1StringView("name"));
    // The number stands in for a missing name, so extension 201 without one is named "201"; an
    // empty text still counts as a name.
    ext.name = name.isString() ? name.toString() : ext.number;
    const QJsonValue type = o.value(QLatin1StringView("type"));
    // An unknown type text is read as a user instead of failing the whole extension.
    ext.type = type.isString() ? extensionTypeFromRawValue(type.toString()).value_or(ExtensionType::user)
                               : ExtensionType::user;
    if (const QJsonValue dept = o.value(QLatin1StringView("department")); dept.isString())
        ext.department = dept.toString();
    ext.presence = presenceFromString(o.value(QLatin1StringView("presence")));
    const QJsonValue dnd = o.value(QLatin1StringView("dnd"));
    // Besides a boolean, an integer is accepted, where 1 or another non-zero value means on;
    // anything else leaves the flag off.
    if (dnd.isBool())
        ext.dnd = dnd.toBool();
    else if (auto i = exactInteger(dnd))
        ext.dnd = *i != 0;
    if (const QJsonValue calls = o.value(QLatin1StringView("calls")); calls.isArray()) {
        for (const QJsonValue &item : calls.toArray()) {
            auto call = LiveCall::fromJson(item);
            if (!call) {
                // One unreadable call empties the list; the extension stays.
                ext.calls.clear();
                // Going on would append the later calls and leave a partial list that looks
                // complete.
                break;
            }
            ext.calls.append(*call);
        }
    }
    if (const QJsonValue avatar = o.value(QLatin1StringView("avatar_url")); avatar.isString())
        ext.avatarURL = avatar.toString();
    ext.serverShortNumber = decodeShortNumber(o.value(QLatin1StringView("short_number")));
    return ext;
}

QJsonObject OperatorExtensionDTO::toJson(DateWriter writeDate) const
{
    QJsonObject o;
    o.insert(QLatin1StringView("number"), number);
    o.insert(QLatin1StringView("name"), name);
    o.insert(QLatin1StringView("type"), rawValue(type));
    insertIfPresent(o, QLatin1StringView("department"), department);
    o.insert(QLatin1StringView("presence"), rawValue(presence));
    o.insert(QLatin1StringView("dnd"), dnd);
    QJsonArray list;
    for (const LiveCall &call : calls)
        list.append(call.toJson(writeDate));
    o.insert(QLatin1StringView("calls"), list);
    insertIfPresent(o, QLatin1StringView("avatar_url"), avatarURL);
    insertIfPresent(o, QLatin1StringView("short_number"), serverShortNumber);
    return o;
}

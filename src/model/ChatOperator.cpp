/*
 * Reads a chat agent from JSON that may use several key names for the same thing, and writes it
 * back under one key for each.
 */
#include "model/ChatOperator.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

Decoded<ChatOperator> ChatOperator::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    ChatOperator op;
    op.id = decodeLenientInt(o, "id"_L1).value_or(0);
    // The id must be decoded before this line, as the last resort builds on it: id 7 gives
    // "Usuario 7".
    op.name = firstOf(o, {"name"_L1, "username"_L1, "email"_L1}, trimmedString)
                  .value_or(u"Usuario "_s + QString::number(op.id));
    op.extensionNumber = firstOf(o, {"extension"_L1, "voipnow_extension"_L1, "extension_number"_L1}, trimmedString);
    const QJsonValue online = o.value("online"_L1);
    // Any other kind leaves online unset, which is distinct from false.
    if (online.isBool())
        op.online = online.toBool();
    return op;
}

QJsonObject ChatOperator::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("name"_L1, name);
    insertIfPresent(o, "extension"_L1, extensionNumber);
    insertIfPresent(o, "online"_L1, online);
    return o;
}

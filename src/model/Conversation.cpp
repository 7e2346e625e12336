/*
 * Converts inbox conversations between JSON and Conversation, and derives the title and the hash
 * from them. Reading is lenient: once the value is an object, missing or unreadable members end as
 * defaults or stay unset. Two members are looked up under two key names, but writing uses only the
 * first of each pair, which is also the one read first.
 */
#include "model/Conversation.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

Decoded<Conversation> Conversation::fromJson(const QJsonValue &value, DateRule dates)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    Conversation c;
    // An unreadable id becomes 0, so several such conversations can share the same id.
    c.id = decodeLenientInt(o, "id"_L1).value_or(0);
    c.tenantId = decodeLenientInt(o, "tenant_id"_L1).value_or(0);
    c.channel = decodeConversationChannel(o.value("channel"_L1));
    c.contactName = decodeLenientString(o, "contact_name"_L1);
    c.contactPhone = decodeLenientString(o, "contact_phone"_L1);
    c.contactEmail = decodeLenientString(o, "contact_email"_L1);
    c.status = decodeConversationStatus(o.value("status"_L1));
    // The order of keys is the order of preference: "assigned_operator_id" counts only when
    // "operator_id" yields no number.
    c.operatorId = firstOf(o, {"operator_id"_L1, "assigned_operator_id"_L1}, lenientInt);
    c.operatorName = decodeLenientString(o, "operator_name"_L1);
    c.lastMessage = firstOf(o, {"last_message"_L1, "last_message_preview"_L1}, lenientString);
    c.lastMessageAt = decodeLenientDate(o, "last_message_at"_L1, dates);
    c.unreadCount = decodeLenientInt(o, "unread_count"_L1).value_or(0);
    // Without a date createdAt keeps its default, the epoch, whereas lastMessageAt above stays
    // unset.
    if (auto created = decodeLenientDate(o, "created_at"_L1, dates))
        c.createdAt = *created;
    c.detectedLanguage = decodeLenientString(o, "detected_language"_L1);
    return c;
}

QJsonObject Conversation::toJson(DateRule dates) const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("tenant_id"_L1, tenantId);
    o.insert("channel"_L1, rawValue(channel));
    insertIfPresent(o, "contact_name"_L1, contactName);
    insertIfPresent(o, "contact_phone"_L1, contactPhone);
    insertIfPresent(o, "contact_email"_L1, contactEmail);
    o.insert("status"_L1, rawValue(status));
    insertIfPresent(o, "operator_id"_L1, operatorId);
    insertIfPresent(o, "operator_name"_L1, operatorName);
    insertIfPresent(o, "last_message"_L1, lastMessage);
    if (lastMessageAt)
        o.insert("last_message_at"_L1, encodeDate(*lastMessageAt, dates));
    o.insert("unread_count"_L1, unreadCount);
    o.insert("created_at"_L1, encodeDate(createdAt, dates));
    insertIfPresent(o, "detected_language"_L1, detectedLanguage);
    return o;
}

QString Conversation::displayTitle() const
{
    // Looks at the optionals through pointers, so only the one being tried is copied for trimming.
    // With a name of two spaces and the phone " 12 ", the name trims to nothing and the title is
    // "12".
    for (const auto *candidate : {&contactName, &contactPhone, &contactEmail}) {
        if (!*candidate)
            continue;
        QString trimmed = trimSpacesAndTabs(**candidate);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    QString label;
    // There is no default branch: a channel without a case here would leave the label empty and
    // the title would be the bare id.
    switch (channel) {
    case ConversationChannel::whatsapp: label = u"WhatsApp #"_s; break;
    case ConversationChannel::sms: label = u"SMS #"_s; break;
    case ConversationChannel::voice: label = u"Llamada #"_s; break;
    case ConversationChannel::webchat: label = u"Visitante #"_s; break;
    }
    return label + QString::number(id);
}

size_t qHash(const Conversation &c, size_t seed)
{
    // Chains three steps, each seeding the next, and covers the fields that operator== compares. A
    // field added to the struct may be left out here without breaking lookups, but a value outside
    // the comparison may not be added.
    seed = qHashMulti(seed, c.id, c.tenantId, int(c.channel), int(c.status), c.unreadCount, c.createdAt);
    seed = qHashMulti(seed, qHashOptional(c.contactName), qHashOptional(c.contactPhone),
                      qHashOptional(c.contactEmail), qHashOptional(c.operatorId), qHashOptional(c.operatorName));
    return qHashMulti(seed, qHashOptional(c.lastMessage), qHashOptional(c.lastMessageAt),
                      qHashOptional(c.detectedLanguage));
}

/*
 * Converts the conversation enumerations to and from the backend's words by means of constant
 * tables. Writing a value looks it up in its own table. Reading lowercases the JSON text with
 * enumText and searches the same table, after which channel, status and message type fall back to
 * a default case. Direction is compared as sent and is absent when nothing matches, while delivery
 * status tries a second table of synonyms before it fails with a DecodingError.
 */
#include "model/ConversationTypes.h"

#include "model/EnumTable.h"
#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr EnumTable<ConversationChannel, 4> kChannels{{
    {ConversationChannel::webchat, "webchat"},
    {ConversationChannel::whatsapp, "whatsapp"},
    {ConversationChannel::sms, "sms"},
    {ConversationChannel::voice, "voice"},
}};

constexpr EnumTable<ConversationStatus, 5> kStatuses{{
    {ConversationStatus::active, "active"},
    {ConversationStatus::waiting, "waiting"},
    {ConversationStatus::closed, "closed"},
    {ConversationStatus::bot, "bot"},
    {ConversationStatus::ai, "ai"},
}};

constexpr EnumTable<ConversationMessageType, 9> kMessageTypes{{
    {ConversationMessageType::text, "text"},
    {ConversationMessageType::image, "image"},
    {ConversationMessageType::file, "file"},
    {ConversationMessageType::audio, "audio"},
    {ConversationMessageType::video, "video"},
    {ConversationMessageType::document, "document"},
    {ConversationMessageType::location, "location"},
    {ConversationMessageType::template_, "template"},
    {ConversationMessageType::system, "system"},
}};

constexpr EnumTable<MessageDirection, 2> kDirections{{
    {MessageDirection::inbound, "inbound"},
    {MessageDirection::outbound, "outbound"},
}};

constexpr EnumTable<MessageDeliveryStatus, 5> kDeliveryStatuses{{
    {MessageDeliveryStatus::queued, "queued"},
    {MessageDeliveryStatus::sent, "sent"},
    {MessageDeliveryStatus::delivered, "delivered"},
    {MessageDeliveryStatus::read, "read"},
    {MessageDeliveryStatus::failed, "failed"},
}};

// Used for reading alone. Several words share one case, so the original word is lost: "pending"
// reads as queued and rawValue then gives "queued".
constexpr EnumTable<MessageDeliveryStatus, 6> kDeliverySynonyms{{
    {MessageDeliveryStatus::queued, "accepted"},
    {MessageDeliveryStatus::queued, "sending"},
    {MessageDeliveryStatus::queued, "pending"},
    {MessageDeliveryStatus::delivered, "received"},
    {MessageDeliveryStatus::failed, "undelivered"},
    {MessageDeliveryStatus::failed, "error"},
}};

} // namespace

// In these overloads a case without a row in its table comes out as an empty string, so a new enum
// case needs its row as well.
QString rawValue(ConversationChannel channel) { return enumToText(kChannels, channel); }
QString rawValue(ConversationStatus status) { return enumToText(kStatuses, status); }
QString rawValue(ConversationMessageType type) { return enumToText(kMessageTypes, type); }
QString rawValue(MessageDirection direction) { return enumToText(kDirections, direction); }
QString rawValue(MessageDeliveryStatus status) { return enumToText(kDeliveryStatuses, status); }

const QList<ConversationChannel> &allConversationChannels()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<ConversationChannel> all{ConversationChannel::webchat, ConversationChannel::whatsapp,
                                                ConversationChannel::sms, ConversationChannel::voice};
    return all;
}

bool isBotOrAI(ConversationStatus status)
{
    return status == ConversationStatus::bot || status == ConversationStatus::ai;
}

ConversationChannel decodeConversationChannel(const QJsonValue &value)
{
    // enumText gives empty text for a value that is not a string, and no row matches that. Null, a
    // number and an unknown word therefore all end as webchat, while "WhatsApp" still reads as
    // whatsapp.
    return enumFromText(kChannels, enumText(value)).value_or(ConversationChannel::webchat);
}

ConversationStatus decodeConversationStatus(const QJsonValue &value)
{
    return enumFromText(kStatuses, enumText(value)).value_or(ConversationStatus::active);
}

ConversationMessageType decodeConversationMessageType(const QJsonValue &value)
{
    return enumFromText(kMessageTypes, enumText(value)).value_or(ConversationMessageType::text);
}

std::optional<MessageDirection> decodeMessageDirection(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return enumFromText(kDirections, value.toString());
}

Decoded<MessageDeliveryStatus> decodeMessageDeliveryStatus(const QJsonValue &value)
{
    const QString text = enumText(value);
    if (auto s = enumFromText(kDeliveryStatuses, text))
        return *s;
    if (auto s = enumFromText(kDeliverySynonyms, text))
        return *s;
    // The path stays empty because the key is not known here; a caller that knows it can add it
    // with prefixed. The text in the message is already lowercased.
    return std::unexpected(DecodingError{QString(), u"estado desconocido "_s + text});
}

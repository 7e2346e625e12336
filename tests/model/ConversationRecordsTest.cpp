/*
 * Checks how conversations, their messages and chat operators are decoded, shown and written back.
 * Decoding is lenient: any JSON object tried here gives a record, with a fallback for members that
 * are missing or unreadable, while values that are not objects are refused. Several members can
 * arrive under alternative keys, and writing uses just the first of them, which the round trips
 * rely on. Messages without a date take the time of decoding, so the message helper fixes that
 * time to keep the results repeatable.
 */
#include "JsonTestHelpers.h"

#include "model/ChatOperator.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/DecodingTime.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

// A failed decode is recorded without stopping the test, and a default conversation is returned,
// so the caller's own checks still run and may fail as well.
Conversation conv(const char *json)
{
    auto c = Conversation::fromJson(jv(json));
    EXPECT_TRUE(c) << json;
    return c.value_or(Conversation{});
}

// When these tests decode.
const QDateTime decodedAt(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

ConversationMessage msg(const char *json)
{
    // Must be alive while fromJson runs, since it supplies the time for a message without a date.
    // Being created in here, it is the innermost one and wins over any that the caller holds.
    const DecodingTime at(decodedAt);
    auto m = ConversationMessage::fromJson(jv(json));
    EXPECT_TRUE(m) << json;
    return m.value_or(ConversationMessage{});
}

TEST(ConversationEnums, LowercasedMatchAndFallbacks)
{
    // Channels, statuses and message types are matched in lower case, and an unknown word or a
    // value that is not text falls back to a default, such as webchat or active, instead of an
    // error.
    EXPECT_EQ(decodeConversationChannel(jv("\"WhatsApp\"")), ConversationChannel::whatsapp);
    EXPECT_EQ(decodeConversationChannel(jv("\"telegram\"")), ConversationChannel::webchat);
    EXPECT_EQ(decodeConversationStatus(jv("\"BOT\"")), ConversationStatus::bot);
    EXPECT_TRUE(isBotOrAI(ConversationStatus::ai));
    EXPECT_FALSE(isBotOrAI(ConversationStatus::waiting));
    EXPECT_EQ(decodeConversationStatus(jv("3")), ConversationStatus::active);
    EXPECT_EQ(decodeConversationMessageType(jv("\"Template\"")), ConversationMessageType::template_);
    EXPECT_EQ(decodeConversationMessageType(jv("\"sticker\"")), ConversationMessageType::text);
    EXPECT_EQ(decodeMessageDirection(jv("\"outbound\"")), MessageDirection::outbound);
    // Direction is the exception: it is matched exactly and has no default, so "Outbound" gives
    // nothing. The outgoing test further down depends on this.
    EXPECT_EQ(decodeMessageDirection(jv("\"Outbound\"")), std::nullopt);
    EXPECT_EQ(allConversationChannels(), (QList<ConversationChannel>{ConversationChannel::webchat,
        ConversationChannel::whatsapp, ConversationChannel::sms, ConversationChannel::voice}));
}

// The literal is a bare JSON value in the synonym test but a whole message object in the fallback
// test.
struct DeliveryCase {
    const char *json;
    std::optional<MessageDeliveryStatus> status;
};

TEST(ConversationEnums, DeliveryStatusSynonymsAndError)
{
    // Many words fold into five statuses, for instance accepted, sending and pending all into
    // queued. An unknown word or a number is an error here, not a default, which lets a message go
    // on to its second key.
    const DeliveryCase cases[] = {
        {"\"accepted\"", MessageDeliveryStatus::queued}, {"\"SENDING\"", MessageDeliveryStatus::queued},
        {"\"pending\"", MessageDeliveryStatus::queued},  {"\"sent\"", MessageDeliveryStatus::sent},
        {"\"Received\"", MessageDeliveryStatus::delivered}, {"\"read\"", MessageDeliveryStatus::read},
        {"\"undelivered\"", MessageDeliveryStatus::failed}, {"\"error\"", MessageDeliveryStatus::failed},
        {"\"seen\"", std::nullopt}, {"4", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = decodeMessageDeliveryStatus(jv(c.json));
        EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.status) << c.json;
    }
    // The description quotes the word after lowercasing, so SEEN is reported as seen.
    EXPECT_EQ(decodeMessageDeliveryStatus(jv("\"SEEN\"")).error().description(), u"estado desconocido seen"_s);
}

TEST(ConversationDecoding, DefaultsAlternativeKeysAndDates)
{
    const Conversation empty = conv("{}");
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.channel, ConversationChannel::webchat);
    EXPECT_EQ(empty.status, ConversationStatus::active);
    // A conversation without a date gets the epoch, unlike a message, which gets the decoding
    // time.
    EXPECT_EQ(empty.createdAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(empty.unreadCount, 0);

    // Numbers may come as text, even padded: "42" reads as 42 and " 5 " as 5, while 3.9 is cut to
    // 3. The other way round, a numeric phone becomes text; 34600111222 exceeds 32 bits and must
    // keep all its digits.
    const Conversation c = conv(R"({"id": "42", "tenant_id": 3.9, "channel": "SMS", "status": "Waiting",
        "contact_phone": 34600111222, "assigned_operator_id": "8", "last_message_preview": "hola",
        "last_message_at": "1970-01-02T00:00:00Z", "unread_count": " 5 ", "created_at": "2025-03-01T08:15:00Z",
        "detected_language": "es"})");
    EXPECT_EQ(c.id, 42);
    EXPECT_EQ(c.tenantId, 3);
    EXPECT_EQ(c.channel, ConversationChannel::sms);
    EXPECT_EQ(c.status, ConversationStatus::waiting);
    EXPECT_EQ(c.contactPhone, u"34600111222"_s);
    EXPECT_EQ(c.operatorId, 8);
    EXPECT_EQ(c.lastMessage, u"hola"_s);
    // A last message dated one day after the epoch counts as no date at all, so the optional stays
    // empty.
    EXPECT_EQ(c.lastMessageAt, std::nullopt);
    EXPECT_EQ(c.unreadCount, 5);
    EXPECT_EQ(c.createdAt, QDateTime(QDate(2025, 3, 1), QTime(8, 15), Qt::UTC));

    // With both keys readable the first wins. An empty last_message is still a value, so the
    // preview does not replace it.
    const Conversation both = conv(R"({"operator_id": 1, "assigned_operator_id": 2,
        "last_message": "", "last_message_preview": "x"})");
    EXPECT_EQ(both.operatorId, 1);
    EXPECT_EQ(both.lastMessage, u""_s);
    // A first key that reads nothing hands over to the second.
    EXPECT_EQ(conv(R"({"operator_id": "x", "assigned_operator_id": 2})").operatorId, 2);

    for (const char *json : {"[]", "null", "\"x\"", "1"})
        EXPECT_FALSE(Conversation::fromJson(jv(json))) << json;
}

struct TitleCase {
    const char *json;
    QString title;
};

TEST(ConversationDecoding, DisplayTitle)
{
    // The title is the first of name, phone and email that is not blank, and failing those a
    // channel label with the id. Trimming removes spaces and tabs but not line breaks, so "Ana\n"
    // keeps its ending. The backslash sequences sit in raw literals, so it is the JSON parser that
    // turns them into characters.
    const TitleCase cases[] = {
        {R"({"id": 42, "channel": "whatsapp"})", u"WhatsApp #42"_s},
        {R"({"id": 42, "channel": "sms"})", u"SMS #42"_s},
        {R"({"id": 42, "channel": "voice"})", u"Llamada #42"_s},
        {R"({"id": 42})", u"Visitante #42"_s},
        {R"({"id": 1, "contact_name": "  ", "contact_phone": "600"})", u"600"_s},
        {R"({"id": 1, "contact_name": "\t Ana \t"})", u"Ana"_s},
        {R"({"id": 1, "contact_name": "", "contact_phone": " ", "contact_email": "a@x"})", u"a@x"_s},
        {R"({"id": 1, "contact_name": "Ana\n"})", u"Ana\n"_s},
        // A number stands for the contact as it is stored, only trimmed.
        {R"({"id": 1, "contact_phone": "+34612345999"})", u"+34612345999"_s},
        {R"({"id": 1, "contact_phone": " 612-34-59-99\t"})", u"612-34-59-99"_s},
        {R"({"id": 1, "contact_name": "Ana", "contact_phone": "+34612345999"})", u"Ana"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(conv(c.json).displayTitle(), c.title) << c.json;
}

TEST(ConversationEncoding, FirstKeysOnlyAndRoundTrip)
{
    const Conversation c = conv(R"({"id": 42, "tenant_id": 3, "channel": "whatsapp", "contact_name": "Ana",
        "assigned_operator_id": 8, "last_message_preview": "hola", "last_message_at": "2025-03-01T08:15:00.250Z",
        "created_at": "2025-03-01T08:00:00Z", "status": "closed"})");
    const QJsonObject o = c.toJson();
    // The input used assigned_operator_id and last_message_preview, yet the output has operator_id
    // and last_message. unread_count was not given either, but as a plain number with a default it
    // is still written.
    EXPECT_EQ(o.keys(), (QStringList{u"channel"_s, u"contact_name"_s, u"created_at"_s, u"id"_s, u"last_message"_s,
                                     u"last_message_at"_s, u"operator_id"_s, u"status"_s, u"tenant_id"_s,
                                     u"unread_count"_s}));
    const Conversation back = Conversation::fromJson(o).value();
    EXPECT_EQ(back, c);
    EXPECT_EQ(qHash(back), qHash(c));
    Conversation other = c;
    other.detectedLanguage = u"es"_s;
    EXPECT_NE(other, c);
    // The language alone sets the third conversation apart; the decoded copy must equal and hash
    // like the original to merge with it, leaving two.
    EXPECT_EQ(QSet<Conversation>({c, back, other}).size(), 2);
}

TEST(MessageDecoding, FallbacksBetweenKeys)
{
    EXPECT_EQ(msg(R"({"body": "hola"})").content, u"hola"_s);
    // Only a missing content lets body stand in; an empty one is kept as the text.
    EXPECT_EQ(msg(R"({"content": "", "body": "hola"})").content, u""_s);
    EXPECT_EQ(msg(R"({"content_type": "image"})").messageType, ConversationMessageType::image);
    // An unknown message_type already settles on text, so content_type is not consulted. Null, in
    // the next check, counts as missing and does pass on to it.
    EXPECT_EQ(msg(R"({"message_type": "sticker", "content_type": "image"})").messageType,
              ConversationMessageType::text);
    EXPECT_EQ(msg(R"({"message_type": null, "content_type": "AUDIO"})").messageType, ConversationMessageType::audio);

    // Here an unknown word does hand over to the second key: "seen" is skipped and delivery_status
    // "read" is used. If neither is known the status stays empty, and the message still decodes.
    const DeliveryCase cases[] = {
        {R"({"status": "delivered"})", MessageDeliveryStatus::delivered},
        {R"({"status": "received"})", MessageDeliveryStatus::delivered},
        {R"({"status": "undelivered"})", MessageDeliveryStatus::failed},
        {R"({"status": "seen", "delivery_status": "read"})", MessageDeliveryStatus::read},
        {R"({"delivery_status": "SENT"})", MessageDeliveryStatus::sent},
        {R"({"status": "seen", "delivery_status": "never"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(msg(c.json).deliveryStatus, c.status) << c.json;
}

TEST(MessageDecoding, CreatedAtDefaultsToDecodingTime)
{
    EXPECT_EQ(msg(R"({"id": 1, "created_at": ""})").createdAt, decodedAt);
    EXPECT_EQ(msg(R"({"id": 1})").createdAt, decodedAt);
    {
        // The innermost decoding names the time, on its own thread only.
        const DecodingTime later(decodedAt.addSecs(60));
        // The helper opens its own decoding time inside this scope, so the later one has no effect
        // on it. The direct call that follows sees the later time, which also shows that the
        // helper's own time ended with the helper.
        EXPECT_EQ(msg(R"({"id": 1})").createdAt, decodedAt);
        EXPECT_EQ(ConversationMessage::fromJson(jv(R"({"id": 1})"))->createdAt, decodedAt.addSecs(60));
    }
    const ConversationMessage dated = msg(R"({"created_at": "2025-03-01 08:15:00"})");
    // A timestamp with a space and no zone is taken as local time, not UTC.
    EXPECT_EQ(dated.createdAt, QDateTime(QDate(2025, 3, 1), QTime(8, 15), Qt::LocalTime));
}

struct OutgoingCase {
    const char *json;
    bool outgoing;
};

TEST(MessageDecoding, IsOutgoing)
{
    // A known direction decides, except that a system sender or a system message is never
    // outgoing; an outbound message from a customer still is. "Outbound" is not a known direction,
    // so the sender decides: operator gives true and customer false. Sender types are matched
    // exactly too, so "Operator" does not count.
    const OutgoingCase cases[] = {
        {R"({"direction": "Outbound", "sender_type": "operator"})", true},
        {R"({"direction": "Outbound", "sender_type": "customer"})", false},
        {R"({"direction": "outbound", "sender_type": "system"})", false},
        {R"({"direction": "outbound", "message_type": "system"})", false},
        {R"({"direction": "inbound", "sender_type": "bot"})", false},
        {R"({"direction": "outbound", "sender_type": "customer"})", true},
        {R"({"sender_type": "ai"})", true},
        {R"({"sender_type": "Operator"})", false},
        {R"({})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(msg(c.json).isOutgoing(), c.outgoing) << c.json;
}

struct TranslationCase {
    const char *json;
    std::optional<QString> text;
};

TEST(MessageDecoding, TranslationText)
{
    // A translation is offered only if it says something new: a blank one, or one equal to the
    // content after trimming, gives nothing. The comparison must treat a single é and an e
    // followed by a combining accent as the same text. What is returned is the trimmed
    // translation.
    const TranslationCase cases[] = {
        {R"({"content": "hello"})", std::nullopt},
        {R"({"content": "hello", "body_translated": " \n "})", std::nullopt},
        {R"({"content": " hola\n", "body_translated": "hola "})", std::nullopt},
        {R"({"content": "caf\u00e9", "body_translated": "cafe\u0301"})", std::nullopt},
        {R"({"content": "hello", "body_translated": " hola\n"})", u"hola"_s},
        {R"({"body_translated": "hola"})", u"hola"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(msg(c.json).translationText(), c.text) << c.json;
}

struct MediaCase {
    // Includes its own quotes where it is text, so that null can be tested through the same
    // splice.
    const char *mediaURL;        // JSON value of "media_url"
    std::optional<QString> resolved;
    bool direct;
};

TEST(MessageMedia, ResolvesOnlySecureUrlsInsideTheBackend)
{
    // Relative values must end up in the path of this address. Joined without a slash,
    // "@evil.example/x" would turn the base host into user information and ".evil.example/x" would
    // extend the host name; the expected results keep the host unchanged.
    const QUrl base(u"https://acme.corvalto.example"_s);
    // An absolute address needs https, in any letter case, and a host. Twilio's domain and its
    // subdomains resolve but cannot be loaded directly, whereas nottwilio.com can, so the host
    // test must respect the dot and not just compare endings.
    const MediaCase cases[] = {
        {"\"/media/1.jpg\"", u"https://acme.corvalto.example/media/1.jpg"_s, true},
        {"\"media/1.jpg\"", u"https://acme.corvalto.example/media/1.jpg"_s, true},
        {"\"@evil.example/x\"", u"https://acme.corvalto.example/@evil.example/x"_s, true},
        {"\"//evil.example/x\"", u"https://acme.corvalto.example//evil.example/x"_s, true},
        {"\".evil.example/x\"", u"https://acme.corvalto.example/.evil.example/x"_s, true},
        {"\"https://cdn.example/a.png\"", u"https://cdn.example/a.png"_s, true},
        {"\"HTTPS://cdn.example/a.png\"", u"https://cdn.example/a.png"_s, true},
        {"\"https://api.twilio.com/Media/ME1\"", u"https://api.twilio.com/Media/ME1"_s, false},
        {"\"https://twilio.com/m\"", u"https://twilio.com/m"_s, false},
        {"\"https://nottwilio.com/m\"", u"https://nottwilio.com/m"_s, true},
        {"\"http://cdn.example/a.png\"", std::nullopt, false},
        {"\"file:///etc/passwd\"", std::nullopt, false},
        {"\"javascript:alert(1)\"", std::nullopt, false},
        {"\"https:///nohost\"", std::nullopt, false},
        {"\"\"", std::nullopt, false},
        {"null", std::nullopt, false},
    };
    for (const auto &c : cases) {
        // The joined string is a temporary that lives until the end of this full expression, so
        // its c_str() stays valid while the helper reads it.
        const ConversationMessage m = msg((std::string(R"({"media_url": )") + c.mediaURL + "}").c_str());
        const auto resolved = m.mediaURLResolved(base);
        EXPECT_EQ(resolved ? std::optional(resolved->toString()) : std::nullopt, c.resolved) << c.mediaURL;
        EXPECT_EQ(m.directMediaURL(base).has_value(), c.direct) << c.mediaURL;
        // The proxy is wanted just where an address resolves but is not direct, here the two
        // Twilio rows. An address that does not resolve needs none.
        EXPECT_EQ(m.needsMediaProxy(base), c.resolved.has_value() && !c.direct) << c.mediaURL;
    }
    // A relative path without a usable backend address resolves to nothing.
    EXPECT_EQ(msg(R"({"media_url": "/m/1"})").mediaURLResolved(QUrl()), std::nullopt);
    // A backend address with plain http is as unusable as an empty one.
    EXPECT_EQ(msg(R"({"media_url": "/m/1"})").mediaURLResolved(QUrl(u"http://acme.example"_s)), std::nullopt);
}

TEST(MessageMedia, LocalBytesNeverNeedTheProxy)
{
    ConversationMessage m = msg(R"({"media_url": "https://media.twilio.com/x"})");
    const QUrl base(u"https://acme.corvalto.example"_s);
    EXPECT_TRUE(m.needsMediaProxy(base));
    // The address is unchanged; having the bytes at hand is enough to make the proxy unnecessary.
    m.localMediaData = QByteArray("ogg");
    EXPECT_FALSE(m.needsMediaProxy(base));
}

TEST(MessageEncoding, FirstKeysOnlyLocalFieldsNeverWritten)
{
    ConversationMessage m = msg(R"({"id": 5, "conversation_id": 9, "direction": "inbound", "sender_type": "customer",
        "body": "hola", "content_type": "image", "delivery_status": "read", "media_url": "/m/1",
        "created_at": "2025-03-01T08:15:00.250Z"})");
    m.localId = QUuid::createUuid();
    m.localFileName = u"a.jpg"_s;
    const QJsonObject o = m.toJson();
    // body, content_type and delivery_status come out as content, message_type and status. The
    // local id and file name have no key at all.
    EXPECT_EQ(o.keys(), (QStringList{u"content"_s, u"conversation_id"_s, u"created_at"_s, u"direction"_s, u"id"_s,
                                     u"media_url"_s, u"message_type"_s, u"sender_type"_s, u"status"_s}));
    ConversationMessage back = ConversationMessage::fromJson(o).value();
    EXPECT_NE(back, m);  // the local fields are not carried
    // Once the two local fields are copied over, the records must match, which shows that they
    // were the only difference.
    back.localId = m.localId;
    back.localFileName = m.localFileName;
    EXPECT_EQ(back, m);
    EXPECT_TRUE(m.isLocal());
}

struct AgentCase {
    const char *json;
    QString name;
    std::optional<QString> extension;
    std::optional<bool> online;
};

TEST(ChatOperatorDecoding, TrimmedFallbacksAndBooleanOnline)
{
    // A blank username gives way to the email, and with no usable name the label is Usuario plus
    // the id, or 0 without one. A blank extension gives way to voipnow_extension, which comes
    // before extension_number and may be a number. Only a real boolean sets online: 1 leaves it
    // unknown and does not fail the record.
    const AgentCase cases[] = {
        {R"({"id": 3, "username": "  ", "email": "a@x"})", u"a@x"_s, std::nullopt, std::nullopt},
        {R"({"id": 3})", u"Usuario 3"_s, std::nullopt, std::nullopt},
        {R"({"id": "3", "name": " Ana ", "online": true})", u"Ana"_s, std::nullopt, true},
        {R"({"id": 3, "name": 7, "online": 1})", u"7"_s, std::nullopt, std::nullopt},
        {R"({"id": 3, "extension": " ", "voipnow_extension": 1001, "extension_number": "9"})", u"Usuario 3"_s,
         u"1001"_s, std::nullopt},
        {R"({"extension_number": "\t204\t", "online": false})", u"Usuario 0"_s, u"204"_s, false},
    };
    for (const auto &c : cases) {
        const auto op = ChatOperator::fromJson(jv(c.json));
        // A fatal check, because the lines below dereference the result.
        ASSERT_TRUE(op) << c.json;
        EXPECT_EQ(op->name, c.name) << c.json;
        EXPECT_EQ(op->extensionNumber, c.extension) << c.json;
        EXPECT_EQ(op->online, c.online) << c.json;
    }
    const auto op = ChatOperator::fromJson(jv(R"({"id": 3, "username": "ana", "voipnow_extension": "204"})")).value();
    // Values read from username and voipnow_extension are written under name and extension, the
    // keys that are read back next. An unknown online state is left out.
    EXPECT_EQ(op.toJson().keys(), (QStringList{u"extension"_s, u"id"_s, u"name"_s}));
    EXPECT_EQ(ChatOperator::fromJson(op.toJson()).value(), op);
    EXPECT_FALSE(ChatOperator::fromJson(jv("[]")));
}

} // namespace

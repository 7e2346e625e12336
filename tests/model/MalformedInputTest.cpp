/*
 * Runs broken, oversized and out-of-range JSON through the model decoders, where reaching the end
 * without a crash is most of the test. Each text is parsed and its value decoded, then the raw
 * text goes round again as a JSON string, and an object's members follow one by one. A second test
 * pins what becomes of numbers too large for 64 bits: a default, an absent value or a failed
 * decode.
 */
#include "JsonTestHelpers.h"

#include "model/BridgeStatusData.h"
#include "model/CallRecord.h"
#include "model/ChatOperator.h"
#include "model/Contact.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/DecodingTime.h"
#include "model/JsonReaders.h"
#include "model/PBXExtension.h"
#include "model/User.h"
#include "model/VoipnowSettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Every decoder on one value; none may crash, and none may answer for a
// value that is not an object.
void decodeWithAll(const QJsonValue &v)
{
    const bool object = v.isObject();
    // An object may decode or not, as either is acceptable for hostile input; only a success on
    // something else counts as a failure.
    const auto check = [object](bool decoded, const char *what) {
        if (!object) {
            EXPECT_FALSE(decoded) << what;
        }
    };
    check(CallRecord::fromJson(v).has_value(), "CallRecord");
    check(CallRecord::fromJson(v, DateRule::iso8601).has_value(), "CallRecord iso");
    check(User::fromJson(v).has_value(), "User");
    check(Conversation::fromJson(v).has_value(), "Conversation");
    {
        // Named, so it lives until the closing brace, across the decode below; a bare temporary
        // would be gone before it.
        const DecodingTime at(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        check(ConversationMessage::fromJson(v).has_value(), "ConversationMessage");
    }
    check(ChatOperator::fromJson(v).has_value(), "ChatOperator");
    check(Contact::fromJson(v).has_value(), "Contact");
    check(PBXExtension::fromJson(v).has_value(), "PBXExtension");
    check(ForwardingRule::fromJson(v).has_value(), "ForwardingRule");
    check(VoipnowSettings::fromJson(v).has_value(), "VoipnowSettings");
    check(BridgeStatusData::fromJson(v).has_value(), "BridgeStatusData");
    (void)decodeList<Conversation>(v);
    (void)decodeList<Contact>(v);
}

// Depth 2 around 1 gives [[1]].
QByteArray nested(int depth, const char *inner)
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

TEST(MalformedInput, EveryDecoderSurvivesHostileValues)
{
    QList<QByteArray> docs = {
        R"({"id": 1e400, "start_time": 1e400, "tenant_id": -1e400, "unread_count": 1.7976931348623157e308})",
        R"({"id": -9223372036854775809, "duration": 18446744073709551616, "dnd": -1e300})",
        R"({"id": [], "start_time": {}, "status": [], "direction": {}, "created_at": [1], "rules": "x"})",
        R"({"id": true, "forwarding_rules": [[], {}, null, 1, "x", true], "terminal": 5, "sip": "x"})",
        R"({"id": 1, "start_time": "9999-12-31T23:59:59.999-1800", "end_time": "0001-01-01T00:00:00+1800"})",
        R"({"id": 1, "start_time": "2025-13-45T99:99:99Z", "created_at": "2025-03-01T08:15:00.1234567890Z"})",
        R"({"id": "\u0000", "name": "\ud800", "contact_name": "\udfff\ud800", "media_url": "\u0000https://x"})",
        R"({"forwarding": {"rules": [{"type": "a", "enabled": 1e300}]}, "voicemail": {"status": 1e19}})",
        "[1, \"2\", null, {}, []]",
        "\"plain text\"", "0", "null", "true",
    };
    docs.append("{\"a\": " + nested(500, "{\"id\": 1}") + "}");
    docs.append(nested(100000, "1"));                 // beyond the parser's depth
    docs.append(QByteArray("{\"id\": \"\xff\xfe\xc3\x28\", \"email\": \"\xed\xa0\x80\"}")); // invalid UTF-8
    docs.append(QByteArray("{\"contact_name\": \"") + QByteArray(1 << 20, 'x') + "\", \"id\": 1}");

    for (const QByteArray &doc : docs) {
        QJsonParseError error;
        // The error is not checked: a text the parser refuses leaves an empty array, whose at(0)
        // is an undefined value, and the decoders must turn that down too.
        const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray("[") + doc + "]", &error);
        const QJsonValue v = parsed.array().at(0);
        decodeWithAll(v);
        // A string is not an object, so here the has_value checks apply whatever the document
        // held.
        decodeWithAll(QJsonValue(QString::fromUtf8(doc)));
        if (v.isObject()) {
            for (const QJsonValue &member : v.toObject())
                decodeWithAll(member);
        }
    }
}

TEST(MalformedInput, HugeNumbersReadAsAbsentNotWrapped)
{
    // 9.3e18 is just past the 64-bit top of about 9.22e18, so it tests the edge more closely than
    // 1e300 does.
    const auto c = Conversation::fromJson(jv(R"({"id": 1e300, "unread_count": -1e19, "operator_id": 9.3e18})")).value();
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(c.unreadCount, 0);
    EXPECT_EQ(c.operatorId, std::nullopt);
    // Unlike the conversation above, which falls back to 0, a contact with an id out of range does
    // not decode at all.
    EXPECT_FALSE(Contact::fromJson(jv(R"({"id": 1e19, "tenant_id": 1, "first_name": "A"})")));
}

} // namespace

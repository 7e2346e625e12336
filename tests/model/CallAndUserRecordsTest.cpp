/*
 * Checks how call records, users and newly started calls are built, and how the two record types
 * are read from JSON and written back. Tables of small JSON texts show which members decide
 * failure and which fall back to a default or to no value. Full records are then decoded, encoded
 * and decoded again, so reader and writer are held to the same keys and words. The date rule
 * passed to a call record must be the same on both sides, since it decides how much of an instant
 * survives.
 */
#include "JsonTestHelpers.h"

#include "model/ActiveCall.h"
#include "model/CallRecord.h"
#include "model/User.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Both decoders read the same word, so a row also shows the fallback of the one that does not know
// it.
struct EnumCase {
    const char *json;
    CallDirection direction;
    CallStatus status;
};

TEST(CallEnums, SynonymsCaseInsensitiveAndFallbacks)
{
    // Neither decoder fails: a word that is unknown, a number or null reads as inbound and as
    // answered. Thus "cancelled" counts as an answered call, and " outbound" with its leading
    // space as an inbound one.
    const EnumCase cases[] = {
        {"\"inbound\"", CallDirection::inbound, CallStatus::answered},
        {"\"OUTGOING\"", CallDirection::outbound, CallStatus::answered},
        {"\"Out\"", CallDirection::outbound, CallStatus::answered},
        {"\"originating\"", CallDirection::outbound, CallStatus::answered},
        {"\"ORIGINATE\"", CallDirection::outbound, CallStatus::answered},
        {"\"Local\"", CallDirection::internal, CallStatus::answered},
        {"\"internal_\"", CallDirection::internal, CallStatus::answered},
        {"\" outbound\"", CallDirection::inbound, CallStatus::answered},   // nothing is trimmed
        {"\"incoming\"", CallDirection::inbound, CallStatus::answered},
        {"7", CallDirection::inbound, CallStatus::answered},
        {"null", CallDirection::inbound, CallStatus::answered},
        {"\"NO_ANSWER\"", CallDirection::inbound, CallStatus::missed},
        {"\"noanswer\"", CallDirection::inbound, CallStatus::missed},
        {"\"Busy\"", CallDirection::inbound, CallStatus::busy},
        {"\"failed\"", CallDirection::inbound, CallStatus::failed},
        {"\"VoiceMail\"", CallDirection::inbound, CallStatus::voicemail},
        {"\"cancelled\"", CallDirection::inbound, CallStatus::answered},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(decodeCallDirection(jv(c.json)), c.direction) << c.json;
        EXPECT_EQ(decodeCallStatus(jv(c.json)), c.status) << c.json;
    }
    // The raw-value lookup takes the canonical word only; synonyms such as "out" belong to the
    // decoder above.
    EXPECT_EQ(callDirectionFromRawValue(u"outbound"_s), CallDirection::outbound);
    EXPECT_EQ(callDirectionFromRawValue(u"out"_s), std::nullopt);
    EXPECT_EQ(rawValue(CallStatus::voicemail), u"voicemail"_s);
}

// Types are mixed on purpose: ids and numbers come both as JSON numbers and as text, and the last
// member is one the record does not know and must skip.
const char *kFullCall = R"({
    "id": 15, "tenant_id": "3", "extension_id": 1001, "caller_number": 34911222333,
    "caller_name": "Ana", "callee_number": "1002", "callee_name": "Luis",
    "direction": "OUTGOING", "status": "no_answer",
    "start_time": "2025-03-01T08:15:00.250+0100", "end_time": "2025-03-01T08:16:00+0100",
    "duration": "60", "recording_url": "https://rec.example/1.wav",
    "transcription": "hola", "sentiment": "positive", "ignored": [1, 2]
})";

TEST(CallRecordDecoding, ReadsEveryFieldLeniently)
{
    const auto r = CallRecord::fromJson(jv(kFullCall));
    ASSERT_TRUE(r) << r.error().description().toStdString();
    EXPECT_EQ(r->id, 15);
    EXPECT_EQ(r->tenantId, 3);
    // Extension and phone numbers are kept as text, so a JSON number is turned into its digits,
    // while the id and tenant go the other way.
    EXPECT_EQ(r->extensionId, u"1001"_s);
    EXPECT_EQ(r->callerNumber, u"34911222333"_s);
    EXPECT_EQ(r->callerName, u"Ana"_s);
    EXPECT_EQ(r->calleeNumber, u"1002"_s);
    EXPECT_EQ(r->calleeName, u"Luis"_s);
    EXPECT_EQ(r->direction, CallDirection::outbound);
    EXPECT_EQ(r->status, CallStatus::missed);
    // 08:15:00.250 at +0100 is 07:15:00.250 UTC. The fraction matters later, when the record is
    // written under the other date rule.
    EXPECT_EQ(r->startTime, QDateTime(QDate(2025, 3, 1), QTime(7, 15, 0, 250), Qt::UTC));
    EXPECT_EQ(r->endTime, QDateTime(QDate(2025, 3, 1), QTime(7, 16, 0), Qt::UTC));
    EXPECT_EQ(r->duration, 60);
    EXPECT_EQ(r->recordingURL, u"https://rec.example/1.wav"_s);
    EXPECT_EQ(r->transcription, u"hola"_s);
    EXPECT_EQ(r->sentiment, u"positive"_s);
}

struct CallCase {
    const char *json;
    bool ok;
    const char *note;
};

TEST(CallRecordDecoding, IdentityAndStartTimeDecideFailure)
{
    // A record needs an id that is a whole number, as a number or as exact text, and a start_time
    // that is text or null. An unreadable start still passes, because the backend date rule turns
    // it into the epoch instead of failing.
    const CallCase cases[] = {
        {R"({"id": "15", "start_time": "2025-03-01 08:15:00"})", true, "id as text"},
        {R"({"id": 15.0, "start_time": "2025-03-01 08:15:00"})", true, "integral decimal id"},
        {R"({"id": " 15", "start_time": "2025-03-01 08:15:00"})", false, "id text is not trimmed"},
        {R"({"id": 15.5, "start_time": "2025-03-01 08:15:00"})", false, "fractional id"},
        {R"({"start_time": "2025-03-01 08:15:00"})", false, "no id"},
        {R"({"id": null, "start_time": "2025-03-01 08:15:00"})", false, "null id"},
        {R"({"id": 15})", false, "no start"},
        {R"({"id": 15, "start_time": 1700000000})", false, "start as number"},
        {R"({"id": 15, "start_time": null})", true, "null start reads as the epoch"},
        {R"({"id": 15, "start_time": "garbage"})", true, "unreadable start reads as the epoch"},
        {R"([15])", false, "not an object"},
        {R"("15")", false, "not an object"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CallRecord::fromJson(jv(c.json)).has_value(), c.ok) << c.note;

    const auto noId = CallRecord::fromJson(jv(R"({"start_time": "2025-03-01 08:15:00"})"));
    // The error text begins with the key that failed, followed by the message.
    EXPECT_EQ(noId.error().description(), u"id: CallRecord sin id"_s);
}

TEST(CallRecordDecoding, DefaultsForMissingAndBadFields)
{
    // Each optional member here has a value its reader refuses, and none of them makes the record
    // fail.
    const auto r = CallRecord::fromJson(jv(R"({"id": 1, "start_time": "2025-03-01 08:15:00",
        "tenant_id": "x", "caller_name": true, "duration": 7.9, "end_time": 5, "extension_id": 1.5})"));
    ASSERT_TRUE(r);
    // The tenant is a plain number and falls back to 0, and the two phone numbers to empty text;
    // the optional members below become absent instead.
    EXPECT_EQ(r->tenantId, 0);
    EXPECT_EQ(r->callerNumber, QString());
    EXPECT_EQ(r->calleeNumber, QString());
    EXPECT_EQ(r->callerName, std::nullopt);
    // 7.9 is neither cut to 7 nor rounded to 8: a fractional duration is dropped.
    EXPECT_EQ(r->duration, std::nullopt);     // no decimal step for calls
    EXPECT_EQ(r->extensionId, std::nullopt);  // nor for their texts
    EXPECT_EQ(r->endTime, std::nullopt);      // unreadable end time is absent
    EXPECT_EQ(r->direction, CallDirection::inbound);
    EXPECT_EQ(r->status, CallStatus::answered);

    // No one-day cut-off on end_time: the placeholder epoch stays.
    const auto early = CallRecord::fromJson(jv(R"({"id": 1, "start_time": "", "end_time": ""})"));
    ASSERT_TRUE(early);
    // Empty text is a readable date under the backend rule, so the end time is present, whereas
    // the number 5 above left it absent.
    EXPECT_EQ(early->endTime, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
}

TEST(CallRecordEncoding, WritesKeysAndRoundTrips)
{
    auto r = CallRecord::fromJson(jv(kFullCall)).value();
    const QJsonObject o = r.toJson();
    // QJsonObject lists its keys in sorted order, so the expected list is alphabetical. The
    // unknown member of the input is not carried over.
    EXPECT_EQ(o.keys(), (QStringList{u"callee_name"_s, u"callee_number"_s, u"caller_name"_s, u"caller_number"_s,
                                     u"direction"_s, u"duration"_s, u"end_time"_s, u"extension_id"_s, u"id"_s,
                                     u"recording_url"_s, u"sentiment"_s, u"start_time"_s, u"status"_s,
                                     u"tenant_id"_s, u"transcription"_s}));
    // The canonical word is written, not the one received: "OUTGOING" comes back as "outbound" and
    // "no_answer" as "missed".
    EXPECT_EQ(o.value("direction"_L1).toString(), u"outbound"_s);
    EXPECT_EQ(o.value("status"_L1).toString(), u"missed"_s);
    EXPECT_EQ(CallRecord::fromJson(o).value(), r);

    // The local history file keeps whole seconds only.
    const auto local = CallRecord::fromJson(r.toJson(DateRule::iso8601), DateRule::iso8601);
    ASSERT_TRUE(local);
    // The start loses its 250 ms, while the end was already on a whole second and is unchanged.
    EXPECT_EQ(local->startTime, r.startTime.addMSecs(-250));
    EXPECT_EQ(local->endTime, r.endTime);

    // Absent optionals are left out, never written as null.
    const auto bare = CallRecord::fromJson(jv(R"({"id": 2, "start_time": "2025-03-01 08:15:00"})")).value();
    // Members that are not optional are written even when they hold only a default, so tenant_id
    // and both phone numbers appear here although the input had none.
    EXPECT_EQ(bare.toJson().keys(), (QStringList{u"callee_number"_s, u"caller_number"_s, u"direction"_s, u"id"_s,
                                                 u"start_time"_s, u"status"_s, u"tenant_id"_s}));
}

TEST(CallRecord, WithDirectionChangesOnlyTheDirection)
{
    auto r = CallRecord::fromJson(jv(R"({"id": 9, "direction": "local", "start_time": "2025-03-01 08:15:00"})")).value();
    ASSERT_EQ(r.direction, CallDirection::internal);
    const CallRecord out = r.withDirection(CallDirection::outbound);
    EXPECT_EQ(out.direction, CallDirection::outbound);
    // Turning the direction back must give a record equal to the first, which shows that no other
    // compared field moved and that `r` itself was left alone.
    EXPECT_EQ(out.withDirection(CallDirection::internal), r);
    EXPECT_EQ(out.id, 9);
}

TEST(ActiveCall, OutgoingStartsConnectingWithFreshId)
{
    // Two calls to the same number, so the ids must differ although the callee does not.
    const ActiveCall a = ActiveCall::outgoing(u"1002"_s, u"Luis"_s);
    const ActiveCall b = ActiveCall::outgoing(u"1002"_s);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.direction, CallDirection::outbound);
    EXPECT_EQ(a.state, ActiveCallState::connecting);
    // There is no start time yet in the connecting state, and every flag starts switched off.
    EXPECT_EQ(a.startTime, std::nullopt);
    EXPECT_FALSE(a.isOnHold || a.isMuted || a.isSpeaker || a.hasRemoteVideo || a.isSendingVideo);
    EXPECT_EQ(b.remoteName, std::nullopt);
}

struct UserCase {
    const char *json;
    QString name;
    UserRole role;
    std::optional<UserStatus> status;
};

TEST(UserDecoding, NameFallbacksRoleAndStatus)
{
    // The name is the first of name, username and email that has a value, and failing those
    // "Usuario" with the id. Empty text counts as a value and stops the search, null does not, and
    // a number such as 1234 becomes text. Role and status words ignore case; an unknown role falls
    // back to user, an unknown status to none.
    const UserCase cases[] = {
        {R"({"id": 7, "name": "Ana", "username": "ana", "email": "a@x"})", u"Ana"_s, UserRole::user, std::nullopt},
        {R"({"id": 7, "username": "ana", "email": "a@x"})", u"ana"_s, UserRole::user, std::nullopt},
        {R"({"id": 7, "email": "a@x"})", u"a@x"_s, UserRole::user, std::nullopt},
        {R"({"id": 7})", u"Usuario 7"_s, UserRole::user, std::nullopt},
        {R"({"id": 7, "name": "", "username": "ana"})", u""_s, UserRole::user, std::nullopt},
        {R"({"id": 7, "name": null, "username": 1234})", u"1234"_s, UserRole::user, std::nullopt},
        {R"({"id": "7", "role": "Admin", "status": "DND"})", u"Usuario 7"_s, UserRole::admin, UserStatus::dnd},
        {R"({"id": 7, "role": "owner", "status": "invisible"})", u"Usuario 7"_s, UserRole::user, std::nullopt},
        {R"({"id": 7, "role": "OPERATOR", "status": "Away"})", u"Usuario 7"_s, UserRole::operator_, UserStatus::away},
        {R"({"id": 7, "role": 3, "status": 1})", u"Usuario 7"_s, UserRole::user, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto u = User::fromJson(jv(c.json));
        ASSERT_TRUE(u) << c.json;
        EXPECT_EQ(u->id, 7) << c.json;
        EXPECT_EQ(u->name, c.name) << c.json;
        EXPECT_EQ(u->role, c.role) << c.json;
        EXPECT_EQ(u->status, c.status) << c.json;
    }
}

TEST(UserDecoding, FailsOnlyWithoutId)
{
    // Text that is not a number, a null id and a value that is not an object are refused just like
    // a missing id.
    for (const char *json : {R"({"name": "Ana"})", R"({"id": "siete"})", R"({"id": null})", "[]", "null"})
        EXPECT_FALSE(User::fromJson(jv(json))) << json;
    EXPECT_EQ(User::fromJson(jv(R"({"name": "Ana"})")).error().description(), u"id: Usuario sin id"_s);
    const auto u = User::fromJson(jv(R"({"id": 1, "tenant_id": "x", "email": 5})")).value();
    // An unreadable tenant is absent here, unlike in a call record, where it becomes 0.
    EXPECT_EQ(u.tenantId, std::nullopt);
    EXPECT_EQ(u.email, u"5"_s);
}

TEST(UserEncoding, WritesFirstKeysOnlyAndRoundTrips)
{
    const auto u = User::fromJson(jv(R"({"id": 7, "tenant_id": 2, "username": "ana", "email": "a@x",
        "role": "manager", "extension_number": 1001, "avatar_url": "https://a/x.png", "status": "busy"})")).value();
    const QJsonObject o = u.toJson();
    // There is no username key: it only served to fill the name, and the name is what gets
    // written.
    EXPECT_EQ(o.keys(), (QStringList{u"avatar_url"_s, u"email"_s, u"extension_number"_s, u"id"_s, u"name"_s,
                                     u"role"_s, u"status"_s, u"tenant_id"_s}));
    EXPECT_EQ(o.value("name"_L1).toString(), u"ana"_s);
    // The reread user takes "ana" straight from the name key, so it equals the first although that
    // one got it from username.
    EXPECT_EQ(User::fromJson(o).value(), u);
    const auto bare = User::fromJson(jv(R"({"id": 1})")).value();
    // The email is written even when the input had none, and the name holds the generated text,
    // which a later read takes as an ordinary name.
    EXPECT_EQ(bare.toJson().keys(), (QStringList{u"email"_s, u"id"_s, u"name"_s, u"role"_s}));
}

} // namespace

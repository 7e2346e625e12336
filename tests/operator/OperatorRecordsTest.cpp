/*
 * Pins down how the operator panel records and the copilot suggestion are decoded from JSON: which
 * bad values fall back to a default, which leave one field empty, and which reject the whole
 * record. Small JSON literals pass through the helpers into the fromJson functions, and the
 * expectations check the result. Two tests also write a record with toJson and read it back to
 * compare. The tests share no state, so they can run in any order.
 */
#include "model/CopilotSuggestion.h"
#include "operator/OperatorPanelSnapshot.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Text that does not parse, or whose top level is not an object, silently becomes an empty object.
// A typo in a literal can therefore make an expected rejection pass for the wrong reason.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A QJsonDocument is built around an array or object, so the bare value is wrapped in brackets and
// taken out again: 2 is parsed as [2].
QJsonValue val(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// The comma is added only when there are extra members, so "" gives {"number":"204"}. The argument
// must not be null, and value() throws if the record is rejected.
OperatorExtensionDTO extension(const char *extraMembers)
{
    const QByteArray json = QByteArray(R"({"number":"204")") + (*extraMembers ? "," : "") + extraMembers + "}";
    return OperatorExtensionDTO::fromJson(QJsonDocument::fromJson(json).object()).value();
}

} // namespace

TEST(OperatorRecords, PresenceWords)
{
    // Case is ignored and surrounding spaces and tabs are dropped, but a trailing newline is not,
    // so "busy\n" ends up offline like an unknown word. The tab after Busy is a literal character
    // in the source, and an editor that turns tabs into spaces would weaken that case.
    const std::pair<const char *, PresenceState> cases[] = {
        {R"(" Busy	")", PresenceState::talking},  {R"("REGISTERED")", PresenceState::available},
        {R"("alerting")", PresenceState::ringing}, {R"("on_hold")", PresenceState::held},
        {R"("do_not_disturb")", PresenceState::dnd}, {R"("away")", PresenceState::offline},
        {R"("")", PresenceState::offline},          {"2", PresenceState::offline},
        {"null", PresenceState::offline},           {R"("busy\n")", PresenceState::offline},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(presenceFromString(val(json)), expected) << json;
    // With no presence key at all the result is the same as for null.
    EXPECT_EQ(extension("").presence, PresenceState::offline);
}

TEST(OperatorRecords, CallStateWords)
{
    // Unlike presence, the word is not trimmed: " ringing" matches nothing and takes the fallback,
    // which here is talking rather than offline.
    const std::pair<const char *, LiveCallState> cases[] = {
        {R"("ALERTING")", LiveCallState::ringing}, {R"(" ringing")", LiveCallState::talking},
        {R"("OnHold")", LiveCallState::held},      {R"("whatever")", LiveCallState::talking},
        {"null", LiveCallState::talking},
    };
    for (const auto &[json, expected] : cases)
        EXPECT_EQ(liveCallStateFromString(val(json)), expected) << json;
}

TEST(OperatorRecords, ExtensionReadsTolerantly)
{
    // The type must match exactly, including case and underscore; the other spellings fall back to
    // user.
    EXPECT_EQ(extension(R"("type":"ring_group")").type, ExtensionType::ringGroup);
    EXPECT_EQ(extension(R"("type":"RING_GROUP")").type, ExtensionType::user);
    EXPECT_EQ(extension(R"("type":"ringgroup")").type, ExtensionType::user);
    // A number counts as a flag here, nonzero meaning true, but the text "1" does not.
    EXPECT_TRUE(extension(R"("dnd":1)").dnd);
    EXPECT_FALSE(extension(R"("dnd":0)").dnd);
    EXPECT_FALSE(extension(R"("dnd":"1")").dnd);
    // A whole number is turned into text, a fractional one leaves the field empty, and blank text
    // is kept untrimmed.
    EXPECT_EQ(extension(R"("short_number":204)").serverShortNumber, QStringLiteral("204"));
    EXPECT_EQ(extension(R"("short_number":" ")").serverShortNumber, QStringLiteral(" "));
    EXPECT_EQ(extension(R"("short_number":2.5)").serverShortNumber, std::nullopt);
    // Only a missing name is replaced by the number; an empty name that was sent stays empty.
    EXPECT_EQ(extension("").name, QStringLiteral("204"));
    EXPECT_EQ(extension(R"("name":"")").name, QString());

    // The numeric peer_name spoils only c2, yet c1 goes too: one bad call empties the list, while
    // the extension and its presence survive.
    const OperatorExtensionDTO badCall = extension(
        R"("presence":"talking","calls":[{"id":"c1","peer_number":"1","direction":"inbound","state":"talking"},)"
        R"({"id":"c2","peer_number":"2","peer_name":5,"direction":"inbound","state":"talking"}])");
    EXPECT_TRUE(badCall.calls.isEmpty());
    EXPECT_EQ(badCall.presence, PresenceState::talking);

    // The extension's own number has to be text, although short_number above accepts 204 as a
    // number.
    EXPECT_FALSE(OperatorExtensionDTO::fromJson(obj(R"({"number":204})")).has_value());
}

TEST(OperatorRecords, LiveCallIsStrict)
{
    // A null direction reads as inbound, but the key must be there: the third literal below omits
    // it and is rejected.
    const char *ok = R"({"id":"c","peer_number":"600","direction":null,"state":"held"})";
    auto call = LiveCall::fromJson(obj(ok));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->direction, CallDirection::inbound);
    EXPECT_EQ(call->state, LiveCallState::held);

    // The first four literals each lack one required key. The last two give an optional field the
    // wrong type, which rejects the call instead of leaving the field empty.
    const char *failing[] = {
        R"({"peer_number":"1","direction":"inbound","state":"talking"})",
        R"({"id":"c","direction":"inbound","state":"talking"})",
        R"({"id":"c","peer_number":"1","state":"talking"})",
        R"({"id":"c","peer_number":"1","direction":"inbound"})",
        R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","started_at":1700000000})",
        R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","via_queue":901})",
    };
    for (const char *json : failing)
        EXPECT_FALSE(LiveCall::fromJson(obj(json)).has_value()) << json;

    const auto dated = LiveCall::fromJson(
        obj(R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","started_at":"2025-03-04 05:06:07"})"));
    ASSERT_TRUE(dated.has_value());
    // The expected time is built as local time, so text without a zone must be read as local too.
    EXPECT_EQ(*dated->startedAt, QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)));
    // Text that is not a date only leaves the start empty, whereas a number in the same field
    // rejects the call.
    const auto unreadable = LiveCall::fromJson(
        obj(R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","started_at":""})"));
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(unreadable->startedAt, std::nullopt) << "an unknown start shows no clock";
    const auto garbled = LiveCall::fromJson(
        obj(R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","started_at":"ayer"})"));
    ASSERT_TRUE(garbled.has_value());
    EXPECT_EQ(garbled->startedAt, std::nullopt);

    // The two calls differ only in via_queue, so equality has to take that field into account.
    const auto a = LiveCall::fromJson(obj(R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","via_queue":"900"})"));
    const auto b = LiveCall::fromJson(obj(R"({"id":"c","peer_number":"1","direction":"inbound","state":"talking","via_queue":"901"})"));
    EXPECT_NE(*a, *b);
}

TEST(OperatorRecords, QueueCountersAndAgents)
{
    // Wrong types do not reject a queue: "3" waiting becomes 0, and stats_available 1 is left
    // unset, although dnd accepts a 1. An empty agents list is kept as a present, empty list,
    // distinct from the missing one below.
    const auto queue = QueueStatus::fromJson(obj(
        R"({"number":"900","waiting":"3","sla_percent":87.5,"stats_available":1,"agents":[]})")).value();
    EXPECT_EQ(queue.name, QStringLiteral("900"));
    EXPECT_EQ(queue.waiting, 0);
    EXPECT_EQ(queue.slaPercent, 87.5);
    EXPECT_EQ(queue.statsAvailable, std::nullopt);
    ASSERT_TRUE(queue.agents.has_value());
    EXPECT_TRUE(queue.agents->isEmpty());

    EXPECT_EQ(QueueStatus::fromJson(obj(R"({"number":"900","sla_percent":"87"})"))->slaPercent, std::nullopt);
    EXPECT_EQ(QueueStatus::fromJson(obj(R"({"number":"900"})"))->agents, std::nullopt);
    // The second agent has no paused key, so the whole list becomes unset, not just that entry;
    // the queue itself remains.
    const auto badAgent = QueueStatus::fromJson(obj(
        R"({"number":"900","agents":[{"number":"1","name":"A","presence":"idle","paused":false},{"number":"2","name":"B","presence":"idle"}]})"));
    EXPECT_EQ(badAgent->agents, std::nullopt);
}

TEST(OperatorRecords, SnapshotSkipsOnlyTheBadElements)
{
    const auto empty = OperatorPanelSnapshot::fromJson(QJsonObject());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->extensions.isEmpty() && empty->parked.isEmpty() && empty->queues.isEmpty());
    EXPECT_FALSE(OperatorPanelSnapshot::fromJson(QJsonValue(3)).has_value());

    // One extension has a numeric number and one parked call has a fractional timeout, so 1 + 1
    // gives the 2 skipped elements while their neighbours are kept.
    const auto snap = OperatorPanelSnapshot::fromJson(obj(
        R"({"extensions":[{"number":"1"},{"number":2}],)"
        R"("parked":[{"id":"p-1","lot":"701","peer_number":"5"},{"id":"p-2","lot":"702","peer_number":"6","timeout_seconds":1.5}],)"
        R"("queues":[{"number":"900"}]})"));
    ASSERT_TRUE(snap.has_value());
    ASSERT_EQ(snap->extensions.size(), 1);
    EXPECT_EQ(snap->extensions.first().number, QStringLiteral("1"));
    ASSERT_EQ(snap->parked.size(), 1);
    EXPECT_EQ(snap->parked.first().id, QStringLiteral("p-1"));
    EXPECT_EQ(snap->queues.size(), 1);
    EXPECT_EQ(snap->skippedElements, 2);
}

TEST(OperatorRecords, WrittenRecordsReadBackEqual)
{
    // Nearly every field gets a distinctive value, so one lost in writing or reading shows up as a
    // difference.
    OperatorPanelSnapshot snapshot;
    OperatorExtensionDTO ext;
    ext.number = QStringLiteral("300");
    ext.name = QStringLiteral("Beatriz");
    ext.type = ExtensionType::ringGroup;
    ext.department = QStringLiteral("Soporte");
    ext.presence = PresenceState::held;
    ext.dnd = true;
    ext.serverShortNumber = QStringLiteral("30");
    // Values are matched by position and many neighbours are strings, so reordering the members
    // could still compile and quietly swap them.
    ext.calls.append(LiveCall{QStringLiteral("c-1"), QStringLiteral("+34 600"), std::nullopt, CallDirection::internal,
                              LiveCallState::held, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), QStringLiteral("901")});
    snapshot.extensions.append(ext);
    ParkedCall parked{QStringLiteral("p-701"), QStringLiteral("701"), QStringLiteral("6"), QStringLiteral("Ana"),
                      QStringLiteral("100"), std::nullopt, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), 180};
    snapshot.parked.append(parked);
    QueueStatus queue;
    queue.number = QStringLiteral("900");
    queue.name = QStringLiteral("Cola");
    queue.waiting = 2;
    queue.slaPercent = 92.0;
    queue.statsAvailable = false;
    queue.agents = QList<QueueAgent>{{QStringLiteral("200"), QStringLiteral("S"), PresenceState::talking, true,
                                      QStringLiteral("X"), 12}};
    snapshot.queues.append(queue);

    const QJsonObject json = snapshot.toJson();
    // An unset optional is left out of the JSON, not written as null.
    EXPECT_FALSE(json[QStringLiteral("parked")].toArray()[0].toObject().contains(QStringLiteral("parked_by_name")));
    // Going through bytes, not just the in-memory object, also covers turning the values into text
    // and parsing them again.
    const auto back = OperatorPanelSnapshot::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->extensions, snapshot.extensions);
    EXPECT_EQ(back->parked, snapshot.parked);
    EXPECT_EQ(back->queues, snapshot.queues);
}

TEST(OperatorRecords, CopilotIsStrict)
{
    const char *base = R"("intent":"I","reason":"R","sentiment":"neutral","transcript":[{"id":"l1","speaker":"Cliente","text":"t"}])";
    // The extra text is spliced straight after the base members, so it must be empty or start with
    // a comma.
    const auto with = [base](const char *extra) {
        return CopilotSuggestion::fromJson(obj((QByteArray("{") + base + extra + "}").constData()));
    };
    ASSERT_TRUE(with("").has_value());
    EXPECT_EQ(with(R"(,"suggested_extension":null,"summary":null)")->suggestedExtension, std::nullopt);
    // A number in a text field is what the client's normaliser left of a
    // decimal-looking text: read back as text (CopilotDecodingTest).
    EXPECT_EQ(with(R"(,"suggested_extension":400)")->suggestedExtension, QStringLiteral("400"));
    // A fraction is kept as text here, whereas an extension's short_number of 2.5 is dropped.
    EXPECT_EQ(with(R"(,"summary":1.5)")->summary, QStringLiteral("1.5"));
    EXPECT_FALSE(with(R"(,"summary":true)").has_value());
    EXPECT_FALSE(with(R"(,"suggested_name":{})").has_value());
    EXPECT_FALSE(CopilotSuggestion::fromJson(obj(R"({"intent":"I","reason":"R","sentiment":"s"})")).has_value());
    // The transcript line has no text, and that rejects the whole suggestion; a snapshot would
    // skip the bad element and go on.
    EXPECT_FALSE(CopilotSuggestion::fromJson(
                     obj(R"({"intent":"I","reason":"R","sentiment":"s","transcript":[{"id":"l1","speaker":"A"}]})"))
                     .has_value());
    EXPECT_FALSE(CopilotSuggestion::fromJson(obj(R"({"intent":null,"reason":"R","sentiment":"s","transcript":[]})")).has_value());

    // The empty name is a set value, so the final comparison fails if writing or reading treats it
    // as missing.
    CopilotSuggestion s = *with(R"(,"suggested_name":"","summary":"S")");
    const QJsonObject json = s.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("suggested_extension")));
    EXPECT_EQ(CopilotSuggestion::fromJson(json).value(), s);
}

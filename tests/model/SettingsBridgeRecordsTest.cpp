/*
 * Checks how two records are read from JSON and written back, one strictly and one leniently.
 * VoipnowSettings refuses a whole payload over one member of the wrong type and names the key path
 * in its error. BridgeStatusData lets a bad member fall back to its default and refuses only a
 * payload that is not an object. Tables pair a JSON text with its expected result, while the
 * encoding tests decode, write and decode again, comparing the two records.
 */
#include "JsonTestHelpers.h"

#include "model/BridgeStatusData.h"
#include "model/VoipnowSettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

struct SettingsCase {
    const char *json;
    bool ok;
};

TEST(VoipnowSettingsDecoding, AllOrNothing)
{
    // Null counts as absent, so a null terminal passes while an empty list in its place fails.
    // Numbers are not converted: 25 passes, "25" and 25.5 do not. A rule's type word is not
    // checked against a list, which is why "whatever" passes.
    const SettingsCase cases[] = {
        {R"({})", true},
        {R"({"terminal": null, "sip": {}, "voicemail": {}, "recording": {}, "forwarding": {}})", true},
        {R"({"terminal": {"noAnswer": 25}})", true},
        {R"({"terminal": {"call_waiting": "x"}})", true},            // snake_case keys are ignored
        {R"({"terminal": {"noAnswer": "25"}})", false},
        {R"({"terminal": {"noAnswer": 25.5}})", false},
        {R"({"terminal": {"ip": 10}})", false},
        {R"({"terminal": []})", false},
        {R"({"sip": {"dtmf": true}})", false},
        {R"({"voicemail": {"autoDelDays": "7"}})", false},
        {R"({"recording": {"trigger": "2"}})", false},
        {R"({"forwarding": {"rules": [{"type": "always", "enabled": 1}, {"type": "busy", "enabled": true}]}})", false},
        {R"({"forwarding": {"rules": [{"enabled": 1}]}})", false},
        {R"({"forwarding": {"rules": {}}})", false},
        {R"({"forwarding": {"rules": [{"type": "whatever", "enabled": 1, "destination": "600", "timeout": 20}]}})", true},
        {R"([])", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoipnowSettings::fromJson(jv(c.json)).has_value(), c.ok) << c.json;

    // The first rule is valid, so the index in the path must come from the failing element,
    // counted from zero.
    const auto err = VoipnowSettings::fromJson(jv(R"({"forwarding": {"rules": [{"type": "a", "enabled": 1}, {"type": "b", "enabled": false}]}})"));
    EXPECT_EQ(err.error().path, u"forwarding.rules[1].enabled"_s);
}

TEST(VoipnowSettingsDecoding, MeaningsAndDefaults)
{
    // An empty group is present and answers with defaults, while the omitted forwarding stays
    // unset.
    const auto empty = VoipnowSettings::fromJson(jv(R"({"terminal": {}, "sip": {}, "voicemail": {}, "recording": {}})")).value();
    EXPECT_FALSE(empty.forwarding);
    EXPECT_FALSE(empty.terminal->isRegistered());
    EXPECT_FALSE(empty.terminal->isDndOn());
    // Not every default is off: call waiting and qualify count as on when their keys are missing.
    EXPECT_TRUE(empty.terminal->isCallWaitingOn());
    EXPECT_EQ(empty.terminal->noAnswerSeconds(), 30);
    EXPECT_EQ(empty.sip->dtmfMode(), u"rfc2833"_s);
    EXPECT_EQ(empty.sip->encryptionMode(), u"None"_s);
    EXPECT_EQ(empty.sip->transport(), u"udp"_s);
    EXPECT_TRUE(empty.sip->isQualifyOn());
    EXPECT_FALSE(empty.sip->isPublishStatusOn());
    EXPECT_FALSE(empty.sip->isReInviteAllowed());
    EXPECT_FALSE(empty.sip->isMWIForced());
    EXPECT_EQ(empty.sip->limitIPText(), QString());
    EXPECT_FALSE(empty.voicemail->isOn());
    EXPECT_EQ(empty.voicemail->notifyMode(), u"message"_s);
    EXPECT_FALSE(empty.voicemail->autoDelDays);
    EXPECT_FALSE(empty.recording->isOn());
    EXPECT_FALSE(empty.recording->trigger);

    // The flags follow different rules. A 2 leaves both dnd and the voicemail status off, yet
    // publishStatus is on with 3.
    const auto s = VoipnowSettings::fromJson(jv(R"({"terminal": {"registered": 1, "dnd": 2, "callWaiting": 0,
        "noAnswer": 25}, "sip": {"qualify": 0, "publishStatus": 3}, "voicemail": {"status": 2},
        "recording": {"status": 1}})")).value();
    EXPECT_TRUE(s.terminal->isRegistered());
    EXPECT_FALSE(s.terminal->isDndOn());   // only exactly 1 counts here
    EXPECT_FALSE(s.terminal->isCallWaitingOn());
    EXPECT_EQ(s.terminal->noAnswerSeconds(), 25);
    EXPECT_FALSE(s.sip->isQualifyOn());
    EXPECT_TRUE(s.sip->isPublishStatusOn());
    EXPECT_FALSE(s.voicemail->isOn());
    EXPECT_TRUE(s.recording->isOn());
}

TEST(VoipnowSettingsEncoding, LowerCamelKeysAbsentLeftOut)
{
    const auto s = VoipnowSettings::fromJson(jv(R"({"terminal": {"noAnswer": 25, "mohFolder": "x"},
        "forwarding": {"rules": [{"type": "busy", "enabled": 0, "timeout": 20}], "dnd": 0}})")).value();
    const QJsonObject o = s.toJson();
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical and not in input
    // order.
    EXPECT_EQ(o.keys(), (QStringList{u"forwarding"_s, u"terminal"_s}));
    EXPECT_EQ(o.value("terminal"_L1).toObject().keys(), (QStringList{u"mohFolder"_s, u"noAnswer"_s}));
    // The rule's enabled is 0 and is still written, so zero is kept apart from absent.
    EXPECT_EQ(o.value("forwarding"_L1)["rules"_L1][0].toObject().keys(),
              (QStringList{u"enabled"_s, u"timeout"_s, u"type"_s}));
    EXPECT_EQ(VoipnowSettings::fromJson(o).value(), s);
}

struct DndCase {
    const char *json;
    qint64 dnd;
};

TEST(BridgeStatusDecoding, DndFromAnyKind)
{
    // Text is trimmed and read as a number, " 2 " giving 2, and a fraction is cut, 1.9 giving 1.
    // What cannot become a qint64, such as "on", a list or 1e300, gives 0 and no error.
    const DndCase cases[] = {
        {R"({"dnd": true})", 1}, {R"({"dnd": false})", 0}, {R"({"dnd": 1})", 1}, {R"({"dnd": "1"})", 1},
        {R"({"dnd": " 2 "})", 2}, {R"({"dnd": 2})", 2}, {R"({"dnd": 1.9})", 1}, {R"({"dnd": "on"})", 0},
        {R"({"dnd": null})", 0}, {R"({})", 0}, {R"({"dnd": [1]})", 0}, {R"({"dnd": 1e300})", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BridgeStatusData::fromJson(jv(c.json)).value()._dnd, c.dnd) << c.json;
    // A 2 means on here, unlike the terminal's dnd in VoipnowSettings.
    EXPECT_TRUE(BridgeStatusData::fromJson(jv(R"({"dnd": 2})"))->isDndOn());
}

TEST(BridgeStatusDecoding, MembersFallBackSilently)
{
    const auto empty = BridgeStatusData::fromJson(jv("{}")).value();
    EXPECT_EQ(empty, BridgeStatusData{});

    // Members of the wrong kind are dropped singly: the name 5 reads as empty and the warning 3 as
    // unset. A rule's enabled may be a Boolean here, which the forwarding rules refuse.
    const auto b = BridgeStatusData::fromJson(jv(R"({"extension_number": "204", "extension_name": 5,
        "terminal_warning": 3, "rules": [{"type": "always", "destination": "600", "enabled": 1},
                                         {"type": "busy", "destination": "601", "enabled": true}]})")).value();
    EXPECT_EQ(b.extensionNumber, u"204"_s);
    EXPECT_EQ(b.extensionName, QString());
    EXPECT_EQ(b.terminalWarning, std::nullopt);
    EXPECT_EQ(b.rules.size(), 2);

    // One bad rule empties the whole list.
    const auto bad = BridgeStatusData::fromJson(jv(R"({"terminal_warning": "sin terminal", "rules": [
        {"type": "always", "destination": "600", "enabled": 1},
        {"type": "busy", "enabled": true},
        {"type": "no_answer", "destination": "602", "enabled": 0}]})")).value();
    // The second rule has no destination, and the valid rules on both sides of it go too, while
    // the warning next to the list survives.
    EXPECT_TRUE(bad.rules.isEmpty());
    EXPECT_EQ(bad.terminalWarning, u"sin terminal"_s);
    EXPECT_TRUE(BridgeStatusData::fromJson(jv(R"({"rules": {"type": "always"}})"))->rules.isEmpty());

    for (const char *json : {"[]", "null", "\"x\""})
        EXPECT_FALSE(BridgeStatusData::fromJson(jv(json))) << json;
}

TEST(BridgeStatusEncoding, WritesStoredValues)
{
    const auto b = BridgeStatusData::fromJson(jv(R"({"extension_number": "204", "dnd": "2",
        "rules": [{"type": "always", "destination": "600", "enabled": 1}]})")).value();
    const QJsonObject o = b.toJson();
    // extension_name is written although the input lacked it, whereas the unset terminal_warning
    // is left out.
    EXPECT_EQ(o.keys(), (QStringList{u"dnd"_s, u"extension_name"_s, u"extension_number"_s, u"rules"_s}));
    // toInteger gives 0 for a JSON string, so this also proves that the text "2" is written as a
    // number.
    EXPECT_EQ(o.value("dnd"_L1).toInteger(), 2);
    EXPECT_EQ(BridgeStatusData::fromJson(o).value(), b);
}

} // namespace

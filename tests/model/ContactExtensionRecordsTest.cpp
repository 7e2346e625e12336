/*
 * Checks how contacts, forwarding rules and PBX extensions are read from JSON and written back.
 * Most checks feed a JSON literal to a fromJson and compare the record, or the lack of one, with
 * the expected outcome; table rows also stream their literal so that a failing row names itself.
 * Contacts and single rules refuse a member of the wrong kind, while the rule list inside an
 * extension drops bad entries and keeps the rest. The extension tests build on a shared valid
 * head, so each states just the members it is about.
 */
#include "JsonTestHelpers.h"

#include "model/Contact.h"
#include "model/ForwardingRule.h"
#include "model/JsonReaders.h"
#include "model/PBXExtension.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ContactCase {
    const char *json;
    bool ok;
};

TEST(ContactDecoding, StrictKindsAndRequiredMembers)
{
    // Optional members may be missing or null, and unknown ones are ignored, but nothing is
    // converted between kinds: "1" is no id, 1.5 is no whole number and 600111222 is no name. A
    // required member that is null fails just like a missing one.
    const ContactCase cases[] = {
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana"})", true},
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "last_name": null, "created_at": null})", true},
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "created_at": ""})", true},
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "unknown": {"x": 1}})", true},
        {R"({"id": 1, "tenant_id": 2})", false},
        {R"({"id": 1, "tenant_id": 2, "first_name": null})", false},
        {R"({"id": "1", "tenant_id": 2, "first_name": "Ana"})", false},
        {R"({"id": 1.5, "tenant_id": 2, "first_name": "Ana"})", false},
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "last_name": 5})", false},
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "phonebook_id": "3"})", false},
        {R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "created_at": 1700000000})", false},
        {R"({"id": 1, "tenant_id": 2, "first_name": 600111222})", false},
        {"[]", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Contact::fromJson(jv(c.json)).has_value(), c.ok) << c.json;

    const auto bare = Contact::fromJson(jv(R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "created_at": ""})")).value();
    EXPECT_EQ(bare.lastName, std::nullopt);
    EXPECT_EQ(bare.createdAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)); // the date rule's placeholder stays
    EXPECT_TRUE(bare.labeledPhones().isEmpty());
    EXPECT_EQ(bare.fullName(), u"Ana"_s);

    // The path is relative to the value being decoded, so a lone contact reports the bare member
    // name; inside a list the index comes first.
    const auto err = Contact::fromJson(jv(R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "last_name": 5})"));
    EXPECT_EQ(err.error().path, u"last_name"_s);
}

TEST(Contact, FullNameAndLabeledPhones)
{
    Contact c;
    c.firstName = u"Ana"_s;
    // A last name that is present but empty still brings the separating space, giving "Ana ",
    // whereas the absent one in the decoding test gives "Ana". Neither part is trimmed, so an
    // empty first name leaves " Gil".
    c.lastName = u""_s;
    EXPECT_EQ(c.fullName(), u"Ana "_s);
    c.firstName = QString();
    c.lastName = u"Gil"_s;
    EXPECT_EQ(c.fullName(), u" Gil"_s);

    c.phoneHome = u"913"_s;
    c.phoneMobile = u"600"_s;
    using P = Contact::LabeledPhone;
    // Labels come in a fixed order, mobile, work, home, whatever order the fields were set in: the
    // home number is assigned first here and still comes last.
    EXPECT_EQ(c.labeledPhones(), (QList<P>{{u"Móvil"_s, u"600"_s}, {u"Casa"_s, u"913"_s}}));
    // An empty number that is present still gets its entry; just the absent ones are left out.
    c.phoneWork = u""_s;
    EXPECT_EQ(c.labeledPhones(), (QList<P>{{u"Móvil"_s, u"600"_s}, {u"Trabajo"_s, u""_s}, {u"Casa"_s, u"913"_s}}));
}

TEST(Contact, EqualityHashAndWriting)
{
    const auto a = Contact::fromJson(jv(R"({"id": 1, "tenant_id": 2, "first_name": "Ana", "phone_work": "91",
        "phonebook_id": 4, "created_at": "2025-03-01T08:15:00.250Z", "notes": "x"})")).value();
    Contact b = a;
    b.notes = u"y"_s;
    EXPECT_NE(a, b);
    // Equal contacts must also hash alike, or the second a would not collapse into the first. b
    // differs in its notes alone and stays, so three entries leave two.
    EXPECT_EQ(QSet<Contact>({a, a, b}).size(), 2);
    const QJsonObject o = a.toJson();
    // QJsonObject lists its keys sorted, so the expected names are alphabetical. Optional members
    // without a value, such as last_name, are left out and not written as null.
    EXPECT_EQ(o.keys(), (QStringList{u"created_at"_s, u"first_name"_s, u"id"_s, u"notes"_s, u"phone_work"_s,
                                     u"phonebook_id"_s, u"tenant_id"_s}));
    EXPECT_EQ(Contact::fromJson(o).value(), a);
}

TEST(ContactList, OneBadContactFailsTheWholeList)
{
    // The second id is text, which fails that contact and with it the whole list. Indexes count
    // from zero, hence [1] in the path.
    const QJsonValue list = jv(R"([{"id": 1, "tenant_id": 2, "first_name": "Ana"},
                                   {"id": "2", "tenant_id": 2, "first_name": "Luis"}])");
    const auto got = decodeList<Contact>(list);
    // A fatal check, because error() may be read only when the result holds no value.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().path, u"[1].id"_s);
    EXPECT_EQ(decodeList<Contact>(jv(R"([{"id": 1, "tenant_id": 2, "first_name": "Ana"}])"))->size(), 1);
}

struct RuleCase {
    const char *json;
    std::optional<bool> enabled; // absent: the rule fails
};

TEST(ForwardingRuleDecoding, EnabledFromBooleanOrInteger)
{
    // A whole number counts as true unless it is 0, so 2 and -1 enable the rule; a fraction, text,
    // null or a missing member fails it. Type names must match exactly: no_answer passes, noAnswer
    // and NO_ANSWER do not.
    const RuleCase cases[] = {
        {R"({"type": "busy", "destination": "600", "enabled": true})", true},
        {R"({"type": "busy", "destination": "600", "enabled": false})", false},
        {R"({"type": "busy", "destination": "600", "enabled": 1})", true},
        {R"({"type": "busy", "destination": "600", "enabled": 0})", false},
        {R"({"type": "busy", "destination": "600", "enabled": 2})", true},
        {R"({"type": "busy", "destination": "600", "enabled": -1})", true},
        {R"({"type": "busy", "destination": "600", "enabled": 1.5})", std::nullopt},
        {R"({"type": "busy", "destination": "600", "enabled": "1"})", std::nullopt},
        {R"({"type": "busy", "destination": "600", "enabled": null})", std::nullopt},
        {R"({"type": "busy", "destination": "600"})", std::nullopt},
        {R"({"type": "busy", "destination": null, "enabled": true})", std::nullopt},
        {R"({"type": "noAnswer", "destination": "600", "enabled": true})", std::nullopt},
        {R"({"type": "NO_ANSWER", "destination": "600", "enabled": true})", std::nullopt},
        {R"({"type": "no_answer", "destination": "600", "enabled": true, "timeout": "20"})", std::nullopt},
        {R"({"type": "no_answer", "destination": "600", "enabled": true, "timeout": 20, "id": 3})", true},
    };
    for (const auto &c : cases) {
        const auto r = ForwardingRule::fromJson(jv(c.json));
        // Failure and a decoded false must stay apart: a failed rule maps to an empty optional, a
        // disabled one to an optional holding false.
        EXPECT_EQ(r ? std::optional(r->enabled) : std::nullopt, c.enabled) << c.json;
    }
    const auto noId = ForwardingRule::fromJson(jv(R"({"type": "always", "destination": "6", "enabled": 1})")).value();
    EXPECT_EQ(noId.id, std::nullopt);
    // A rule without an id writes no id key. Its enabled came in as the number 1 but goes out as a
    // boolean, so writing settles on one form.
    EXPECT_EQ(noId.toJson().keys(), (QStringList{u"destination"_s, u"enabled"_s, u"type"_s}));
    EXPECT_TRUE(noId.toJson().value("enabled"_L1).isBool());
    EXPECT_EQ(allForwardingTypes(), (QList<ForwardingType>{ForwardingType::always, ForwardingType::busy,
                                                          ForwardingType::noAnswer, ForwardingType::unavailable}));
}

// Holds members without the outer braces so that more can be appended. It already sets type and
// status, so a test of a bad type or status must build its own object or the key would appear
// twice.
constexpr const char *kExtensionHead = R"("id": 1, "tenant_id": 2, "extension_number": "0003*204", "name": "Ana",
    "type": "ring_group", "status": "on_call")";

// Joins the head and the extra members into one object. With empty extra text the comma is left
// out, since a trailing comma is invalid JSON. A failed decode is recorded with its error, and a
// default extension is returned so that the calling test can go on.
PBXExtension extensionWith(const char *extra)
{
    const std::string json = std::string("{") + kExtensionHead + (extra[0] ? ", " : "") + extra + "}";
    auto e = PBXExtension::fromJson(jv(json.c_str()));
    EXPECT_TRUE(e) << json << (e ? "" : e.error().description().toStdString());
    return e.value_or(PBXExtension{});
}

TEST(PBXExtensionDecoding, EnumsAndVoipnowIdAreStrict)
{
    const PBXExtension e = extensionWith(R"("voipnow_id": "77")");
    EXPECT_EQ(e.type, ExtensionType::ringGroup);
    EXPECT_EQ(e.status, ExtensionStatus::onCall);
    EXPECT_EQ(e.voipnowId, u"77"_s);

    // Each bad member is paired with a valid value for the other one, a good status for a bad type
    // and the reverse, so the refusal can come from the bad member alone.
    for (const char *bad : {R"("type": "RING_GROUP")", R"("type": "ringGroup")", R"("status": "onCall")",
                            R"("status": 1)"}) {
        const std::string json = std::string(R"({"id": 1, "tenant_id": 2, "extension_number": "204", "name": "A", )")
                                 + (std::string(bad).starts_with("\"type\"") ? R"("status": "busy", )"
                                                                             : R"("type": "user", )")
                                 + bad + "}";
        EXPECT_FALSE(PBXExtension::fromJson(jv(json.c_str()))) << json;
    }
    // The same id passes above as the text "77"; as a number it fails the whole extension.
    const std::string numericId = std::string("{") + kExtensionHead + R"(, "voipnow_id": 77})";
    EXPECT_FALSE(PBXExtension::fromJson(jv(numericId.c_str())));
}

TEST(PBXExtensionDecoding, ForwardingRulesAbsentEmptyOrFilteredOneByOne)
{
    // A missing key, null and an object all read as no list, while an empty array reads as an
    // empty list. The two results must stay distinct because they are written differently below.
    EXPECT_EQ(extensionWith("").forwardingRules, std::nullopt);
    EXPECT_EQ(extensionWith(R"("forwarding_rules": null)").forwardingRules, std::nullopt);
    EXPECT_EQ(extensionWith(R"("forwarding_rules": {"type": "busy"})").forwardingRules, std::nullopt);
    EXPECT_EQ(extensionWith(R"("forwarding_rules": [])").forwardingRules, QList<ForwardingRule>{});

    // Of ten entries only ids 1 and 6 survive: 2 has an unknown type, 3 a textual enabled, 4 no
    // type, 5 a numeric type, and the other four are not objects. The order of the survivors is
    // kept.
    const PBXExtension e = extensionWith(R"("forwarding_rules": [
        {"id": 1, "type": "always", "destination": "600", "enabled": true},
        7,
        {"id": 2, "type": "sometimes", "destination": "601", "enabled": true},
        {"id": 3, "type": "busy", "destination": "602", "enabled": "1"},
        {"id": 4, "destination": "603", "enabled": true},
        {"id": 5, "type": 4, "destination": "604", "enabled": true},
        null, "x", [],
        {"id": 6, "type": "no_answer", "destination": "605", "enabled": 0, "timeout": 20}])");
    // Both checks are fatal because the lines after them dereference the optional and index the
    // list at 0 and 1.
    ASSERT_TRUE(e.forwardingRules);
    ASSERT_EQ(e.forwardingRules->size(), 2);
    EXPECT_EQ(e.forwardingRules->at(0).id, 1);
    EXPECT_EQ(e.forwardingRules->at(1).id, 6);
    EXPECT_FALSE(e.forwardingRules->at(1).enabled);
    EXPECT_EQ(e.forwardingRules->at(1).timeout, 20);

    const QJsonObject o = e.toJson();
    EXPECT_EQ(o.value("forwarding_rules"_L1).toArray().size(), 2);
    // Dropped entries never reach the record, so writing gives two rules and reading them back
    // loses nothing more.
    EXPECT_EQ(PBXExtension::fromJson(o).value(), e);
    EXPECT_TRUE(extensionWith(R"("forwarding_rules": [])").toJson().value("forwarding_rules"_L1).isArray());
    EXPECT_FALSE(extensionWith("").toJson().contains("forwarding_rules"_L1));
}

} // namespace

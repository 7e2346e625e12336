// The panel's pure rules: display helpers, number matching, the merge and the
// live-call tracker, and the layout record and store.
#include "support/ConsoleBasics.h"

#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/OperatorTestAccess.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

namespace {

// An empty `name` falls back to the number, so `ext("201")` is a line named "201", which the
// display helpers treat as unnamed. `name` is dereferenced to tell the two cases apart, so it must
// never be a null pointer.
OperatorExtensionDTO ext(const char *number, const char *name = "", QList<LiveCall> calls = {})
{
    OperatorExtensionDTO e;
    e.number = QString::fromUtf8(number);
    e.name = *name ? QString::fromUtf8(name) : e.number;
    e.presence = PresenceState::available;
    e.calls = std::move(calls);
    return e;
}

// `peerName` is optional so that a call with no peer name stays distinct from one whose name is
// empty. Direction and start time keep the defaults of `LiveCall`; tests that depend on them set
// them afterwards.
LiveCall call(const char *id, const char *peer, LiveCallState state = LiveCallState::talking,
              std::optional<const char *> peerName = std::nullopt)
{
    LiveCall c;
    c.id = QString::fromLatin1(id);
    c.peerNumber = QString::fromUtf8(peer);
    c.state = state;
    if (peerName)
        c.peerName = QString::fromUtf8(*peerName);
    return c;
}

// A service whose keychain names this computer's line by its SIP user.
struct LinkedService {
    LinkedService(const char *settingsName, const char *sipUser)
        : keychain(store, QDir::tempPath() + QLatin1Char('/') + QString::fromLatin1(settingsName))
    {
        // An `ASSERT_*` macro returns from the enclosing function and does not compile in a
        // constructor, so a failed write is reported here without stopping the test.
        EXPECT_TRUE(keychain.set(QString::fromLatin1(sipUser), Key::sipUsername).has_value());
    }
    // There is no API client among the collaborators: snapshots reach the service through
    // `OperatorServiceTestAccess::apply`, not through a poll.
    OperatorService::Collaborators collaborators()
    {
        OperatorService::Collaborators c;
        c.log = &basics.log;
        c.events = &basics.events;
        c.keychain = &keychain;
        c.clock = &basics.clock;
        return c;
    }

    // Member order matters. `collaborators()` runs while `service` is being initialised and hands
    // out the addresses of `basics` and `keychain`, so `service` must stay last. Destruction then
    // runs in reverse, and the service goes before the objects it points to.
    MemorySecretStore store;
    KeychainManager keychain;
    ConsoleBasics basics;
    OperatorService service{collaborators()};
};

} // namespace

TEST(OperatorRules, DisplayHelpers)
{
    // Only the last four digits survive, so 12345 becomes 2345. A star at the end does not produce
    // an empty result: "3*201*" still gives 201, and a lone "*" comes back as it is.
    for (const auto &[in, out] : {std::pair{"", ""}, std::pair{"*", "*"}, std::pair{"201", "201"},
                                  std::pair{"12345", "2345"}, std::pair{"3*201*", "201"}})
        EXPECT_EQ(shortExtension(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // A leading "Ext." or "Extensión" followed by a number is a label, not a name. The word "ext"
    // alone does count as a name, and so does "ext 12a", because a letter follows the digits.
    for (const auto &[text, name] : {std::pair{"  ", false}, std::pair{"201", false}, std::pair{"Ext. 201", false},
                                     std::pair{"Extensión 12", false}, std::pair{"+34 (91) 555-12", false},
                                     std::pair{"ext", true}, std::pair{"ext 12a", true}, std::pair{"Lucía", true},
                                     // Numerals of any kind are no name.
                                     std::pair{"٢٠١", false}, std::pair{"Ext. ٢٠١", false},
                                     std::pair{"Ⅻ ½", false}, std::pair{"ext ２０１", false}})
        EXPECT_EQ(looksLikeName(QString::fromUtf8(text)), name) << text;
    EXPECT_EQ(ext("201", "٢٠١").displayName(), QStringLiteral("Ext. 201"));

    // The name "201" is only the number without its "3*" prefix, so all three texts use their
    // fallbacks: the label, the missing name and the missing department.
    OperatorExtensionDTO e = ext("3*201", "201");
    EXPECT_EQ(e.displayName(), QStringLiteral("Ext. 201"));
    EXPECT_EQ(e.subtitle(), QStringLiteral("Sin nombre asignado"));
    EXPECT_EQ(e.sectionTitle(), QStringLiteral("Sin departamento"));
    // The server's short number replaces the 201 taken from "3*201", and the blanks around it and
    // around the department are trimmed before either is shown.
    e.serverShortNumber = QStringLiteral(" 21 ");
    e.name = QStringLiteral("Ana");
    e.department = QStringLiteral(" Ventas\n");
    EXPECT_EQ(e.displayLabel(), QStringLiteral("Ana \u00B7 21"));
    EXPECT_EQ(e.subtitle(), QStringLiteral("Ext. 21 \u00B7 Ventas"));
    // Do-not-disturb covers the ringing state in `effectivePresence()`, while `isRinging()` still
    // reports it. No calls are set yet, so the ringing comes from `presence` alone.
    e.dnd = true;
    e.presence = PresenceState::ringing;
    EXPECT_EQ(e.effectivePresence(), PresenceState::dnd);
    EXPECT_TRUE(e.isRinging());
    // The ringing call sits between two held ones, so picking the first or the last entry would
    // fail: the choice goes by state, not by position.
    e.calls = {call("a", "1", LiveCallState::held), call("b", "2", LiveCallState::ringing),
               call("c", "3", LiveCallState::held)};
    EXPECT_EQ(e.primaryCall()->id, QStringLiteral("b"));
    // A peer name made up of digits and dialling signs tells the operator nothing, so it counts as
    // no name. One word with letters is enough to make "Ana 2" a name.
    EXPECT_TRUE(call("x", "600", LiveCallState::talking, "+34 600-1").lacksPeerName());
    EXPECT_FALSE(call("x", "600", LiveCallState::talking, "Ana 2").lacksPeerName());
    EXPECT_TRUE(call("x", "600", LiveCallState::talking, "½").lacksPeerName());
    EXPECT_TRUE(call("x", "600", LiveCallState::talking, "+٣٤ ٦٠٠-١").lacksPeerName());
    EXPECT_TRUE(call("x", "600", LiveCallState::talking, "Ⅻ").lacksPeerName());

    QueueStatus q;
    // An explicit `false` wins over the figures, even with 5 callers waiting. Once the flag is
    // unset the figures decide: zeros are not statistics, but a single answered call is.
    q.statsAvailable = false;
    q.waiting = 5;
    EXPECT_FALSE(q.hasStats());
    q.statsAvailable.reset();
    q.waiting = 0;
    q.slaPercent = 0;
    EXPECT_FALSE(q.hasStats());
    q.answeredToday = 1;
    EXPECT_TRUE(q.hasStats());
}

TEST(OperatorRules, NumbersMatchExactlyOrAsInternationalAndNational)
{
    // These numbers are chosen so that comparing endings would give wrong hits: 201 ends 4201, 21
    // ends 121, and 12345678 ends the long number. Only the full nine-digit national form, or the
    // form with "+" or "00", may reach the international entry.
    const QList<OperatorExtensionDTO> list{ext("4201"), ext("121"), ext("3*305"), ext("+34 912 345 678")};
    const struct {
        const char *number;
        std::optional<const char *> found;
    } cases[] = {
        {"201", std::nullopt},           // not the own line just because 4201 ends in it
        {"21", std::nullopt},            // nor 121
        {"4201", "4201"},
        {"305", "3*305"},                // the tenant prefix is no part of the line
        {"3*305", "3*305"},
        {"912345678", "+34 912 345 678"}, // national form of the international number
        {"0034912345678", "+34 912 345 678"},
        {"12345678", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto found = OperatorService::findExtension(QString::fromLatin1(c.number), list);
        EXPECT_EQ(found ? std::optional<QString>(found->number) : std::nullopt,
                  c.found ? std::optional<QString>(QString::fromLatin1(*c.found)) : std::nullopt)
            << c.number;
    }

    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/operator-rules.conf")};
    EXPECT_EQ(OperatorService::ownExtensionNumber(keychain), QString());
    // With no SIP user stored, the short extension is the source of the own number, and its
    // leading zero is kept.
    ASSERT_TRUE(keychain.set(QStringLiteral("0101"), Key::sipExtensionShort).has_value());
    EXPECT_EQ(OperatorService::ownExtensionNumber(keychain), QStringLiteral("0101"));
    // Every digit of the SIP user, "00" and a tenant prefix included; the
    // service below is linked as the last one, "3*201".
    for (const auto &[user, own] :
         {std::pair{"op201", "201"}, std::pair{"0034 600", "0034600"}, std::pair{"3*201", "3201"}}) {
        // The short extension "0101" is still stored here, so these cases also show that the SIP
        // user takes precedence over it. Letters, spaces and stars are dropped and the digits
        // joined, which turns "3*201" into 3201.
        ASSERT_TRUE(keychain.set(QString::fromLatin1(user), Key::sipUsername).has_value());
        EXPECT_EQ(OperatorService::ownExtensionNumber(keychain), QString::fromLatin1(own));
    }

    ConsoleBasics basics;
    OperatorService::Collaborators c;
    c.log = &basics.log;
    c.events = &basics.events;
    c.keychain = &keychain;
    c.clock = &basics.clock;
    OperatorService service(c);
    // No snapshot has been applied yet, so this asks about the own line while the list is still
    // empty.
    EXPECT_FALSE(service.isOwnExtension(QStringLiteral("4201")));
    OperatorPanelSnapshot snap;
    // The own number is 3201 here. It must find "3*201" by its joined digits and must not settle
    // for 4201, which shares only the last three.
    snap.extensions = {ext("4201"), ext("3*201")};
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_TRUE(service.isOwnExtension(QStringLiteral("3*201")));
    EXPECT_FALSE(service.isOwnExtension(QStringLiteral("4201")));
    // `extension()` does not drop leading zeros to find a line, unlike `resolveExtension()`, which
    // takes typed text such as "00205" to 7*205.
    EXPECT_EQ(service.extension(QStringLiteral("0201")), std::nullopt);
    // The own line is counted among the user extensions; it is not filtered out.
    EXPECT_EQ(service.userExtensions().size(), 2);
}

// The own line is looked up once per published list: a new list or a new
// link's number is never answered from the last lookup.
TEST(OperatorRules, OwnExtensionFollowsTheListAndTheLinkedNumber)
{
    LinkedService linked("operator-own.conf", "op201");
    OperatorService &service = linked.service;
    EXPECT_EQ(service.ownExtension(), std::nullopt);

    // Asks the service afresh on each use, so every check below goes through whatever the service
    // remembers from the lookup before it.
    const auto own = [&] {
        const auto found = service.ownExtension();
        return found ? found->number : QStringLiteral("none");
    };
    OperatorPanelSnapshot snap;
    snap.extensions = {ext("4201"), ext("3*201"), ext("202")};
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_EQ(own(), QStringLiteral("3*201"));
    // The own line leaves the list while the linked number stays the same. A remembered 3*201
    // would now name a line that is no longer published.
    snap.extensions = {ext("4201"), ext("202")};
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_EQ(own(), QStringLiteral("none"));
    EXPECT_FALSE(service.isOwnExtension(QStringLiteral("3*201")));
    // No snapshot follows this change. The answer has to move to 202 because of the keychain value
    // alone, within the list already applied.
    ASSERT_TRUE(linked.keychain.set(QStringLiteral("op202"), Key::sipUsername).has_value());
    EXPECT_EQ(own(), QStringLiteral("202"));
    EXPECT_TRUE(service.isOwnExtension(QStringLiteral("202")));
}

TEST(OperatorRules, ResolveTypedText)
{
    // "0101" and "101" come to the same short number once leading zeros are dropped, so neither
    // may own that key. Typing 101 still resolves, through the full number, while "*8*0101" has
    // only the ambiguous short form to go by and finds nothing.
    QList<OperatorExtensionDTO> list{ext("0101"), ext("101"), ext("123456"), ext("7*205")};
    list[0].serverShortNumber = QStringLiteral("0101");
    const auto index = OperatorService::buildNumberIndex(list);
    EXPECT_FALSE(index.byShort.contains(QStringLiteral("101"))) << "shared by two extensions";
    const struct {
        const char *text;
        std::optional<const char *> number;
    } cases[] = {
        {"101", "101"}, {"  *8*0101 ", std::nullopt}, {"123456", "123456"}, {"1234567", std::nullopt},
        {"205", "7*205"}, {"00205", "7*205"}, {"101a", std::nullopt}, {"*", std::nullopt}, {"", std::nullopt},
        {"1 01", std::nullopt},
    };
    // Blanks inside the text or a letter after the digits reject the input as a whole: "1 01" and
    // "101a" are not reduced to 101. Nor is 1234567 cut down to the listed 123456.
    for (const auto &c : cases) {
        const auto found = OperatorService::resolveExtension(QString::fromLatin1(c.text), index);
        EXPECT_EQ(found ? std::optional<QString>(found->number) : std::nullopt,
                  c.number ? std::optional<QString>(QString::fromLatin1(*c.number)) : std::nullopt)
            << c.text;
    }
}

// Each poll's index starts from the last one: its keys carry over only while
// the lines keep their numbers, short numbers and places.
TEST(OperatorRules, AnIndexKeepsTheLastKeysOnlyForTheSameLines)
{
    const QList<OperatorExtensionDTO> first{ext("101", "Ana"), ext("7*205", "Luis")};
    const auto last = OperatorService::buildNumberIndex(first);
    // Compares names rather than numbers, because a name shows which entry of which list was
    // reached. It exposes both a wrong place and an entry left over from the earlier list.
    const auto nameFor = [](const char *text, const OperatorService::NumberIndex &index) {
        const auto found = OperatorService::resolveExtension(QString::fromLatin1(text), index);
        return found ? found->name.toStdString() : std::string("-");
    };

    QList<OperatorExtensionDTO> renamed = first;
    renamed[0].name = QStringLiteral("Ana M.");
    // Only the server's short number differs from `first`. Keys carried over on the strength of
    // equal numbers alone would not know 55.
    QList<OperatorExtensionDTO> serverShort = first;
    serverShort[1].serverShortNumber = QStringLiteral("55");
    const struct {
        const char *what;
        QList<OperatorExtensionDTO> list;
        const char *text;
        const char *name;
    } cases[] = {
        {"same lines, new state", renamed, "101", "Ana M."},
        {"places swapped", {first[1], first[0]}, "101", "Ana"},
        {"places swapped", {first[1], first[0]}, "205", "Luis"},
        {"renumbered", {ext("102", "Ana"), first[1]}, "101", "-"},
        {"renumbered", {ext("102", "Ana"), first[1]}, "102", "Ana"},
        {"short number from the server", serverShort, "55", "Luis"},
        {"one line more", {first[0], first[1], ext("103", "Eva")}, "103", "Eva"},
    };
    for (const auto &c : cases) {
        // Both directions matter for a renumbered line: 102 must be found, and 101, which is still
        // a key in `last`, must find nothing. After the swap, a key that kept its old place would
        // answer 101 with Luis.
        const auto index = OperatorService::buildNumberIndex(c.list, &last);
        EXPECT_EQ(nameFor(c.text, index), c.name) << c.what << ": " << c.text;
    }
}

TEST(OperatorRules, PeersAreLabelledAndLampsAndTheOwnCallMerge)
{
    // Three kinds of peer: 201 is another listed extension and gets its label, 200 is the line the
    // call is on, and 777 is not in the list, so the name it came with stays.
    const QList<OperatorExtensionDTO> raw{
        ext("200", "200", {call("a", "201"), call("b", "200"), call("c", "777", LiveCallState::talking, "Bob")}),
        ext("201", "Ana")};
    const auto labelled = OperatorService::labelPeerCalls(raw);
    EXPECT_EQ(labelled[0].calls[0].peerName, QStringLiteral("Ana \u00B7 201"));
    EXPECT_EQ(labelled[0].calls[1].peerName, std::nullopt) << "its own extension";
    EXPECT_EQ(labelled[0].calls[2].peerName, QStringLiteral("Bob"));

    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    QList<OperatorExtensionDTO> lamps{ext("1"), ext("2"), ext("3"), ext("4")};
    lamps[2].presence = PresenceState::offline;
    lamps[3].presence = PresenceState::held;
    const QMap<QString, BLFState> blf{{QStringLiteral("1"), BLFState::busy}, {QStringLiteral("2"), BLFState::busy},
                                      {QStringLiteral("3"), BLFState::busy}, {QStringLiteral("4"), BLFState::busy}};
    const QHash<QString, QDateTime> changed{{QStringLiteral("1"), now.addSecs(-30)},
                                            {QStringLiteral("2"), now.addSecs(-121)},
                                            {QStringLiteral("3"), now},
                                            {QStringLiteral("4"), now}};
    const auto merged = OperatorService::mergeExtensions(lamps, blf, changed, std::nullopt, QString(), now);
    EXPECT_EQ(merged[0].presence, PresenceState::talking);
    EXPECT_EQ(merged[1].presence, PresenceState::available) << "stale lamp";
    EXPECT_EQ(merged[2].presence, PresenceState::offline);
    EXPECT_EQ(merged[3].presence, PresenceState::held);

    // The operator answered here while the PBX still shows both legs ringing.
    QList<OperatorExtensionDTO> legs{ext("100", "Op", {call("x", "201", LiveCallState::ringing)}),
                                     ext("201", "Ana", {call("y", "100", LiveCallState::ringing)})};
    legs[0].presence = legs[1].presence = PresenceState::ringing;
    ActiveCall own = ActiveCall::incoming(QStringLiteral("201"));
    own.state = ActiveCallState::active;
    own.startTime = now;
    const auto answered = OperatorService::applyOwnSipCall(legs, own, QStringLiteral("100"));
    for (const auto &e : answered) {
        EXPECT_EQ(e.calls[0].state, LiveCallState::talking) << e.number.toStdString();
        EXPECT_EQ(e.presence, PresenceState::talking);
    }
    // The state is still active, so the start time is what marks the call as answered. Without it
    // the list comes back unchanged.
    own.startTime.reset();
    EXPECT_EQ(OperatorService::applyOwnSipCall(legs, own, QStringLiteral("100")), legs) << "not answered yet";
}

TEST(OperatorRules, LiveCallsAreTrackedAcrossPollsAndOrdered)
{
    ManualClock clock;
    ConsoleBasics basics;
    OperatorService::Collaborators c;
    c.log = &basics.log;
    c.events = &basics.events;
    // The service gets this test's own clock instead of the one in `basics`, so only the `advance`
    // calls below decide how old a call is.
    c.clock = &clock;
    OperatorService service(c);
    const QDateTime t0 = clock.now();
    LiveCall inbound = call("k", "600", LiveCallState::talking);
    inbound.direction = CallDirection::inbound;
    inbound.startedAt = t0.addSecs(-60);
    // The same id "k" appears on two extensions and becomes one tracked call, so four calls give
    // three entries. This later sighting supplies the extension, 101, but its outbound direction
    // and absent start time must not overwrite what the first one told.
    LiveCall late = call("k", "600", LiveCallState::talking);
    late.direction = CallDirection::outbound;
    // The ids run opposite to the variable names, so the list arrives as r2, r1. The expected r1,
    // r2 can then come only from sorting, not from arrival order.
    LiveCall r1 = call("r2", "1", LiveCallState::ringing);
    LiveCall r2 = call("r1", "1", LiveCallState::ringing);
    OperatorPanelSnapshot snap;
    snap.extensions = {ext("100", "A", {inbound}), ext("101", "B", {late, r1, r2})};
    QSignalSpy published(&service, &OperatorService::liveCallsChanged);
    OperatorServiceTestAccess::apply(service, snap);
    ASSERT_EQ(service.liveCalls().size(), 3);
    EXPECT_EQ(service.liveCalls()[0].call.id, QStringLiteral("r1")) << "ringing first, then by id";
    EXPECT_EQ(service.liveCalls()[1].call.id, QStringLiteral("r2"));
    const auto &k = service.liveCalls()[2];
    EXPECT_EQ(k.extNumber, QStringLiteral("101"));
    EXPECT_EQ(k.call.direction, CallDirection::inbound) << "once inbound, inbound";
    EXPECT_EQ(k.call.startedAt, t0.addSecs(-60)) << "the first known start wins";
    EXPECT_EQ(published.count(), 1);

    // Same snapshot again: only lastSeen moves, nothing is published.
    clock.advance(std::chrono::seconds(5));
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_EQ(published.count(), 1);

    // Missing calls stay for the grace time, measured from when last seen.
    OperatorPanelSnapshot empty;
    empty.extensions = {ext("100"), ext("101")};
    // The calls were last seen at 5 seconds, so this poll falls 7999 ms later and keeps them. One
    // more millisecond makes 8000 and drops them. Counting from the first sighting would already
    // have dropped them here, at 12.999 seconds, and a poll without the calls must not renew their
    // time.
    clock.advance(std::chrono::milliseconds(7999));
    OperatorServiceTestAccess::apply(service, empty);
    EXPECT_EQ(service.liveCalls().size(), 3);
    clock.advance(std::chrono::milliseconds(1));
    OperatorServiceTestAccess::apply(service, empty);
    EXPECT_TRUE(service.liveCalls().isEmpty());
}

TEST(OperatorRules, LayoutReadsEachKeyOnItsOwn)
{
    const auto read = [](const char *json) { return OperatorLayout::fromBytes(QByteArray(json)); };
    // An empty object is a valid layout with every setting at its default, whereas text that is
    // not JSON, or JSON that is not an object, gives no layout at all.
    ASSERT_TRUE(read("{}").has_value());
    EXPECT_EQ(*read("{}"), OperatorLayout{});
    EXPECT_FALSE(read("[]").has_value());
    EXPECT_FALSE(read("not json").has_value());
    // Each unusable value costs only its own key. The unknown modes and the number given for
    // "alerts" fall back to defaults, while "sortMode", "hidden" and "notes" beside them are still
    // read. A list counts as one value: the 2 in "favorites" discards the "1" as well.
    const auto l = read(R"({"groupMode":"nope","sortMode":"name","favorites":["1",2],"hidden":["3"],)"
                        R"("experience":"tv","alerts":5,"groupOffline":false,"notes":{"1":"n"}})").value();
    EXPECT_EQ(l.groupMode, GroupMode::department);
    EXPECT_EQ(l.sortMode, SortMode::name);
    EXPECT_TRUE(l.favorites.isEmpty());
    EXPECT_EQ(l.hidden, QSet<QString>{QStringLiteral("3")});
    EXPECT_EQ(l.experience, std::nullopt);
    EXPECT_EQ(l.alerts, OperatorAlertSettings{});
    EXPECT_FALSE(l.groupOffline);
    EXPECT_EQ(l.notes.value(QStringLiteral("1")), QStringLiteral("n"));
    // The same rule holds inside "alerts": a target given as a string does not cost the valid 20
    // next to it.
    EXPECT_EQ(read(R"({"alerts":{"ringWarnSeconds":20,"slaTargetPercent":"90"}})")->alerts.ringWarnSeconds, 20);

    OperatorLayout full = l;
    full.experience = ConsoleExperience::switchboard;
    full.favoriteOrder = {QStringLiteral("9"), QStringLiteral("8")};
    // Opening the offline section is recorded as an entry in `expandedSections`, not just by its
    // absence from `collapsedSections`, so the choice has to survive the round trip too.
    full.setSectionCollapsed(OperatorLayout::offlineSection, false);
    full.setSectionCollapsed(QStringLiteral("Ventas"), true);
    EXPECT_TRUE(full.expandedSections.contains(OperatorLayout::offlineSection));
    EXPECT_FALSE(full.collapsedSections.contains(OperatorLayout::offlineSection));
    // Covers what JSON text has to escape or encode with care: quotes, a backslash, line breaks,
    // tabs, a control character, an accented letter and an emoji that takes two UTF-16 units.
    full.notes.insert(QStringLiteral("7"), QStringLiteral(u"Llama \"antes\"\n\tC:\\ \u00f1 \U0001F600 \x01"));
    full.customGroups.insert(QStringLiteral("7"), QStringLiteral(u"Recepci\u00f3n"));
    EXPECT_EQ(OperatorLayout::fromJson(full.toJson()).value(), full);
    EXPECT_EQ(OperatorLayout::fromBytes(full.toBytes()).value(), full) << full.toBytes().toStdString();
    // `toBytes()` and `toJson()` must describe the same object. Comparing parsed objects leaves
    // key order and spacing out of it.
    EXPECT_EQ(QJsonDocument::fromJson(full.toBytes()).object(), full.toJson());
    // An unset experience is left out of the JSON, so reading the layout back finds no value
    // rather than a chosen one.
    EXPECT_FALSE(OperatorLayout{}.toJson().contains(QStringLiteral("experience")));
}

TEST(OperatorRules, LayoutsBelongToOneTenant)
{
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/operator-layouts.conf")};
    const QString folder = OperatorLayoutStore::storageFolder();
    // In Qt's permission flags the two low hex digits are the group's and everyone else's rights,
    // so the mask 0x0077 must leave nothing. The folder must also exist by now, since opening the
    // file below does not create directories.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "private folder";
    // A tenant-less file from an older version is nobody's layout.
    {
        QFile legacy(folder + QStringLiteral("/operator_layout.json"));
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.write(R"({"favorites":["999"]})");
    }
    // The tenant is stored before the store object is built, so its first layout is already this
    // tenant's. The key is the subdomain in lower case with the punctuation dropped, which makes
    // it usable in a file name.
    ASSERT_TRUE(keychain.set(QStringLiteral("ACME_Norte.2"), Key::tenantSubdomain).has_value());
    OperatorLayoutStore layouts(keychain);
    EXPECT_EQ(layouts.tenantKey(), QStringLiteral("acmenorte2"));
    EXPECT_TRUE(layouts.layout().favorites.isEmpty());

    QSignalSpy changed(&layouts, &OperatorLayoutStore::layoutChanged);
    // 101 is added, 102 is added, then 101 is removed and added again. It returns at the end
    // rather than to its old place, which gives 102, 101.
    for (const char *n : {"101", "102", "101", "101"})
        layouts.toggleFavorite(QString::fromLatin1(n));
    EXPECT_EQ(layouts.layout().favoriteOrder, (QStringList{QStringLiteral("102"), QStringLiteral("101")}));
    const QString file = OperatorLayoutStore::filePath(QStringLiteral("acmenorte2"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFile::permissions(file) & 0x0077, 0) << "no one else may read it";
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::WriteOwner);
    // Nothing was saved explicitly: the toggles alone have written the file, and it already
    // matches the layout in memory.
    EXPECT_EQ(OperatorLayoutStore::load(QStringLiteral("acmenorte2")), layouts.layout());
    // A note of nothing but blanks reads back as no note, and a group name loses the blanks around
    // it, so "  Ventas " and "Ventas" cannot become two groups.
    layouts.setNote(QStringLiteral(" \n "), QStringLiteral("101"));
    EXPECT_EQ(layouts.note(QStringLiteral("101")), QString());
    layouts.setCustomGroup(QStringLiteral("  Ventas "), QStringLiteral("101"));
    EXPECT_EQ(layouts.customGroup(QStringLiteral("101")), QStringLiteral("Ventas"));
    // Without a density chosen in the layout, the number of extensions decides: 60 still get the
    // roomy view, and the 61st switches to the compact one.
    EXPECT_EQ(layouts.effectiveDensity(60), PanelDensity::comfortable);
    EXPECT_EQ(layouts.effectiveDensity(61), PanelDensity::compact);

    // Another tenant starts clean; the first keeps its own.
    ASSERT_TRUE(keychain.set(QStringLiteral("beta"), Key::tenantSubdomain).has_value());
    layouts.reloadForCurrentTenant();
    EXPECT_EQ(layouts.layout(), OperatorLayout{});
    EXPECT_EQ(OperatorLayoutStore::load(QStringLiteral("acmenorte2")).favoriteOrder,
              (QStringList{QStringLiteral("102"), QStringLiteral("101")}));

    // Unlinking deletes every layout; without a tenant nothing is written.
    ASSERT_TRUE(keychain.remove(Key::tenantSubdomain).has_value());
    // The tenant is already gone from the keychain at this point, so the deletion cannot depend on
    // the current tenant to find the files.
    layouts.resetAllLayouts();
    EXPECT_EQ(layouts.tenantKey(), QStringLiteral("default"));
    layouts.toggleHidden(QStringLiteral("5"));
    EXPECT_TRUE(layouts.layout().hidden.contains(QStringLiteral("5")));
    // The pattern matches the tenant files and the tenant-less operator_layout.json alike, so both
    // must be gone. It also shows that the hidden mark just set lives in memory only.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("operator_layout*.json")}), QStringList());
    ASSERT_TRUE(keychain.set(QStringLiteral("gamma"), Key::tenantSubdomain).has_value());
    layouts.reloadForCurrentTenant();
    EXPECT_EQ(layouts.layout(), OperatorLayout{}) << "what was arranged unlinked stays behind";
}

TEST(OperatorRules, LayoutGroupOrderEdits)
{
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/operator-groups.conf")};
    OperatorLayoutStore layouts(keychain);
    OperatorLayout l;
    l.groupArrangement = {QStringLiteral("x"), QStringLiteral("b")};
    l.customGroups = {{QStringLiteral("101"), QStringLiteral("B")}, {QStringLiteral("102"), QStringLiteral("a")},
                      {QStringLiteral("103"), QStringLiteral("C")}};
    l.customOrder = {QStringLiteral("C"), QStringLiteral("Z")};
    layouts.setLayout(l);
    // Groups that no longer exist leave the arrangement, the rest keep their places, and new ones
    // follow in the order given: x goes, b stays first, then a and c are appended.
    layouts.reconcileGroupArrangement({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(layouts.layout().groupArrangement, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    // The moved group lands directly before the second argument, giving c, b, a. With `nullopt`
    // below it goes to the end instead, so c ends at index 2.
    layouts.moveGroup(QStringLiteral("c"), QStringLiteral("b"));
    EXPECT_EQ(layouts.layout().groupArrangement, (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}));
    layouts.moveGroup(QStringLiteral("c"), std::nullopt);
    EXPECT_EQ(layouts.arrangementIndex(QStringLiteral("c")), 2);
    // An unknown group gets the largest index, so sorting by this value puts it after all the
    // arranged ones.
    EXPECT_EQ(layouts.arrangementIndex(QStringLiteral("q")), INT_MAX);
    // C leads because the saved order names it, and Z is left out because no extension is in that
    // group. B comes before a, so the remainder is not in case-blind alphabetical order.
    EXPECT_EQ(layouts.customGroupNames(), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("a")}));
}

TEST(OperatorRules, PollingStartsOnlyWhenAllowed)
{
    bool allowed = false;
    ConsoleBasics basics;
    OperatorService::Collaborators c;
    c.log = &basics.log;
    c.events = &basics.events;
    // Captured by reference, so setting `allowed` later reaches the service without rebuilding it.
    // The permission must therefore be asked at each start, not once at construction.
    c.pollingAllowed = [&allowed] { return allowed; };
    c.clock = &basics.clock;
    OperatorService service(c);
    service.startPolling(5);
    EXPECT_FALSE(service.isPolling());
    EXPECT_EQ(service.pollInterval(), 1.5) << "not even the period changes";
    allowed = true;
    service.startPolling(5);
    EXPECT_TRUE(service.isPolling());
    EXPECT_EQ(service.pollInterval(), 5.0);
    service.stopPolling();
    EXPECT_FALSE(service.isPolling());
}

TEST(OperatorRules, SidebarCountsAlertsAndHidesEmptyTabs)
{
    LinkedService linked("operator-sidebar.conf", "100");
    OperatorService &service = linked.service;
    OperatorLayoutStore layouts(linked.keychain);
    OperatorSidebarModel sidebar(service, &layouts);
    QSignalSpy sounds(&sidebar, &OperatorSidebarModel::queueAlertSoundRequested);
    // No queues are known yet, which is not the same as a tenant without queues. Hiding the tab
    // already here would make it flicker at every start.
    EXPECT_FALSE(sidebar.state().hideQueues) << "nothing loaded yet";

    const auto queue = [](const char *number, qint64 waiting, qint64 longest) {
        QueueStatus q;
        q.number = QString::fromLatin1(number);
        q.waiting = waiting;
        q.longestWaitSeconds = longest;
        return q;
    };
    // Only this call should count: its peer is not a listed extension. The next one comes from
    // 101, which is listed, and the one after it rings on 100, the operator's own line.
    LiveCall outside = call("o", "612345678", LiveCallState::ringing);
    LiveCall internal = call("i", "101", LiveCallState::ringing);
    LiveCall onOwn = call("w", "699999999", LiveCallState::ringing);
    LiveCall inDnd = call("d", "688888888", LiveCallState::talking);
    OperatorPanelSnapshot snap;
    snap.extensions = {ext("100", "Op", {onOwn}), ext("101", "A", {outside}), ext("102", "B", {internal}),
                       ext("103", "C", {inDnd})};
    // Presence says ringing while do-not-disturb is on, so 103 would be counted if the raw
    // presence were used without looking at the flag.
    snap.extensions[3].presence = PresenceState::ringing;
    snap.extensions[3].dnd = true;
    // Queue 900 has a long wait on record but nobody waiting, so it raises no alert. 901 is in
    // alert through its 4 callers alone. The -2 of 902 counts as zero, or the total would be 2
    // instead of 4.
    snap.queues = {queue("900", 0, 500), queue("901", 4, 0), queue("902", -2, 0)};
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_EQ(sidebar.state().ringing, 1) << "only the outside caller on another line, not in do-not-disturb";
    EXPECT_EQ(sidebar.state().queueAlerts, 1);
    EXPECT_EQ(sidebar.state().queueWaiting, 4);
    EXPECT_EQ(sounds.count(), 0) << "the sound is off";

    // Switching the sound on does not sound for queues already in alert; a
    // queue entering alert afterwards does.
    OperatorLayout l = layouts.layout();
    l.alerts.queueAlertSound = true;
    layouts.setLayout(l);
    EXPECT_EQ(sounds.count(), 0);
    // With one caller present, the 500 seconds of queue 900 now count and it enters alert. 901 was
    // in alert before and must not add a second sound.
    snap.queues[0].waiting = 1;
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_EQ(sounds.count(), 1);
    EXPECT_EQ(sidebar.state().queueAlerts, 2);

    // Lowering the wait threshold sounds at once for a queue it now catches;
    // other layout edits never re-evaluate the sound.
    snap.queues.append(queue("903", 1, 30));
    OperatorServiceTestAccess::apply(service, snap);
    EXPECT_EQ(sounds.count(), 1);
    layouts.toggleFavorite(QStringLiteral("101"));
    EXPECT_EQ(sounds.count(), 1);
    l = layouts.layout();
    // At 20 seconds the limit catches queue 903 with its wait of 30. It joins 900 and 901 as the
    // third alert, and only this newcomer sounds.
    l.alerts.queueAlertWaitSeconds = 20;
    layouts.setLayout(l);
    EXPECT_EQ(sounds.count(), 2);
    EXPECT_EQ(sidebar.state().queueAlerts, 3);
}

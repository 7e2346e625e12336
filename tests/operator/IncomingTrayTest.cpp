// The incoming tray and the console's display records: who counts as an
// outside caller, the tray's order, and the texts the views speak and show.
#include "support/ConsoleBasics.h"

#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorLayout.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/ParkedCall.h"
#include "operator/TrayItem.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// 09:00 UTC, which some call ids spell out: ring-0905 starts at t0 + 300 s, talk-0855 at t0 - 300
// s.
const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Presence and calls are set apart and neither is derived from the other, so a row can pair an
// available line with a ringing call.
OperatorExtensionDTO ext(const char *number, PresenceState presence = PresenceState::available,
                         QList<LiveCall> calls = {}, bool dnd = false)
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QStringLiteral("Ext ") + e.number;
    e.presence = presence;
    e.calls = std::move(calls);
    e.dnd = dnd;
    return e;
}

LiveCall call(const char *id, const char *peer, LiveCallState state, std::optional<QDateTime> started,
              CallDirection direction = CallDirection::inbound, std::optional<QString> viaQueue = std::nullopt)
{
    // The peer is read as UTF-8 because one caller is written in Arabic-Indic digits; Latin-1
    // would turn each of their bytes into a character of its own.
    return LiveCall{QString::fromLatin1(id), QString::fromUtf8(peer), std::nullopt, direction, state, started,
                    viaQueue};
}

// Members are destroyed in reverse order, so service has to stay declared after the keychain and
// m_basics it is given pointers to, and keychain after the store it refers to.
struct TrayWorld {
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/incoming-tray.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> service;

    explicit TrayWorld(const OperatorPanelSnapshot &snap)
    {
        // Makes 201 the operator's own line before the service exists; the first test relies on it
        // to keep the call ringing at 201 out of the tray.
        EXPECT_TRUE(keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators c;
        c.log = &m_basics.log;
        c.events = &m_basics.events;
        c.keychain = &keychain;
        c.clock = &m_basics.clock;
        service = std::make_unique<OperatorService>(c);
        OperatorServiceTestAccess::apply(*service, snap);
    }
    QStringList ids() const
    {
        QStringList out;
        for (const TrayItem &i : TrayItem::list(*service))
            out.append(i.id());
        return out;
    }
};

} // namespace

TEST(IncomingTray, OutsideCallersOnOtherLinesOnly)
{
    // Pairs on either side of the rule: 712345678 has nine digits and is outside, 71234567 has
    // eight and isn't; of the three-digit numbers 900, 611 and 812 are outside, 555 and 201
    // aren't.
    const struct {
        const char *number;
        bool external;
    } numbers[] = {{"612345678", true}, {"900", true}, {"611", true}, {"812", true}, {"712345678", true},
                   {"71234567", false}, {"555", false}, {"201", false}, {"Cliente", false}, {"", false},
                   {"+34 600 111 222", true},
                   // Digits of other scripts are digits: nine of them make an
                   // outside number, though "٦" is not the "6" of a mobile.
                   {"٦٠٠١٢٣٤٥٦", true}, {"+٣٤ ٦٠٠ ١٢٣ ٤٥٦", true}, {"６００１２３４５６", true}, {"٦١١", false},
                   {"½½½½½½½½½", true}};
    for (const auto &c : numbers)
        EXPECT_EQ(TrayItem::isExternalNumber(QString::fromUtf8(c.number)), c.external) << c.number;

    OperatorPanelSnapshot snap;
    QueueStatus support;
    support.number = QStringLiteral("8001");
    support.name = QStringLiteral("Soporte");
    snap.queues = {support};
    // Four calls here must stay out, each for its own reason: from-ext comes from an extension,
    // out is outbound, own rings at the operator's line, and line-900 has a peer that looks
    // external but is listed as a line below.
    snap.extensions = {
        ext("105", PresenceState::ringing,
            {call("from-ext", "201", LiveCallState::ringing, t0), call("out", "612000001", LiveCallState::talking, t0,
                                                                      CallDirection::outbound),
             call("mobile", "612000002", LiveCallState::ringing, t0, CallDirection::inbound, QStringLiteral("8001")),
             call("via-9", "912000003", LiveCallState::held, t0, CallDirection::inbound, QStringLiteral("9002"))}),
        ext("201", PresenceState::ringing, {call("own", "612000004", LiveCallState::ringing, t0)}),
        // A caller number that is one of the tenant's lines (a queue numbered 900).
        ext("106", PresenceState::ringing, {call("line-900", "900", LiveCallState::ringing, t0)}),
        ext("900"),
        // A caller written in Arabic-Indic digits, a little later.
        ext("107", PresenceState::ringing, {call("arabic", "٦٠٠١٢٣٤٥٦", LiveCallState::ringing, t0.addSecs(5))}),
    };
    // Index 3 is ext("900"); a line added above it in the list shifts the index and turns another
    // line into the queue.
    snap.extensions[3].type = ExtensionType::queue;
    TrayWorld world(snap);
    const QList<TrayItem> tray = TrayItem::list(*world.service);
    ASSERT_EQ(world.ids(), (QStringList{QStringLiteral("mobile"), QStringLiteral("via-9"), QStringLiteral("arabic")}));
    EXPECT_EQ(tray.at(0).queueName, QStringLiteral("Soporte"));
    // Queue 9002 is not among snap.queues, so its number stands in for the name; 8001 is listed
    // and gives "Soporte".
    EXPECT_EQ(tray.at(1).queueName, QStringLiteral("Cola 9002"));
    EXPECT_EQ(tray.at(0).ext.number, QStringLiteral("105"));
}

TEST(IncomingTray, RingingFirstThenHeldThenOldest)
{
    OperatorPanelSnapshot snap;
    // Listed out of order on purpose of the sort: the two ringing calls lead, and the one without
    // a start goes after the one that has it. The held call follows, then the talking ones by age,
    // 08:50 (dnd-talk) before 08:55.
    snap.extensions = {
        ext("101", PresenceState::held, {call("held-0900", "611000001", LiveCallState::held, t0)}),
        ext("102", PresenceState::talking, {call("ring-0905", "611000002", LiveCallState::ringing, t0.addSecs(300))}),
        ext("103", PresenceState::talking, {call("talk-0855", "611000003", LiveCallState::talking, t0.addSecs(-300))}),
        ext("104", PresenceState::talking, {call("ring-nostart", "611000004", LiveCallState::ringing, std::nullopt)}),
        // Do-not-disturb with a ringing presence rings only through its call.
        ext("105", PresenceState::ringing, {call("dnd-talk", "611000005", LiveCallState::talking, t0.addSecs(-600))}, true),
    };
    TrayWorld world(snap);
    EXPECT_EQ(world.ids(), (QStringList{QStringLiteral("ring-0905"), QStringLiteral("ring-nostart"),
                                        QStringLiteral("held-0900"), QStringLiteral("dnd-talk"),
                                        QStringLiteral("talk-0855")}));

    // A line the panel stopped listing enters as an offline placeholder.
    TrayItem gone;
    gone.ext.presence = PresenceState::offline;
    gone.call = call("x", "611", LiveCallState::talking, t0);
    // An offline presence adds no ringing of its own, so the answer turns with the call's state
    // alone.
    EXPECT_FALSE(gone.isRinging());
    gone.call.state = LiveCallState::ringing;
    EXPECT_TRUE(gone.isRinging());
}

TEST(ConsoleSettings, FiltersLabelsDurationsAndParkedUrgency)
{
    EXPECT_EQ(presenceFilterFromRawValue(QStringLiteral("favorites")), PresenceFilter::favorites);
    EXPECT_EQ(presenceFilterFromRawValue(QStringLiteral("Favoritos")), std::nullopt);
    EXPECT_EQ(presenceFilterFromRawValue(QStringLiteral("busy")), std::nullopt);

    // Filters over one extension each.
    OperatorLayout layout;
    layout.favorites = {QStringLiteral("104")};
    const auto ringingCall = call("r", "600", LiveCallState::ringing, t0);
    // Each row names the filters that must match besides `all`. They show which state wins: a
    // ringing call over an available presence (102), talking over do-not-disturb (105), and
    // do-not-disturb over available (104) and offline (107). Held counts as talking (103).
    const struct {
        OperatorExtensionDTO e;
        std::vector<PresenceFilter> shownBy;
    } filters[] = {
        {ext("101"), {PresenceFilter::available}},
        {ext("102", PresenceState::available, {ringingCall}), {PresenceFilter::ringing}},
        {ext("103", PresenceState::held), {PresenceFilter::talking}},
        {ext("104", PresenceState::available, {}, true), {PresenceFilter::dnd, PresenceFilter::favorites}},
        {ext("105", PresenceState::talking, {}, true), {PresenceFilter::talking}},
        {ext("106", PresenceState::offline), {PresenceFilter::offline}},
        {ext("107", PresenceState::offline, {}, true), {PresenceFilter::dnd}},
    };
    for (const auto &c : filters) {
        for (PresenceFilter f : allPresenceFilters) {
            // Runs over the filters a row doesn't name as well, so a line that shows up under one
            // filter too many fails too.
            const bool expected = f == PresenceFilter::all
                || std::find(c.shownBy.begin(), c.shownBy.end(), f) != c.shownBy.end();
            EXPECT_EQ(presenceFilterMatches(f, c.e, layout), expected) << c.e.number.toStdString() << " "
                                                                       << rawValue(f).toStdString();
        }
    }

    OperatorExtensionDTO numbered = ext("104");
    // With a name equal to the number, the label says the number once.
    numbered.name = QStringLiteral("104");
    EXPECT_EQ(accessibilityLabel(numbered), QStringLiteral("Extensión 104, Disponible"));
    OperatorExtensionDTO ana = ext("101", PresenceState::held, {call("h", "612", LiveCallState::held, t0)}, true);
    ana.name = QStringLiteral("Ana");
    EXPECT_EQ(accessibilityLabel(ana, QStringLiteral("VIP")),
              QStringLiteral("Ana, extensión 101, En espera, con 612, no molestar activo, nota: VIP"));

    // Negative time is clamped to zero, the hours appear at 3600 s, and they don't roll over into
    // days: 90061 = 25 × 3600 + 61 gives 25:01:01.
    for (const auto &[seconds, text] : {std::pair{-5, "0:00"}, std::pair{59, "0:59"}, std::pair{3599, "59:59"},
                                        std::pair{3600, "1:00:00"}, std::pair{90061, "25:01:01"}})
        EXPECT_EQ(formatCallDuration(seconds), QString::fromLatin1(text)) << seconds;

    const QDateTime now = t0;
    // Remaining is the timeout less the time parked: 120 - 90 = 30 is urgency 2, 120 - 80 = 40 is
    // 1. Without a start the whole timeout remains. Without a timeout there is no remaining time,
    // and a timeout of 0 gives -10 yet stays at urgency 0, while 60 - 200 = -140 is overdue and
    // urgent.
    const struct {
        std::optional<qint64> timeout;
        std::optional<qint64> parkedAgo;
        std::optional<qint64> remaining;
        int urgency;
    } parked[] = {{120, 90, 30, 2}, {120, 80, 40, 1}, {120, 10, 110, 0}, {30, std::nullopt, 30, 2},
                  {std::nullopt, 10, std::nullopt, 0}, {0, 10, -10, 0}, {60, 200, -140, 2}};
    for (const auto &c : parked) {
        ParkedCall p;
        p.timeoutSeconds = c.timeout;
        if (c.parkedAgo)
            p.since = now.addSecs(-*c.parkedAgo);
        EXPECT_EQ(parkedRemainingSeconds(p, now), c.remaining);
        EXPECT_EQ(parkedUrgency(p, now), c.urgency);
    }

    // The alert thresholds read key by key.
    const auto decode = [](const char *json) {
        // The result is dereferenced unchecked, so pass decode only JSON that fromJson yields a
        // value for.
        return *OperatorAlertSettings::fromJson(QJsonDocument::fromJson(json).object());
    };
    // A missing key keeps its default: the critical threshold stays at 30 s when just the warning
    // is given.
    const OperatorAlertSettings one = decode(R"({"ringWarnSeconds":20})");
    EXPECT_EQ(one.ringWarnSeconds, 20);
    EXPECT_EQ(one.ringCriticalSeconds, 30);
    // Values of the wrong type don't fail the decode; the result equals default settings.
    EXPECT_EQ(decode(R"({"slaTargetPercent":"90","queueAlertSound":"yes"})"), OperatorAlertSettings{});
}

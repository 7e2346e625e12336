/*
 * Drives the simulated telephone exchange through endpoint requests and checks what the operator
 * panel then shows. A test moves a manual clock, sends actions, and asks for the panel again;
 * actions answer the same way whether or not they changed anything, so the effect is read from the
 * decoded snapshot. Random draws are replaced by a value the test sets, which makes answered,
 * abandoned and new calls predictable. The queue table, pause overrides, call history and copilot
 * suggestions are checked too, partly by calling their functions directly.
 */
#include "api/APIEndpoint.h"
#include "demo/OperatorDemoData.h"
#include "model/CallRecord.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

// Each test gets its own fixture, so call ids and lots start afresh. The member order matters: the
// simulation is initialised from the clock and the draw, so both must be declared before it.
class OperatorDemo : public ::testing::Test {
protected:
    // A fixed start, so that ages and start times can be checked as exact offsets from it.
    QDateTime t0 = QDateTime(QDate(2025, 6, 2), QTime(10, 0, 0));
    ManualClock clock{t0};
    // Every draw answers this value, capped to the range: 0 answers calls and
    // starts new ones, a high value abandons and ends them.
    std::shared_ptr<quint32> draw = std::make_shared<quint32>(1000);
    // The lambda holds a copy of the shared pointer, so a test that writes to *draw later changes
    // the draws of the running simulation. The cap keeps the answer in 0 to n - 1: with the
    // default 1000, a draw out of 100 gives 99.
    OperatorDemoData::Simulation pbx{clock,
                                     [d = draw](quint32 n) { return std::min(*d, n - 1); }};

    // Seconds count from t0, not from the last call: at(2) after at(0.9) is two seconds after the
    // start. Fractions are kept to the millisecond.
    void at(double seconds) { clock.setNow(t0.addMSecs(qint64(seconds * 1000))); }

    // For requests whose answer matters. It returns a value, so it cannot use ASSERT; an unserved
    // endpoint is reported, then fails to parse as empty bytes, and the test goes on with an empty
    // object.
    QJsonObject send(const APIEndpoint &endpoint, const QJsonObject &body = {})
    {
        const auto bytes = pbx.handle(endpoint, body);
        EXPECT_TRUE(bytes.has_value());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.value_or(QByteArray()), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        return doc.object();
    }

    // For actions. The answer is compared byte for byte and is the same even for an unknown call
    // id, so a passing act() does not show that anything changed; the tests ask for the panel
    // afterwards. A failed ASSERT leaves this helper only, not the test that called it.
    void act(const APIEndpoint &endpoint, const QJsonObject &body)
    {
        const auto bytes = pbx.handle(endpoint, body);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, QByteArray(R"({"data":{"message":"ok"},"success":true})"));
    }

    // Asks for the panel at the clock's present time. This is how the tests let the simulation
    // catch up after at(), so a call of it can end, answer or start calls. If the data does not
    // decode, value() throws and the test fails.
    OperatorPanelSnapshot panel()
    {
        const QJsonObject answer = send(APIEndpoint::operatorPanel());
        EXPECT_TRUE(answer[QStringLiteral("success")].toBool());
        return OperatorPanelSnapshot::fromJson(answer[QStringLiteral("data")]).value();
    }

    // The result refers into the snapshot passed in. Used on a temporary, as in ext(panel(),
    // "202"), it is valid only until the end of that statement; keep a copy or a named snapshot
    // for longer use.
    static const OperatorExtensionDTO &ext(const OperatorPanelSnapshot &s, const char *number)
    {
        for (const auto &e : s.extensions)
            if (e.number == QLatin1String(number))
                return e;
        // Static, so the reference returned after a failed search stays valid. It has no calls, so
        // reading calls[0] from it is not allowed.
        static OperatorExtensionDTO none;
        ADD_FAILURE() << "no extension " << number;
        return none;
    }

    // Ids in the order the extension lists its calls, so comparisons check the order as well.
    static QStringList callIds(const OperatorExtensionDTO &e)
    {
        QStringList ids;
        for (const auto &c : e.calls)
            ids << c.id;
        return ids;
    }

    // Builds a request body from pairs; if a key is given twice, the later value wins.
    static QJsonObject body(std::initializer_list<std::pair<QString, QJsonValue>> members)
    {
        QJsonObject o;
        for (const auto &[k, v] : members)
            o.insert(k, v);
        return o;
    }
};

// The source literals hold accented names, so they are read as UTF-8.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Pins the state at t0 in full, because the other tests start from these calls, presences and
// figures.
TEST_F(OperatorDemo, StartingRoster)
{
    const OperatorPanelSnapshot snap = panel();
    // One expected extension; the table is compared by position, so the roster order is checked
    // too.
    struct Row {
        const char *number;
        ExtensionType type;
        const char *department;
        PresenceState presence;
        bool dnd;
        QStringList calls;
    };
    const Row rows[] = {
        {"100", ExtensionType::user, "Recepción", PresenceState::talking, false, {s("c-100")}},
        {"101", ExtensionType::user, "Recepción", PresenceState::available, false, {}},
        {"200", ExtensionType::user, "Ventas", PresenceState::talking, false, {s("c-200")}},
        {"201", ExtensionType::user, "Ventas", PresenceState::available, false, {}},
        {"202", ExtensionType::user, "Ventas", PresenceState::ringing, false, {s("c-202")}},
        {"203", ExtensionType::user, "Ventas", PresenceState::dnd, true, {}},
        {"300", ExtensionType::user, "Soporte", PresenceState::held, false, {s("c-300")}},
        {"301", ExtensionType::user, "Soporte", PresenceState::available, false, {}},
        {"302", ExtensionType::user, "Soporte", PresenceState::talking, false, {s("c-302")}},
        {"303", ExtensionType::user, "Soporte", PresenceState::offline, false, {}},
        {"400", ExtensionType::user, "Administración", PresenceState::available, false, {}},
        {"401", ExtensionType::user, "Administración", PresenceState::offline, false, {}},
        {"500", ExtensionType::user, "Dirección", PresenceState::dnd, true, {}},
        {"501", ExtensionType::user, "Dirección", PresenceState::available, false, {}},
        {"600", ExtensionType::ringGroup, "Grupos", PresenceState::available, false, {}},
        {"800", ExtensionType::ivr, "IVR", PresenceState::available, false, {}},
        {"900", ExtensionType::queue, "Colas", PresenceState::available, false, {}},
        {"901", ExtensionType::queue, "Colas", PresenceState::available, false, {}},
    };
    ASSERT_EQ(snap.extensions.size(), 18);
    QSet<QString> userNames;
    for (qsizetype i = 0; i < 18; ++i) {
        const auto &e = snap.extensions[i];
        const Row &r = rows[i];
        EXPECT_EQ(e.number, s(r.number));
        EXPECT_EQ(e.type, r.type) << r.number;
        EXPECT_EQ(e.department, s(r.department)) << r.number;
        EXPECT_EQ(e.presence, r.presence) << r.number;
        EXPECT_EQ(e.dnd, r.dnd) << r.number;
        EXPECT_EQ(callIds(e), r.calls) << r.number;
        if (e.type == ExtensionType::user)
            userNames.insert(e.name);
    }
    // 18 rows less one ring group, one IVR and two queues leave 14 users, and no two share a name.
    EXPECT_EQ(userNames.size(), 14);
    EXPECT_EQ(ext(snap, "600").name, s("Grupo Comercial"));
    EXPECT_EQ(ext(snap, "800").name, s("Menú principal"));

    // An internal call between colleagues: the name shown is that of extension 300.
    const auto &c202 = ext(snap, "202").calls[0];
    EXPECT_EQ(c202.peerName, ext(snap, "300").name);
    EXPECT_EQ(c202.state, LiveCallState::ringing);
    // Already ringing for 3 s at the start. The tests below count on it: the call is 5 s old at 2
    // s and 6 s old at 3 s.
    EXPECT_EQ(c202.startedAt, t0.addSecs(-3));
    const auto &c300 = ext(snap, "300").calls[0];
    EXPECT_EQ(c300.peerName, ext(snap, "400").name);
    EXPECT_EQ(c300.viaQueue, s("901"));
    EXPECT_EQ(ext(snap, "302").calls[0].peerNumber, s("300"));
    EXPECT_EQ(ext(snap, "302").calls[0].direction, CallDirection::internal);
    EXPECT_EQ(ext(snap, "200").calls[0].direction, CallDirection::outbound);
    const QRegularExpression mobile(QStringLiteral("^\\+34 6\\d\\d \\d{3} \\d{3}$"));
    // The peer of 302 is extension 300, so it is left out here. The other four calls and the
    // parked one must give five different mobile numbers.
    QSet<QString> numbers;
    for (const char *n : {"100", "200", "202", "300"})
        numbers.insert(ext(snap, n).calls[0].peerNumber);

    ASSERT_EQ(snap.parked.size(), 1);
    const ParkedCall &p = snap.parked[0];
    EXPECT_EQ(p.id, s("p-701"));
    EXPECT_EQ(p.lot, s("701"));
    EXPECT_EQ(p.peerName, ext(snap, "302").name);
    EXPECT_EQ(p.parkedBy, s("100"));
    EXPECT_EQ(p.parkedByName, ext(snap, "100").name);
    EXPECT_EQ(p.since, t0.addSecs(-58));
    EXPECT_EQ(p.timeoutSeconds, 180);
    numbers.insert(p.peerNumber);
    EXPECT_EQ(numbers.size(), 5);
    for (const QString &n : numbers)
        EXPECT_TRUE(mobile.match(n).hasMatch()) << n.toStdString();

    ASSERT_EQ(snap.queues.size(), 2);
    // The counters are stored figures and not a count of the agents listed: 900 has 3 available, 1
    // busy and 1 paused, five in all, but lists four agents.
    const QueueStatus &q900 = snap.queues[0];
    const QueueStatus &q901 = snap.queues[1];
    // The call on hold via 901 ("c-300") is its one waiting caller.
    EXPECT_EQ(std::tuple(q900.number, q900.name, q900.waiting, q900.longestWaitSeconds, q900.agentsAvailable,
                         q900.agentsBusy, q900.agentsPaused, *q900.answeredToday, *q900.abandonedToday, *q900.slaPercent),
              std::tuple(s("900"), s("Atención al cliente"), 2, 47, 3, 1, 1, 38, 2, 92.0));
    EXPECT_EQ(std::tuple(q901.number, q901.name, q901.waiting, q901.longestWaitSeconds, q901.agentsAvailable,
                         q901.agentsBusy, q901.agentsPaused, *q901.answeredToday, *q901.abandonedToday, *q901.slaPercent),
              std::tuple(s("901"), s("Soporte técnico"), 1, 95, 2, 1, 0, 51, 4, 87.0));
    ASSERT_EQ(q900.agents->size(), 4);
    ASSERT_EQ(q901.agents->size(), 3);
    // Agents are found by position: 200 to 203 in queue 900, then 300 to 302 in queue 901. The
    // names they talk to match the calls on their lines.
    EXPECT_EQ(q900.agents->at(0).talkingTo, ext(snap, "200").calls[0].peerName);
    EXPECT_EQ(q900.agents->at(3).paused, true);
    EXPECT_EQ(q901.agents->at(0).talkingTo, ext(snap, "400").name);
    EXPECT_EQ(q901.agents->at(2).talkingTo, ext(snap, "300").name);
    // Optional fields the demo table does not fill must stay empty rather than become false or an
    // empty text.
    EXPECT_EQ(q900.statsAvailable, std::nullopt);
    EXPECT_EQ(q900.serverShortNumber, std::nullopt);
    // The agents as the table has them, whatever their lines do.
    struct Agent {
        const char *number;
        PresenceState presence;
        bool paused;
        qint64 callsToday;
    };
    const Agent agents[] = {
        {"200", PresenceState::talking, false, 12}, {"201", PresenceState::available, false, 9},
        {"202", PresenceState::ringing, false, 7},  {"203", PresenceState::dnd, true, 4},
        {"300", PresenceState::held, false, 15},    {"301", PresenceState::available, false, 11},
        {"302", PresenceState::talking, false, 13},
    };
    // Joined in table order, the agents of both queues can be walked with one index.
    QList<QueueAgent> shown = *q900.agents;
    shown.append(*q901.agents);
    ASSERT_EQ(shown.size(), 7);
    for (qsizetype i = 0; i < 7; ++i) {
        const Agent &a = agents[i];
        EXPECT_EQ(std::tuple(shown[i].number, shown[i].name, shown[i].presence, shown[i].paused, *shown[i].callsToday),
                  std::tuple(s(a.number), ext(snap, a.number).name, a.presence, a.paused, a.callsToday));
    }
    // An agent with nobody on the line has no name at all, not an empty one.
    EXPECT_EQ(q900.agents->at(1).talkingTo, std::nullopt);
    EXPECT_EQ(q901.agents->at(1).talkingTo, std::nullopt);
}

TEST_F(OperatorDemo, TickMovesAtMostOncePerSecond)
{
    // The raw bytes are kept, so the comparison at 0.9 s covers the whole answer, not just
    // selected fields.
    const QByteArray first = *pbx.handle(APIEndpoint::operatorPanel(), std::nullopt);
    at(0.9);
    EXPECT_EQ(*pbx.handle(APIEndpoint::operatorPanel(), std::nullopt), first);
    // At 2 s the ringing call is exactly 5 s old: still left alone.
    at(2);
    EXPECT_EQ(ext(panel(), "202").calls[0].state, LiveCallState::ringing);
}

// With the draw at 1000 each draw gives its highest value: ringing calls are not answered and no
// new ones start.
TEST_F(OperatorDemo, CallsAreAbandonedAndEndedWithHighDraws)
{
    panel();
    at(3);
    const OperatorPanelSnapshot snap = panel();
    EXPECT_TRUE(ext(snap, "202").calls.isEmpty());  // gave up after more than 5 s
    EXPECT_EQ(ext(snap, "202").presence, PresenceState::available);
    EXPECT_TRUE(ext(snap, "200").calls.isEmpty());  // 244 s of talk: always over
    EXPECT_EQ(ext(snap, "100").calls.size(), 1);    // 95 s: not past 55 + 105
    // A call on hold is not ended by the passing of time.
    EXPECT_EQ(ext(snap, "300").calls[0].state, LiveCallState::held);
    // New calls are numbered from this counter, the first being c-1001, so 1000 shows that none
    // was started.
    EXPECT_EQ(pbx.worldCopy().seq, 1000);
}

// With each draw at 0, the ringing call is answered instead of abandoned, and idle lines get new
// calls in the same step.
TEST_F(OperatorDemo, CallsAreAnsweredAndNewOnesRingWithLowDraws)
{
    *draw = 0;
    panel();
    at(3);
    const OperatorPanelSnapshot snap = panel();
    const auto &answered = ext(snap, "202").calls[0];
    EXPECT_EQ(answered.state, LiveCallState::talking);
    // Answering restarts the time: the call now counts from the answer, not from when it began to
    // ring.
    EXPECT_EQ(answered.startedAt, clock.now());
    EXPECT_EQ(ext(snap, "202").presence, PresenceState::talking);
    // Available user extensions without calls ring, in roster order; the
    // call that ended on 100 frees it for the first new one.
    EXPECT_EQ(callIds(ext(snap, "100")), QStringList{s("c-1001")});
    EXPECT_EQ(callIds(ext(snap, "101")), QStringList{s("c-1002")});
    EXPECT_EQ(callIds(ext(snap, "200")), QStringList{s("c-1003")});
    EXPECT_EQ(callIds(ext(snap, "201")), QStringList{s("c-1004")});
    EXPECT_EQ(ext(snap, "101").presence, PresenceState::ringing);
    // With draws of 0 the generated number is fixed too, so the test can name it.
    EXPECT_EQ(ext(snap, "101").calls[0].peerNumber, s("+34 600000000"));
    // None of these may get a call: 203 and 500 are on do-not-disturb, 303 and 401 are offline,
    // and the rest are not user extensions.
    for (const char *idle : {"203", "303", "401", "500", "600", "800", "900", "901"})
        EXPECT_TRUE(ext(snap, idle).calls.isEmpty()) << idle;
}

// The clock stays at t0 throughout, so the changes seen here come from the actions alone.
TEST_F(OperatorDemo, HoldResumeHangUpAndTransfer)
{
    // An unknown call id is answered with the usual success and ignored.
    act(APIEndpoint::operatorHangup(), body({{s("call_id"), s("nope")}}));
    // A call that is still ringing can be put on hold; resuming it below leaves it talking, not
    // ringing again.
    act(APIEndpoint::operatorHold(), body({{s("call_id"), s("c-202")}}));
    auto snap = panel();
    EXPECT_EQ(ext(snap, "202").calls[0].state, LiveCallState::held);
    EXPECT_EQ(ext(snap, "202").presence, PresenceState::held);
    act(APIEndpoint::operatorResume(), body({{s("call_id"), s("c-202")}}));
    EXPECT_EQ(ext(panel(), "202").presence, PresenceState::talking);

    // Without "from" the new call is placed on extension 100, next to c-100, and takes the id
    // c-1001.
    act(APIEndpoint::operatorOriginate(), body({{s("to"), s("600123123")}}));  // second call on 100
    // Hanging up one of two calls leaves the other, so the extension stays busy.
    act(APIEndpoint::operatorHangup(), body({{s("call_id"), s("c-100")}}));
    snap = panel();
    EXPECT_EQ(callIds(ext(snap, "100")), QStringList{s("c-1001")});
    EXPECT_EQ(ext(snap, "100").calls[0].direction, CallDirection::outbound);
    // Set while a call is up. The flag decides what the extension shows once its last call ends.
    act(APIEndpoint::operatorSetDND(), body({{s("number"), s("100")}, {s("dnd"), true}}));
    act(APIEndpoint::operatorHangup(), body({{s("call_id"), s("c-1001")}}));
    EXPECT_EQ(ext(panel(), "100").presence, PresenceState::dnd);  // rest with dnd set

    // There is no extension 999, so the call stays where it is. No id is used up either: the next
    // transfer gives c-1002.
    act(APIEndpoint::operatorTransfer(), body({{s("call_id"), s("c-200")}, {s("to"), s("999")}}));
    EXPECT_EQ(callIds(ext(panel(), "200")), QStringList{s("c-200")});
    // A transfer to its own extension is carried out like any other: the call gets a new id and
    // rings there again.
    act(APIEndpoint::operatorTransfer(), body({{s("call_id"), s("c-200")}, {s("to"), s("200")}}));
    snap = panel();
    EXPECT_EQ(callIds(ext(snap, "200")), QStringList{s("c-1002")});
    EXPECT_EQ(ext(snap, "200").calls[0].state, LiveCallState::ringing);
    act(APIEndpoint::operatorTransfer(), body({{s("call_id"), s("c-300")}, {s("to"), s("301")}}));
    snap = panel();
    EXPECT_EQ(ext(snap, "301").presence, PresenceState::ringing);
    EXPECT_EQ(ext(snap, "300").presence, PresenceState::available);
    // c-300 was the one caller waiting in 901, so moving it empties the queue and clears its
    // longest wait.
    EXPECT_EQ(snap.queues[1].waiting, 0);
    EXPECT_EQ(snap.queues[1].longestWaitSeconds, 0);
}

// A lot repeated after a retrieve used to make one retrieve take two calls.
TEST_F(OperatorDemo, EveryParkedCallHoldsItsOwnLot)
{
    // Lot 701 is taken from the start, so this call gets 702. The id is the lot with "p-" before
    // it.
    act(APIEndpoint::operatorPark(), body({{s("call_id"), s("c-100")}}));
    auto parked = panel().parked;
    ASSERT_EQ(parked.size(), 2);
    EXPECT_EQ(parked[1].id, s("p-702"));
    EXPECT_EQ(parked[1].parkedBy, s("100"));
    EXPECT_EQ(parked[1].timeoutSeconds, 180);

    // Frees lot 701 while 702 is still in use; the next park takes 701 again and must not repeat
    // 702.
    act(APIEndpoint::operatorRetrievePark(), body({{s("park_id"), s("p-701")}}));
    act(APIEndpoint::operatorPark(), body({{s("call_id"), s("c-200")}}));
    parked = panel().parked;
    QStringList lots;
    for (const auto &p : parked)
        lots << p.lot;
    // The list follows the order of parking, not the lot number, so the reused 701 comes last.
    EXPECT_EQ(lots, (QStringList{s("702"), s("701")}));
    const auto parkedFrom200 = parked[1].peerName;

    act(APIEndpoint::operatorRetrievePark(), body({{s("park_id"), s("p-702")}, {s("extension"), s("301")}}));
    const auto snap = panel();
    // Retrieving one call takes exactly one from the list; the one in lot 701 stays parked.
    ASSERT_EQ(snap.parked.size(), 1);
    EXPECT_EQ(snap.parked[0].id, s("p-701"));
    EXPECT_EQ(ext(snap, "301").presence, PresenceState::talking);
    EXPECT_EQ(ext(snap, "301").calls[0].state, LiveCallState::talking);
    // Without "extension" the call goes to 100.
    act(APIEndpoint::operatorRetrievePark(), body({{s("park_id"), s("p-701")}}));
    const OperatorPanelSnapshot later = panel();
    // Extension 100 already has the call retrieved first, so the one just added is the last in its
    // list.
    const LiveCall onto100 = ext(later, "100").calls.last();
    EXPECT_EQ(onto100.peerName, parkedFrom200);
    EXPECT_EQ(onto100.state, LiveCallState::talking);
    EXPECT_TRUE(panel().parked.isEmpty());
}

// The queue table is the day's figures, not a simulation: time changes
// neither it nor the agents; only the call on hold via 901 and the
// operator's pauses move it. A parked call stays parked until it is
// retrieved.
TEST_F(OperatorDemo, QueueFiguresStandUntilAHoldOrAPauseMovesThem)
{
    *draw = 0;  // answer and start calls as often as the tick may
    const OperatorPanelSnapshot start = panel();
    // The times are counted from t0. Even after 400 s the longest wait still reads as it did at
    // the start: it does not grow with the clock.
    for (const double later : {20.0, 95.0, 400.0}) {
        at(later);
        const OperatorPanelSnapshot snap = panel();
        EXPECT_EQ(snap.queues, start.queues) << later << " s";
        ASSERT_EQ(snap.parked.size(), 1) << later << " s";
        EXPECT_EQ(snap.parked[0].id, s("p-701"));
    }

    // One action on a new simulation, and what queue 901 must show after it.
    struct Case {
        const char *what;
        APIEndpoint endpoint;
        QJsonObject body;
        qint64 waiting, longest;  // of 901 afterwards
    };
    const Case cases[] = {
        {"resumed", APIEndpoint::operatorResume(), body({{s("call_id"), s("c-300")}}), 0, 0},
        {"moved", APIEndpoint::operatorTransfer(), body({{s("call_id"), s("c-300")}, {s("to"), s("301")}}), 0, 0},
        {"parked", APIEndpoint::operatorPark(), body({{s("call_id"), s("c-300")}}), 0, 0},
        {"ended", APIEndpoint::operatorHangup(), body({{s("call_id"), s("c-300")}}), 0, 0},
        {"another call held", APIEndpoint::operatorHold(), body({{s("call_id"), s("c-302")}}), 1, 95},
        {"monitored", APIEndpoint::operatorMonitor(), body({{s("call_id"), s("c-300")}}), 1, 95},
    };
    for (const Case &c : cases) {
        // A new simulation for each case, so that one action does not affect the next. The clock
        // stands at 400 s by now, and the figures still have to be the same.
        OperatorDemoData::Simulation fresh(clock, [](quint32 n) { return n - 1; });
        fresh.setFrozen(true);
        ASSERT_TRUE(fresh.handle(c.endpoint, c.body).has_value()) << c.what;
        const auto bytes = fresh.handle(APIEndpoint::operatorPanel(), std::nullopt);
        const auto snap = OperatorPanelSnapshot::fromJson(QJsonDocument::fromJson(*bytes)[QStringLiteral("data")]).value();
        const QueueStatus &q901 = snap.queues[1];
        EXPECT_EQ(std::tuple(q901.waiting, q901.longestWaitSeconds), std::tuple(c.waiting, c.longest)) << c.what;
        // Actions on calls move the waiting caller only; the agent counters stay at 2, 1 and 0.
        EXPECT_EQ(std::tuple(q901.agentsAvailable, q901.agentsBusy, q901.agentsPaused), std::tuple(2, 1, 0)) << c.what;
        // Compared with the snapshot of the fixture's simulation, which was made at t0, so the
        // figures of 900 do not depend on when a simulation begins.
        EXPECT_EQ(snap.queues[0], start.queues[0]) << c.what;
    }

    // Held again after a resume: the queue shows its caller again.
    act(APIEndpoint::operatorResume(), body({{s("call_id"), s("c-300")}}));
    // c-300 is still there to be resumed after 400 simulated seconds, since held calls are not
    // ended by the tick.
    EXPECT_EQ(panel().queues[1].waiting, 0);
    act(APIEndpoint::operatorHold(), body({{s("call_id"), s("c-300")}}));
    // The wait is 95 again, the figure from the table; it is not measured from the new hold.
    EXPECT_EQ(std::tuple(panel().queues[1].waiting, panel().queues[1].longestWaitSeconds), std::tuple(1, 95));
}

// Calls the table and override functions directly, without a simulation, because some inputs here
// cannot come from the demo table, such as a queue without agents.
TEST_F(OperatorDemo, PauseOverridesRecountOnlyTheQueuesTheyMatch)
{
    OperatorDemoData::World world = OperatorDemoData::makeDemoWorld(t0);
    // Keys are the queue and agent numbers joined by a bar. Neither of these two names an agent
    // that belongs to its queue, so no queue may be recounted and each must come back equal.
    world.pauseOverrides.insert(s("950|1"), true);
    world.pauseOverrides.insert(s("901|201"), true);  // 201 is an agent of 900, not of 901
    const QList<QueueStatus> table = OperatorDemoData::demoQueueTable(world);
    for (const QueueStatus &q : table)
        EXPECT_EQ(OperatorDemoData::applyPauseOverrides(q, world), q) << q.number.toStdString();

    // A queue without agents is left as it is, whatever the overrides.
    QueueStatus bare = table[0];
    // This key does match an agent of 900, so in the loop below it is the missing or empty agent
    // list alone that prevents a recount.
    world.pauseOverrides.insert(s("900|200"), true);
    for (const std::optional<QList<QueueAgent>> &agents : {std::optional<QList<QueueAgent>>(),
                                                           std::optional(QList<QueueAgent>{})}) {
        bare.agents = agents;
        // Given a value so that the comparison would also notice if this field were dropped on the
        // way.
        bare.statsAvailable = true;
        EXPECT_EQ(OperatorDemoData::applyPauseOverrides(bare, world), bare);
    }

    // Unpausing an agent that was not paused still matches: the counters
    // come from the agents from then on, with no flag changed.
    world.pauseOverrides.insert(s("900|200"), false);
    const QueueStatus recounted = OperatorDemoData::applyPauseOverrides(table[0], world);
    // Counted from the agents: 201 is available, 200 talking and 202 ringing make two busy, and
    // 203 is paused. The table's own figures were 3, 1 and 1.
    EXPECT_EQ(std::tuple(recounted.agentsAvailable, recounted.agentsBusy, recounted.agentsPaused), std::tuple(1, 2, 1));
    // The recount touches the agent counters only; callers waiting and the day's totals are
    // carried over.
    EXPECT_EQ(std::tuple(recounted.waiting, recounted.longestWaitSeconds, *recounted.answeredToday), std::tuple(2, 47, 38));
    EXPECT_EQ(recounted.statsAvailable, std::nullopt);
    EXPECT_EQ(recounted.serverShortNumber, std::nullopt);
}

// A transfer moves the caller to the target, where it rings, blind or after
// a consultation alike; a target on do-not-disturb keeps showing it. The
// line it came from lets it go, and no other line follows it: the other
// party of an internal call keeps its own calls.
TEST_F(OperatorDemo, ATransferMovesTheCallerToTheTargetAlone)
{
    panel();
    // Attended transfers, one to a free extension and one to 500, which is on do-not-disturb.
    const struct {
        const char *call;
        const char *from;
        const char *to;
        PresenceState toPresence;
    } consulted[] = {
        {"c-200", "200", "501", PresenceState::ringing},
        {"c-100", "100", "500", PresenceState::dnd},
    };
    for (const auto &c : consulted) {
        SCOPED_TRACE(c.to);
        // Copied by value before the transfer, because the panel it is read from is a temporary.
        const LiveCall before = ext(panel(), c.from).calls.value(0);
        act(APIEndpoint::operatorTransfer(),
            body({{s("call_id"), s(c.call)}, {s("to"), s(c.to)}, {s("type"), s("attended")}}));
        const auto snap = panel();
        ASSERT_EQ(ext(snap, c.to).calls.size(), 1);
        const LiveCall moved = ext(snap, c.to).calls[0];
        EXPECT_EQ(moved.state, LiveCallState::ringing);
        // The caller's number and name go along, but the direction becomes inbound for the new
        // line, even for c-200, which was outbound on 200.
        EXPECT_EQ(std::tuple(moved.peerNumber, moved.peerName, moved.direction),
                  std::tuple(before.peerNumber, before.peerName, CallDirection::inbound));
        // The moved call is a new one for the panel, so the old id cannot be used to act on it.
        EXPECT_NE(moved.id, before.id);
        EXPECT_EQ(ext(snap, c.to).presence, c.toPresence);
        EXPECT_TRUE(ext(snap, c.from).calls.isEmpty());
        EXPECT_EQ(ext(snap, c.from).presence, PresenceState::available);
    }
    auto snap = panel();

    // 302 talks with 300 (who holds a call of her own); 302 puts it through to 400.
    const LiveCall held300 = ext(snap, "300").calls.value(0);
    // The peer of c-302 is extension 300, so after the transfer 400 must show 300 as its caller.
    act(APIEndpoint::operatorTransfer(), body({{s("call_id"), s("c-302")}, {s("to"), s("400")}, {s("type"), s("blind")}}));
    snap = panel();
    ASSERT_EQ(ext(snap, "400").calls.size(), 1);
    const LiveCall moved = ext(snap, "400").calls[0];
    EXPECT_EQ(moved.peerNumber, s("300"));
    EXPECT_EQ(moved.peerName, ext(snap, "300").name);
    EXPECT_EQ(moved.direction, CallDirection::inbound);
    EXPECT_EQ(moved.state, LiveCallState::ringing);
    EXPECT_EQ(ext(snap, "400").presence, PresenceState::ringing);
    EXPECT_TRUE(ext(snap, "302").calls.isEmpty());
    EXPECT_EQ(ext(snap, "302").presence, PresenceState::available);
    EXPECT_EQ(ext(snap, "300").calls, QList<LiveCall>{held300}) << "the other party's line is not touched";

    *draw = 0;
    at(10);  // 400 answers, and so does 501 after its consultation
    // With draws of 0 the ringing calls are answered at this request; the blind and the attended
    // transfer end up the same way.
    snap = panel();
    EXPECT_EQ(ext(snap, "400").calls[0].state, LiveCallState::talking);
    EXPECT_EQ(ext(snap, "501").calls.value(0).state, LiveCallState::talking);
    EXPECT_EQ(ext(snap, "501").presence, PresenceState::talking);
    EXPECT_EQ(ext(snap, "300").calls, QList<LiveCall>{held300});

    // The id was read while the call was ringing and still works now, so answering a call keeps
    // its id.
    act(APIEndpoint::operatorHangup(), body({{s("call_id"), moved.id}}));
    snap = panel();
    EXPECT_TRUE(ext(snap, "400").calls.isEmpty());
    EXPECT_EQ(ext(snap, "400").presence, PresenceState::available);
    EXPECT_EQ(ext(snap, "300").calls, QList<LiveCall>{held300}) << "a hang-up ends that call only";
}

// Pickup takes the ringing call of the target to the operator's extension. The cases cover how
// that extension is found and when nothing may happen.
TEST_F(OperatorDemo, PickupFindsTheOperatorExtension)
{
    struct Case {
        QJsonObject body;
        const char *receiver;  // nullptr: nothing changes
    };
    // Without an operator, or with one that fits no extension such as 555 or "sip:01", the call
    // goes to 100. A short "1" reaches 101, the first roster number ending in it, and an exact
    // number reaches itself. Nothing happens when the operator is the target, or when the target
    // has no ringing call.
    const Case cases[] = {
        {body({{s("target"), s("202")}}), "100"},
        {body({{s("target"), s("202")}, {s("operator"), s("555")}}), "100"},
        {body({{s("target"), s("202")}, {s("operator"), s("sip:01")}}), "100"},
        {body({{s("target"), s("202")}, {s("operator"), s("1")}}), "101"},
        {body({{s("target"), s("202")}, {s("operator"), s("201")}}), "201"},
        {body({{s("target"), s("202")}, {s("operator"), s("202")}}), nullptr},
        {body({{s("target"), s("101")}}), nullptr},
    };
    for (const Case &c : cases) {
        // A pickup uses up the ringing call on 202, so each case needs a simulation of its own.
        OperatorDemoData::Simulation fresh(clock, [](quint32 n) { return n - 1; });
        const auto before = fresh.handle(APIEndpoint::operatorPanel(), std::nullopt);
        fresh.handle(APIEndpoint::operatorPickup(), c.body);
        const auto after = fresh.handle(APIEndpoint::operatorPanel(), std::nullopt);
        const auto snap = OperatorPanelSnapshot::fromJson(QJsonDocument::fromJson(*after)[QStringLiteral("data")]).value();
        if (!c.receiver) {
            // The clock has not moved, so equal bytes show that the whole panel is unchanged.
            EXPECT_EQ(*after, *before);
            continue;
        }
        const auto &r = ext(snap, c.receiver);
        EXPECT_EQ(r.presence, PresenceState::talking) << c.receiver;
        // Extension 100 is already in a call; the one picked up is added after it, so the last
        // call is the one to look at.
        EXPECT_EQ(r.calls.last().peerNumber, s("+34 634 567 890")) << c.receiver;
        EXPECT_TRUE(ext(snap, "202").calls.isEmpty());
    }
}

TEST_F(OperatorDemo, DoNotDisturbAndQueuePauses)
{
    // Without a "dnd" member the request means off, which frees 203 from its starting state.
    act(APIEndpoint::operatorSetDND(), body({{s("number"), s("203")}}));
    EXPECT_EQ(ext(panel(), "203").presence, PresenceState::available);
    act(APIEndpoint::operatorSetDND(), body({{s("number"), s("200")}, {s("dnd"), true}}));
    act(APIEndpoint::operatorSetDND(), body({{s("number"), s("202")}, {s("dnd"), true}}));
    // The text "true" is not a JSON boolean and does not switch the flag on.
    act(APIEndpoint::operatorSetDND(), body({{s("number"), s("201")}, {s("dnd"), s("true")}}));
    auto snap = panel();
    // A conversation takes priority over do-not-disturb in what is shown, but a ringing call does
    // not: 202 shows the flag and still keeps its call.
    EXPECT_EQ(ext(snap, "200").presence, PresenceState::talking);
    EXPECT_EQ(ext(snap, "202").presence, PresenceState::dnd);
    EXPECT_EQ(ext(snap, "202").calls.size(), 1);
    EXPECT_FALSE(ext(snap, "201").dnd);

    // An unknown queue, an unknown action and a missing agent are each answered with success and
    // must leave the counters of 900 alone.
    act(APIEndpoint::operatorQueueAgent(), body({{s("queue"), s("950")}, {s("agent"), s("1")}, {s("action"), s("pause")}}));
    act(APIEndpoint::operatorQueueAgent(), body({{s("queue"), s("900")}, {s("agent"), s("201")}, {s("action"), s("nap")}}));
    act(APIEndpoint::operatorQueueAgent(), body({{s("queue"), s("900")}, {s("action"), s("pause")}}));
    // No override matches yet: the day's counters stand, though 202's line
    // is now in do-not-disturb (the agents do not follow their lines).
    snap = panel();
    EXPECT_EQ(std::tuple(snap.queues[0].agentsAvailable, snap.queues[0].agentsBusy, snap.queues[0].agentsPaused),
              std::tuple(3, 1, 1));
    EXPECT_EQ(snap.queues[0].agents->at(2).presence, PresenceState::ringing);
    act(APIEndpoint::operatorQueueAgent(), body({{s("queue"), s("900")}, {s("agent"), s("201")}, {s("action"), s("pause")}}));
    snap = panel();
    const QueueStatus &q = snap.queues[0];
    // Pausing 201 matches an agent, so the counters now come from the list: 201 and 203 are
    // paused, 200 and 202 are busy, and nobody is left available.
    EXPECT_EQ(std::tuple(q.agentsAvailable, q.agentsBusy, q.agentsPaused), std::tuple(0, 2, 2));
    EXPECT_TRUE(q.agents->at(1).paused);
    EXPECT_EQ(snap.queues[1].agentsAvailable, 2) << "901 has no agent 201";
    act(APIEndpoint::operatorQueueAgent(), body({{s("queue"), s("900")}, {s("agent"), s("201")}, {s("action"), s("unpause")}}));
    const QueueStatus q2 = panel().queues[0];
    // Unpausing does not bring back the table's 3, 1 and 1. The override stays, now with the value
    // false, so the queue is still counted from its agents: 201 available, 200 and 202 busy, 203
    // paused.
    EXPECT_EQ(std::tuple(q2.agentsAvailable, q2.agentsBusy, q2.agentsPaused), std::tuple(1, 2, 1));
    EXPECT_FALSE(q2.agents->at(1).paused);
}

// The history is computed from the extension number alone, so any text must give a valid list,
// even when it is not a number or is not in the roster.
TEST_F(OperatorDemo, ExtensionCallHistory)
{
    struct Case {
        const char *number;
        int count;
        qint64 firstId;
    };
    // With k as the parsed number, or 0 if it does not parse, the count is 10 + k % 6 and the
    // first id is 50000 + 100 * k. For 100 that is 10 + 4 = 14 and 60000; for -7 the remainder is
    // -1, giving 9 and 49300. For the ids k is held within a thousand million either way, while
    // the count uses the full value.
    const Case cases[] = {
        {"100", 14, 60000}, {"200", 12, 70000}, {"7", 11, 50700}, {"abc", 10, 50000}, {"", 10, 50000},
        {"+6", 10, 50600},  {"-7", 9, 49300},
        // Extremes parse; the arithmetic must not overflow (UBSan watches).
        {"9223372036854775807", 11, 50000 + 100'000'000'000LL},
        {"-9223372036854775808", 8, 50000 - 100'000'000'000LL},
        {"9223372036854775808", 10, 50000},
    };
    for (const Case &c : cases) {
        // The 5 passed here does not shorten the list: "100" still has 14 rows.
        const QJsonObject answer = send(APIEndpoint::operatorExtensionCalls(s(c.number), 5));
        const QJsonArray rows = answer[QStringLiteral("data")].toArray();
        ASSERT_EQ(rows.size(), c.count) << c.number;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const auto record = CallRecord::fromJson(rows[i]);
            ASSERT_TRUE(record.has_value()) << c.number;
            // Ids follow each other without gaps from the first.
            EXPECT_EQ(record->id, c.firstId + i) << c.number;
            EXPECT_EQ(record->tenantId, 1);
        }
    }

    const QJsonArray rows = send(APIEndpoint::operatorExtensionCalls(s("100"))).value(QStringLiteral("data")).toArray();
    QList<int> missed, outbound, recorded, transcribed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const CallRecord r = CallRecord::fromJson(rows[i]).value();
        // Newest first and 90 minutes apart: row 0 starts 11400 s before t0, row 1 16800 s before.
        EXPECT_EQ(r.startTime, t0.addSecs(-(6000 + 5400 * (i + 1))));
        if (r.status == CallStatus::missed) {
            missed << int(i);
            // A missed call has no length, no end and no recording; the fields are absent, not
            // zero.
            EXPECT_FALSE(r.duration || r.endTime || r.recordingURL);
        } else {
            ASSERT_TRUE(r.duration);
            EXPECT_GE(*r.duration, 35);
            EXPECT_LE(*r.duration, 420);
            EXPECT_EQ(*r.endTime, r.startTime.addSecs(*r.duration));
        }
        if (r.direction == CallDirection::outbound) {
            outbound << int(i);
            // The extension is the caller on outbound rows and the callee on the others.
            EXPECT_EQ(r.callerNumber, s("100"));
        } else {
            EXPECT_EQ(r.calleeNumber, s("100"));
        }
        if (r.recordingURL) {
            recorded << int(i);
            EXPECT_TRUE(r.recordingURL->startsWith(s("https://")));
            EXPECT_TRUE(r.recordingURL->endsWith(QStringLiteral("/rec/100-%1.mp3").arg(i)));
        }
        if (r.transcription) {
            transcribed << int(i);
            EXPECT_TRUE(r.sentiment.has_value());
        }
    }
    // Every fifth row from 0 is missed and every third is outbound, so row 0 is both.
    EXPECT_EQ(missed, (QList<int>{0, 5, 10}));
    EXPECT_EQ(outbound, (QList<int>{0, 3, 6, 9, 12}));
    // Even rows have a recording unless they were missed, which rules out 0 and 10.
    EXPECT_EQ(recorded, (QList<int>{2, 4, 6, 8, 12}));
    // Every fourth row is transcribed, again without the missed row 0.
    EXPECT_EQ(transcribed, (QList<int>{4, 8, 12}));
    // Record 4: k = 100, name index (100 + 4) mod 8 = 0 -> the customer of c-100.
    const CallRecord r4 = CallRecord::fromJson(rows[4]).value();
    EXPECT_EQ(r4.transcription, s("Transcripción de ejemplo de la llamada con Ana Beltrán."));
    EXPECT_EQ(r4.sentiment, s("neutral"));
}

// The suggestion is chosen by the remainder of the id's scalar sum divided by 3, so the same id
// gives the same suggestion each time.
TEST_F(OperatorDemo, CopilotFollowsTheCallId)
{
    struct Case {
        const char *callId;
        const char *intent;
        const char *reasonStart;
        const char *sentiment;
        const char *extension;
    };
    // Scalar sums: "c-100" 289 -> 1; "c-200" 290 -> 2; "zzz" 366 -> 0.
    const Case cases[] = {
        {"c-100", "Soporte técnico", "Ana Beltrán no consigue", "negative", "300"},
        {"c-200", "Ventas / nueva línea", "Restaurante La Marisma pregunta", "positive", "200"},
        {"zzz", "Facturación", "el cliente menciona", "neutral", "400"},
    };
    for (const Case &c : cases) {
        const QJsonObject answer = send(APIEndpoint::operatorCopilot(s(c.callId)));
        const auto suggestion = CopilotSuggestion::fromJson(answer[QStringLiteral("data")]);
        ASSERT_TRUE(suggestion.has_value()) << c.callId;
        EXPECT_EQ(suggestion->intent, s(c.intent));
        // The reason opens with the name of the caller on that call. "zzz" belongs to no call, so
        // general words stand in for the name.
        EXPECT_TRUE(suggestion->reason.startsWith(s(c.reasonStart))) << suggestion->reason.toStdString();
        EXPECT_EQ(suggestion->sentiment, s(c.sentiment));
        EXPECT_EQ(suggestion->suggestedExtension, s(c.extension));
        ASSERT_EQ(suggestion->transcript.size(), 3);
        EXPECT_EQ(suggestion->transcript[1].speaker, s("Agente"));
        EXPECT_EQ(suggestion->transcript[2].id, s("l3"));
    }
    EXPECT_EQ(OperatorDemoData::unicodeScalarSum(QString()), 0u);
    // One scalar outside the basic plane counts once with its full value. Adding the two UTF-16
    // halves instead would give 0x1B63D.
    EXPECT_EQ(OperatorDemoData::unicodeScalarSum(QStringLiteral("😀")), 0x1F600u);
}

TEST_F(OperatorDemo, MonitorAndUnservedEndpoints)
{
    const QByteArray before = *pbx.handle(APIEndpoint::operatorPanel(), std::nullopt);
    // Monitoring is accepted even with an empty body and changes nothing on the panel.
    act(APIEndpoint::operatorMonitor(), {});
    EXPECT_EQ(*pbx.handle(APIEndpoint::operatorPanel(), std::nullopt), before);
    // An empty optional, rather than an error answer, says that this simulation does not serve the
    // endpoint.
    EXPECT_FALSE(pbx.handle(APIEndpoint::conversations(), std::nullopt).has_value());
    EXPECT_FALSE(pbx.handle(APIEndpoint::contacts(), std::nullopt).has_value());
}

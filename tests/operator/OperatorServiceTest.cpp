// The panel poll and the operator actions against the backend stand-in over
// HTTPS, answered by the simulated PBX.
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"

#include "api/APIClient.h"
#include "demo/OperatorDemoData.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "api/AppNotifications.h"
#include "operator/FakeSoftphone.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/OperatorSidebarModel.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

namespace {

const QString kPanel = QStringLiteral("/api/operator.php?action=panel");

// Compares the whole message, so a test that expects an exact line also pins its wording and
// punctuation. Lines whose tail varies are matched by prefix in the tests instead.
bool logged(const ActivityLogManager &log, const QString &line)
{
    for (const LogEntry &e : log.entries()) {
        if (e.message == line)
            return true;
    }
    return false;
}

} // namespace

// Two kinds of time meet in this fixture. Poll intervals and back-off run on m_clock and pass when
// a test advances it, while requests travel over a real socket and finish in real time. A test
// therefore alternates between the two: wait with qWaitFor until a reply is taken in and the next
// timer is set, then advance the clock to make that timer fire.
class OperatorServiceTest : public ::testing::Test {
protected:
    OperatorServiceTest()
    {
        // The simulated panel outlives a single test, so it is reset here as well as in the
        // destructor. Freezing it makes successive polls return equal data, which the tests that
        // expect no change signals depend on.
        demo::installSimulatedBackends().operatorPanel().reset();
        demo::installSimulatedBackends().operatorPanel().setFrozen(true);
        m_token = m_server.sim().authToken();
        APIClient::Config c;
        // Read through `this` at call time, so a token replaced by refreshToken is used by the
        // next request without building a new client.
        c.token = [this] { return std::optional(m_token); };
        c.baseURL = [this] { return m_base.isEmpty() ? m_server.baseURL() : m_base; };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        // This limit runs in real time, not on m_clock. It is short so that several time-outs in a
        // row fit well inside the 5 s waits of the time-out test.
        c.timeout = std::chrono::milliseconds(400);
        m_api = std::make_unique<APIClient>(c);
        // Makes 201 the operator's own line: it is sent as "operator" with actions, takes
        // picked-up calls and is refused as a transfer target. EXPECT is used because ASSERT
        // returns from the function, which a constructor does not allow.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.api = m_api.get();
        s.clock = &m_clock;
        s.notices = &m_notices;
        s.keychain = &m_keychain;
        s.softphone = &m_softphone;
        s.refreshToken = [this]() -> QCoro::Task<> {
            ++m_refreshes;
            m_token = m_server.sim().authToken();
            co_return;
        };
        m_service = std::make_unique<OperatorService>(s);
    }
    ~OperatorServiceTest() override
    {
        // Let every request in flight end before the service and client go.
        m_service->stopPolling();
        // A test may end with replies still held. Letting them go allows the wait below to reach
        // zero without sitting out the client's time-out.
        m_server.sim().releaseHeld();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_service->refreshesInFlight() == 0; }, 5000));
        // The service goes while the client, clock and other collaborators it points to still
        // exist, and before the shared panel is reset.
        m_service.reset();
        demo::installSimulatedBackends().operatorPanel().reset();
    }

    // Waits until the stand-in answered `count` panel requests and the last reply was taken in.
    bool waitForPolls(int count)
    {
        return QTest::qWaitFor([&] { return m_server.sim().requestCount(kPanel) >= count; }, 5000)
            && QTest::qWaitFor([&] { return m_settled(); }, 5000);
    }
    std::function<bool()> m_settled = [this] { return m_service->hasLoadedOnce(); };
    // The reply was taken in and the loop waits for its next turn (a request
    // under way keeps a timer of its own on the clock).
    bool nextPollDue()
    {
        // Both conditions matter. With no refresh in flight, the single pending timer must be the
        // one for the next poll. Advancing the clock before that timer is set would use up the
        // interval without firing anything.
        return QTest::qWaitFor([&] { return m_service->refreshesInFlight() == 0 && m_clock.pendingCount() == 1; },
                               5000);
    }

    template <typename T>
    T run(QCoro::Task<T> task)
    {
        // waitFor spins the event loop until the task ends, so socket replies are still delivered
        // meanwhile. With a Task<> the return of a void expression is legal, which lets refresh()
        // go through here too.
        return QCoro::waitFor(std::move(task));
    }
    QJsonObject lastBody(const QString &action)
    {
        const auto &requests = m_server.sim().requests();
        // Walks from the newest request back, since the same action may be sent several times in a
        // test. If it was never sent the result is an empty object, so a field lookup gives an
        // empty string and the expectation fails plainly.
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->route == QStringLiteral("/api/operator.php?action=") + action)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
    // Asks the service anew on each call, so the result is the state at that moment and not a live
    // view. Callers dereference it directly, which is valid just for numbers the current panel
    // lists; after stopPolling the list is empty.
    std::optional<OperatorExtensionDTO> ext(const char *number) { return m_service->extension(QString::fromLatin1(number)); }
    QStringList noticeTexts() const
    {
        QStringList out;
        for (const Notice &n : m_notices.items())
            out.append(n.text);
        return out;
    }

    // Declaration order matters here. Members are built from top to bottom and destroyed in
    // reverse: m_clock must precede m_notices and m_store must precede m_keychain, whose
    // initializers refer to them, and the service comes last because it points to nearly all the
    // others.
    BackendServer m_server;
    QString m_token;
    QString m_base;
    std::unique_ptr<APIClient> m_api;
    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/operator-service.conf")};
    // Counts token refreshes asked of the session. Panel refreshes are a different matter and are
    // followed with refreshesInFlight() and the request count.
    int m_refreshes = 0;
    FakeSoftphone m_softphone;
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
};

TEST_F(OperatorServiceTest, PollsThePanelAndPublishesEveryList)
{
    // Attached before polling starts so that the first change is caught; the test later expects
    // exactly one over all its polls.
    QSignalSpy loaded(m_service.get(), &OperatorService::hasLoadedOnceChanged);
    m_service->startPolling(1.5);
    ASSERT_TRUE(waitForPolls(1));
    EXPECT_EQ(m_clock.pendingCount(), 1) << "the next poll is due";
    EXPECT_TRUE(m_service->isOnline());
    EXPECT_EQ(m_service->lastError(), std::nullopt);
    EXPECT_FALSE(m_service->extensions().isEmpty());
    ASSERT_EQ(m_service->parked().size(), 1);
    EXPECT_EQ(m_service->parked().first().id, QStringLiteral("p-701"));
    EXPECT_EQ(m_service->queues().size(), 2);
    EXPECT_EQ(m_service->liveCalls().size(), 5);
    EXPECT_EQ(m_service->liveCalls().first().call.state, LiveCallState::ringing) << "ringing calls come first";
    // No other route is called in this test, so the last request is a panel poll and shows that
    // polls carry the token.
    EXPECT_EQ(m_server.sim().requests().last().header("Authorization"), "Bearer " + m_token.toUtf8());

    // The next poll waits the interval on the injected clock; an unchanged
    // panel publishes nothing.
    QSignalSpy extensions(m_service.get(), &OperatorService::extensionsChanged);
    // The spies are created after the first load, whose own change signals would otherwise be
    // counted.
    QSignalSpy calls(m_service.get(), &OperatorService::liveCallsChanged);
    // One millisecond short of 1.5 s nothing may be sent; the next step completes the interval and
    // the second request follows.
    m_clock.advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(m_server.sim().requestCount(kPanel), 1);
    m_clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().requestCount(kPanel) == 2; }, 5000));
    // The request count rises before the reply is handled and the timer set again. Without this
    // wait the next advance could come too early and the third poll would never be sent.
    ASSERT_TRUE(nextPollDue());
    m_clock.advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().requestCount(kPanel) == 3; }, 5000));
    EXPECT_EQ(extensions.count(), 0);
    EXPECT_EQ(calls.count(), 0);
    EXPECT_EQ(loaded.count(), 1);

    // A shorter period refreshes at once; stopping empties everything.
    m_service->startPolling(5);
    // Going to 5 s first makes 1.5 s the shorter period. The clock stands still here, so the
    // fourth request can only come from the change of period itself.
    m_service->startPolling(1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().requestCount(kPanel) == 4; }, 5000));
    // Only the arrival of the fourth request was awaited, so its reply may still be under way. The
    // lists must be empty either way.
    m_service->stopPolling();
    EXPECT_TRUE(m_service->extensions().isEmpty() && m_service->parked().isEmpty() && m_service->queues().isEmpty()
                && m_service->liveCalls().isEmpty());
    EXPECT_FALSE(m_service->hasLoadedOnce() || m_service->isOnline());
}

TEST_F(OperatorServiceTest, ActionsReachThePbxAndTheNextPollShowsThem)
{
    // The clock is not advanced in this test, so no scheduled poll falls due. What changes below
    // comes from the refresh that an action makes after the PBX accepts it, and that refresh is
    // finished by the time run() returns.
    m_service->startPolling(5);
    ASSERT_TRUE(waitForPolls(1));
    // value(0) gives a default-constructed call when the line has none, so a missing call does not
    // read past the end of the list.
    const auto callOn = [this](const char *number) { return ext(number)->calls.value(0); };

    // Park the talking call of 100: after the action's own refresh it is parked.
    ASSERT_TRUE(run(m_service->sendAction(APIEndpoint::operatorPark(),
                                          {{QStringLiteral("call_id"), QStringLiteral("c-100")}},
                                          QStringLiteral("aparcar la llamada"))));
    // The test passed only call_id; the service added "operator" itself from the SIP user name in
    // the keychain.
    EXPECT_EQ(lastBody(QStringLiteral("park"))[QStringLiteral("operator")].toString(), QStringLiteral("201"));
    EXPECT_TRUE(ext("100")->calls.isEmpty());
    ASSERT_EQ(m_service->parked().size(), 2);
    EXPECT_TRUE(std::any_of(m_basics.log.entries().cbegin(), m_basics.log.entries().cend(),
                            [](const LogEntry &e) {
                                return e.message.startsWith(QStringLiteral("<<< OK (/operator.php?action=park): call_id="));
                            }));

    // Retrieve it onto 202, hold and resume it, hang it up.
    const ParkedCall parked = m_service->parked().last();
    ASSERT_TRUE(run(m_service->retrieveParked(parked, QStringLiteral("203"))));
    EXPECT_EQ(m_service->parked().size(), 1);
    // The call is read back from the panel for its current id, which the hold, resume and hang-up
    // below use. The caller's number is compared to show that it is the same call, now on 203.
    const LiveCall retrieved = callOn("203");
    EXPECT_EQ(retrieved.peerNumber, parked.peerNumber);
    const auto withCall = [&](APIEndpoint endpoint, const char *verb) {
        return run(m_service->sendAction(endpoint, {{QStringLiteral("call_id"), retrieved.id}}, QString::fromUtf8(verb)));
    };
    ASSERT_TRUE(withCall(APIEndpoint::operatorHold(), "retener la llamada"));
    EXPECT_EQ(callOn("203").state, LiveCallState::held);
    ASSERT_TRUE(withCall(APIEndpoint::operatorResume(), "reanudar la llamada"));
    EXPECT_EQ(callOn("203").state, LiveCallState::talking);
    ASSERT_TRUE(withCall(APIEndpoint::operatorHangup(), "colgar la llamada"));
    EXPECT_TRUE(ext("203")->calls.isEmpty());

    // Transfer the call of 200 to 201, keeping what the target looks like.
    ASSERT_TRUE(run(m_service->transferCall(QStringLiteral("c-200"), QStringLiteral("Ext. 1-01"), false)));
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("to")].toString(), QStringLiteral("101"));
    EXPECT_EQ(callOn("101").state, LiveCallState::ringing);
    EXPECT_TRUE(ext("200")->calls.isEmpty());

    // Pick up the ringing call of 202 on the operator's own line.
    ASSERT_TRUE(run(m_service->sendAction(APIEndpoint::operatorPickup(), {{QStringLiteral("target"), QStringLiteral("202")}},
                                          QStringLiteral("capturar la llamada"))));
    EXPECT_TRUE(ext("202")->calls.isEmpty());
    EXPECT_EQ(callOn("201").state, LiveCallState::talking);

    // Do-not-disturb, supervision and queue agents.
    ASSERT_TRUE(run(m_service->setDND(QStringLiteral("100"), true)));
    EXPECT_TRUE(ext("100")->dnd);
    // Compared as a JSON value, so the flag has to travel as a boolean; the text "true" would not
    // match.
    EXPECT_EQ(lastBody(QStringLiteral("set_dnd"))[QStringLiteral("dnd")], QJsonValue(true));
    // Goes through every supervision mode so that each one's raw value is checked in the request.
    for (SupervisorMode mode : allSupervisorModes) {
        ASSERT_TRUE(run(m_service->monitorCall(QStringLiteral("300"), mode)));
        EXPECT_EQ(lastBody(QStringLiteral("monitor"))[QStringLiteral("mode")].toString(), rawValue(mode));
    }
    ASSERT_TRUE(run(m_service->setQueueAgentState(QStringLiteral("900"), QStringLiteral("201"), QStringLiteral("pause"))));
    // Yields false for a missing queue, agent list or agent as well as for an agent who is not
    // paused. The true result after "pause" is what proves that agent 201 of queue 900 exists, and
    // gives the later false its meaning.
    const auto agentPaused = [this] {
        for (const QueueStatus &q : m_service->queues()) {
            if (q.number == QStringLiteral("900") && q.agents) {
                for (const QueueAgent &a : *q.agents) {
                    if (a.number == QStringLiteral("201"))
                        return a.paused;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(agentPaused());
    ASSERT_TRUE(run(m_service->setQueueAgentState(QStringLiteral("900"), QStringLiteral("201"), QStringLiteral("unpause"))));
    EXPECT_FALSE(agentPaused());

    // The reads.
    const QList<CallRecord> history = run(m_service->fetchExtensionCalls(QStringLiteral("200")));
    ASSERT_FALSE(history.isEmpty());
    // Newest first. The strict comparison lets calls with the same start time stand in either
    // order.
    EXPECT_TRUE(std::is_sorted(history.cbegin(), history.cend(),
                               [](const CallRecord &a, const CallRecord &b) { return a.startTime > b.startTime; }));
    EXPECT_TRUE(run(m_service->fetchCopilot(QStringLiteral("c-300"))).has_value());
    // None of the actions above failed, and success must stay silent: a notice is posted for
    // failures.
    EXPECT_TRUE(m_notices.items().isEmpty());
}

TEST_F(OperatorServiceTest, RefusedAndFailedActionsPostTheirNotice)
{
    const QString hangup = QStringLiteral("/api/operator.php?action=hangup");
    const QJsonObject body{{QStringLiteral("call_id"), QStringLiteral("c-1")}};
    // HTTP 200 with success false is a refusal by the PBX. Its "message" goes to the log, while
    // the operator reads a fixed sentence built from the verb given to sendAction.
    m_server.sim().setReply(hangup, {200, R"({"success":false,"message":"busy","error":"x"})"});
    EXPECT_FALSE(run(m_service->sendAction(APIEndpoint::operatorHangup(), body, QStringLiteral("colgar la llamada"))));
    EXPECT_TRUE(logged(m_basics.log, QStringLiteral("<<< FALLÓ (/operator.php?action=hangup): busy")));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No se pudo colgar la llamada: la centralita no lo ha aceptado"));
    EXPECT_EQ(m_service->lastError(), std::nullopt) << "a refusal is no connection problem";

    // The last argument limits the forced status to one request. Unlike the refusal above, an HTTP
    // error is recorded in lastError as well as posted as a notice.
    m_server.sim().forceStatus(QStringLiteral("/api/operator.php?action=hold"), 403, R"({"success":false})", 1);
    EXPECT_FALSE(run(m_service->sendAction(APIEndpoint::operatorHold(), body, QStringLiteral("retener la llamada"))));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No se pudo retener la llamada: no está permitido desde esta extensión"));
    EXPECT_TRUE(m_service->lastError().has_value());

    // A transfer keeps "+", "*" and "#", refuses text and the own line, and
    // nothing reaches the PBX without an operator extension.
    const int before = m_server.sim().totalRequests();
    // "Juan" has no digit, "+", "*" or "#", so nothing is left to dial. "Ext. 1-01" in the test
    // before also has letters but is accepted, because digits remain.
    EXPECT_FALSE(run(m_service->transferCall(QStringLiteral("c-1"), QStringLiteral("Juan"), true)));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No se pudo transferir la llamada: el destino no es un número"));
    // The own-line check comes after the clean-up: "2 0 1" becomes "201", which equals the
    // operator's extension.
    EXPECT_FALSE(run(m_service->transferCall(QStringLiteral("c-1"), QStringLiteral("2 0 1"), true)));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No puedes transferir la llamada a tu propia extensión"));
    EXPECT_TRUE(logged(m_basics.log, QStringLiteral("Transfer BLOQUEADA: destino == operador (201)")));
    EXPECT_EQ(m_server.sim().totalRequests(), before);
    // The first pair drops spaces, brackets and the hyphen but keeps the plus sign. The other two
    // must pass unchanged, since a star or hash is part of what is dialled.
    for (const auto &[typed, sent] : {std::pair{"+34 (612) 345-678", "+34612345678"}, std::pair{"*8*101", "*8*101"},
                                      std::pair{"#21#", "#21#"}}) {
        EXPECT_TRUE(run(m_service->transferCall(QStringLiteral("c-1"), QString::fromLatin1(typed), false)));
        EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("to")].toString(), QString::fromLatin1(sent));
    }
    EXPECT_EQ(m_server.sim().requestCount(kPanel), 0) << "a stopped panel is not brought back by an action";

    // Removed while the service is running: the extension is looked up for each action, so the
    // change takes effect at once.
    ASSERT_TRUE(m_keychain.remove(Key::sipUsername).has_value());
    const int sent = m_server.sim().totalRequests();
    EXPECT_FALSE(run(m_service->setDND(QStringLiteral("100"), true)));
    EXPECT_EQ(m_server.sim().totalRequests(), sent);
    EXPECT_EQ(noticeTexts().last(),
              QStringLiteral("No se pudo cambiar «No molestar»: este equipo no tiene una extensión de operadora asignada"));
}

TEST_F(OperatorServiceTest, FailuresBackOffAndA401RefreshesTheTokenOnce)
{
    // Fails a single poll; the ones after it are answered in the ordinary way again.
    m_server.sim().forceStatus(kPanel, 500, R"({"success":false,"message":"caído"})", 1);
    m_service->startPolling(1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->consecutiveFailures() == 1; }, 5000));
    // A failed first poll also counts as loaded, so "loaded" means that an answer was taken in,
    // and isOnline tells whether it was good.
    EXPECT_TRUE(m_service->hasLoadedOnce());
    EXPECT_FALSE(m_service->isOnline());
    EXPECT_EQ(m_service->lastError(), QStringLiteral("Error del servidor (500): caído"));
    // The first failure doubles the period: 2 x 1.5 s = 3000 ms. The clock has not moved since, so
    // the difference is the full delay.
    EXPECT_EQ(m_clock.now().msecsTo(*m_service->backoff().notBefore), 3000);

    // Two 401s in a row ask the session for one refresh, whose new token the
    // next poll uses.
    m_server.sim().rotateTokens();
    ASSERT_TRUE(nextPollDue());
    m_clock.advance(std::chrono::milliseconds(3000));
    // The 401 asks for the new token at once but still counts as the second failure. The retry
    // therefore waits out the doubled delay, 4 x 1.5 s = 6 s, before it uses that token.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_refreshes == 1 && m_clock.pendingCount() == 1; }, 5000));
    EXPECT_EQ(m_service->consecutiveFailures(), 2);
    m_clock.advance(std::chrono::milliseconds(6000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->isOnline(); }, 5000)) << "the refreshed token works";
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_EQ(m_service->consecutiveFailures(), 0);
    // One good answer clears the whole back-off, so the next failure starts from the shortest
    // delay again.
    EXPECT_EQ(m_service->backoff(), PollBackoff{});
    const auto extensions = m_service->extensions();

    // A reply without data keeps the lists; after a success the next 401
    // asks for a refresh again.
    m_server.sim().setReply(kPanel, {200, R"({"success":false})"});
    // A direct refresh does not wait for the clock or the poll timer. The server did answer here,
    // so the panel stays online even though there is nothing to show.
    QCoro::waitFor(m_service->refresh());
    EXPECT_EQ(m_service->extensions(), extensions);
    EXPECT_TRUE(m_service->isOnline());
    m_server.sim().forceStatus(kPanel, 401, R"({"success":false})", 1);
    QCoro::waitFor(m_service->refresh());
    // Goes from 1 to 2 because a good poll lay between the two runs of 401s; within one run the
    // count would have stayed.
    EXPECT_EQ(m_refreshes, 2);
    EXPECT_FALSE(m_service->isOnline());
    EXPECT_EQ(m_service->extensions(), extensions) << "a failure keeps the last good panel";
}

TEST_F(OperatorServiceTest, UnauthorizedRunsAskOnceAndBackOffUpToAMinute)
{
    // Without a count the status stays in force, so the new token does not help and the run of
    // 401s never ends.
    m_server.sim().forceStatus(kPanel, 401, R"({"success":false})");
    m_service->startPolling(1.5);
    // Seconds to wait after each failure. The 1.5 s period doubles each time, 3, 6, 12, 24, 48,
    // and the next value, 96, is cut to 60, where it stays.
    const double expected[] = {3, 6, 12, 24, 48, 60, 60};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->consecutiveFailures() == i + 1; }, 5000)) << i;
        // The failure is counted before the next timer is set. Waiting for that timer makes sure
        // the advance below fires the next poll.
        ASSERT_TRUE(nextPollDue());
        EXPECT_EQ(m_clock.now().msecsTo(*m_service->backoff().notBefore), qint64(expected[i] * 1000)) << i;
        m_clock.advance(std::chrono::milliseconds(qint64(expected[i] * 1000)));
    }
    // Seven 401s in a row, one request for a token: another is not made until a poll succeeds,
    // which keeps a dead session from being asked again and again.
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_EQ(m_service->lastError(), QStringLiteral("Sesión expirada. Vincula el dispositivo de nuevo."));
}

TEST_F(OperatorServiceTest, ATimeOutIsATransientFailureCappedAtEightSeconds)
{
    // More than the test will ever request, so each poll runs into the client's time-out.
    m_server.sim().holdReplies(kPanel, 100);
    m_service->startPolling(1.5);
    // Same doubling as for a 401 but with a lower ceiling: 3, 6, then 12 cut to 8. A time-out may
    // pass quickly, so the panel keeps trying more often.
    const double expected[] = {3, 6, 8, 8};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->consecutiveFailures() == i + 1; }, 5000)) << i;
        ASSERT_TRUE(nextPollDue());
        EXPECT_EQ(m_clock.now().msecsTo(*m_service->backoff().notBefore), qint64(expected[i] * 1000)) << i;
        m_clock.advance(std::chrono::milliseconds(qint64(expected[i] * 1000)));
    }
    EXPECT_TRUE(m_service->lastError().has_value());
    EXPECT_FALSE(m_service->isOnline());
    // A time-out says nothing about the token, so no new one is asked for.
    EXPECT_EQ(m_refreshes, 0);
    // The last advance made another poll due, which would be held like the rest.
    m_server.sim().releaseHeld();
}

TEST_F(OperatorServiceTest, AnOlderReplyNeverOverwritesANewerOne)
{
    // A long period keeps scheduled polls out of the way, so the order of replies is decided by
    // the test alone.
    m_service->startPolling(60);
    ASSERT_TRUE(waitForPolls(1));
    ASSERT_TRUE(ext("100")->calls.size() == 1);

    // The first refresh's answer is held; the PBX changes; a second refresh
    // is answered at once and shown; then the old answer lands.
    m_server.sim().holdReplies(kPanel, 1);
    // Deliberately not awaited: its reply is held, so waiting here would block until the time-out.
    // The task runs on by itself after the returned object is dropped.
    m_service->refresh();
    // Once the reply is held, its request is known to be older than the hang-up that follows. Just
    // one reply is held, so the refresh made by the hang-up gets through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().heldCount() == 1; }, 5000));
    ASSERT_TRUE(run(m_service->sendAction(APIEndpoint::operatorHangup(), {{QStringLiteral("call_id"), QStringLiteral("c-100")}},
                                          QStringLiteral("colgar la llamada"))));
    EXPECT_TRUE(ext("100")->calls.isEmpty());
    // Watches from the newer state on, so a single signal would reveal that the old snapshot was
    // applied, even briefly.
    QSignalSpy changed(m_service.get(), &OperatorService::extensionsChanged);
    m_server.sim().releaseHeld();
    // A request sent after the release is answered after it.
    EXPECT_TRUE(run(m_service->fetchCopilot(QStringLiteral("c-300"))).has_value());
    EXPECT_TRUE(ext("100")->calls.isEmpty()) << "the older snapshot was dropped";
    EXPECT_EQ(changed.count(), 0);

    // A reply still in flight when polling stops changes nothing.
    m_server.sim().holdReplies(kPanel, 1);
    m_service->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().heldCount() == 1; }, 5000));
    // The held request belongs to a panel that no longer runs. If its reply were applied, the
    // lists just emptied would fill again and hasLoadedOnce would turn true.
    m_service->stopPolling();
    m_server.sim().releaseHeld();
    // A request sent after the release is answered after it.
    EXPECT_TRUE(run(m_service->fetchCopilot(QStringLiteral("c-300"))).has_value());
    EXPECT_TRUE(m_service->extensions().isEmpty());
    EXPECT_FALSE(m_service->hasLoadedOnce());
}

TEST_F(OperatorServiceTest, MalformedEntriesAreSkippedAndLoggedOnce)
{
    // Extension 100 is good, the second entry gives its number as a JSON number instead of text
    // and is dropped, and 102 has a call with an empty start date. That leaves two extensions and
    // one call. The lists absent from the reply do not make it fail.
    m_server.sim().setReply(kPanel, {200, R"({"success":true,"data":{"extensions":[{"number":"100","name":"Ana"},{"number":101},)"
                                          R"({"number":"102","calls":[{"id":"c","peer_number":"600123456","direction":"inbound","state":"ringing","started_at":""}]}]}})"});
    m_service->startPolling(1.5);
    ASSERT_TRUE(waitForPolls(1));
    ASSERT_EQ(m_service->extensions().size(), 2);
    ASSERT_EQ(m_service->liveCalls().size(), 1);
    EXPECT_EQ(m_service->liveCalls().first().call.startedAt, std::nullopt) << "no date is no clock";
    const auto warnings = [this] {
        // The "1" in the prefix is the number of entries skipped, so a reply with a different
        // number of bad ones would not be counted here.
        return std::count_if(m_basics.log.entries().cbegin(), m_basics.log.entries().cend(),
                             [](const LogEntry &e) { return e.message.startsWith(QStringLiteral("Panel: 1 elementos")); });
    };
    // Remembered as the baseline, so the check at the end is that repeated polls add nothing to
    // it.
    const auto first = warnings();
    EXPECT_GE(first, 1);
    m_clock.advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().requestCount(kPanel) == 2; }, 5000));
    // Awaited to its end, so at least one more identical reply has been handled when the warnings
    // are counted again.
    QCoro::waitFor(m_service->refresh());
    EXPECT_EQ(warnings(), first);
}

TEST_F(OperatorServiceTest, SidebarCountersFollowThePoll)
{
    // Created before polling starts, so it shows the empty state first and then has to follow the
    // service's changes.
    OperatorSidebarModel sidebar(*m_service, nullptr);
    EXPECT_EQ(sidebar.state(), OperatorSidebarModel::State{});
    m_service->startPolling(1.5);
    ASSERT_TRUE(waitForPolls(1));
    const OperatorSidebarModel::State &s = sidebar.state();
    EXPECT_EQ(s.parked, 1);
    // The expected values are worked out from the service's own queues. A queue alerts if someone
    // is waiting and either the longest wait is 60 s or more or at least four callers wait: one
    // caller at 75 s alerts, three at 20 s do not.
    qint64 waiting = 0;
    int alerts = 0;
    for (const QueueStatus &q : m_service->queues()) {
        waiting += q.waiting;
        alerts += q.waiting > 0 && (q.longestWaitSeconds >= 60 || q.waiting >= 4);
    }
    EXPECT_EQ(s.queueWaiting, waiting);
    EXPECT_EQ(s.queueAlerts, alerts);
    EXPECT_EQ(s.ringing, 1) << "the outside caller ringing on 202";
    EXPECT_FALSE(s.hideQueues);
    EXPECT_FALSE(s.hideParked);

    ASSERT_TRUE(run(m_service->sendAction(APIEndpoint::operatorRetrievePark(), {{QStringLiteral("park_id"), QStringLiteral("p-701")}},
                                          QStringLiteral("recuperar la llamada aparcada"))));
    // p-701 was the one parked call, so the counter drops from 1 to 0 with the refresh that
    // follows the action.
    EXPECT_EQ(sidebar.state().parked, 0);
}

TEST_F(OperatorServiceTest, PushedEventsPatchAtOnceAndCoalesceRefreshes)
{
    m_service->startPolling(60);
    ASSERT_TRUE(waitForPolls(1));
    // Starts from a quiet state with just the poll timer pending, so later requests can be put
    // down to the pushed events.
    ASSERT_TRUE(nextPollDue());
    ASSERT_FALSE(m_softphone.watchLists.isEmpty());
    // The fake keeps every list it was given; the last one is the list in force.
    EXPECT_EQ(m_softphone.watchLists.last().size(), 14) << "the user extensions, not queues or IVRs";
    const auto post = [this](const char *name, std::optional<QMap<QString, AnyCodable>> data) {
        m_basics.events.postWebSocketEvent(WebSocketEvent{QString::fromLatin1(name), std::move(data)});
    };
    // Baseline for the request count. The poll period is 60 s and the clock moves by 250 ms in
    // all, so any further request comes from an event.
    const int polls = m_server.sim().requestCount(kPanel);

    // Do-not-disturb is patched without asking the PBX; no "dnd" clears it.
    post("presence.changed", QMap<QString, AnyCodable>{{QStringLiteral("extension"), {QStringLiteral("101")}},
                                                      {QStringLiteral("dnd"), {true}}});
    EXPECT_TRUE(ext("101")->dnd);
    EXPECT_EQ(ext("101")->effectivePresence(), PresenceState::dnd);
    post("presence.changed", QMap<QString, AnyCodable>{{QStringLiteral("extension"), {QStringLiteral("101")}}});
    EXPECT_FALSE(ext("101")->dnd);

    // An ended call leaves at once and frees its lamp; a burst of call
    // events makes one refresh, 150 ms after the last.
    const auto tracked = [this](const char *id) {
        return std::any_of(m_service->liveCalls().cbegin(), m_service->liveCalls().cend(),
                           [id](const OperatorService::LiveCallEntry &e) { return e.call.id == QLatin1String(id); });
    };
    ASSERT_TRUE(tracked("c-100"));
    post("call.ended", QMap<QString, AnyCodable>{{QStringLiteral("id"), {QStringLiteral("c-100")}},
                                                {QStringLiteral("extension"), {QStringLiteral("100")}}});
    EXPECT_FALSE(tracked("c-100"));
    // The lamp of 100 is told as well; left busy, it would contradict the list from which the call
    // was just removed.
    EXPECT_EQ(m_softphone.freed, QStringList{QStringLiteral("100")});
    // Each event starts the 150 ms wait again. The ten take 100 ms, then the agent event restarts
    // the wait once more, so nothing is due until 250 ms after the first of them. A wait counted
    // from the first event would already have ended within the 149 ms advance.
    for (int i = 0; i < 10; ++i) {
        post("call.updated", std::nullopt);
        m_clock.advance(std::chrono::milliseconds(10));
    }
    post("agent.login", QMap<QString, AnyCodable>{{QStringLiteral("extension"), {QStringLiteral("101")}}});
    m_clock.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(m_server.sim().requestCount(kPanel), polls);
    m_clock.advance(std::chrono::milliseconds(1));
    // The request count alone rises too early; the refresh must also be over before its result is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->refreshesInFlight() == 0 && m_server.sim().requestCount(kPanel) == polls + 1; }, 5000));
    EXPECT_TRUE(tracked("c-100")) << "the PBX still lists it, so the poll brings it back";

    // Stopped, the events do nothing.
    m_service->stopPolling();
    post("presence.changed", QMap<QString, AnyCodable>{{QStringLiteral("extension"), {QStringLiteral("101")}},
                                                      {QStringLiteral("dnd"), {true}}});
    post("call.updated", std::nullopt);
    // Neither the poll timer nor the wait that gathers events is left, so nothing can wake the
    // stopped service.
    EXPECT_EQ(m_clock.pendingCount(), 0);
    EXPECT_TRUE(m_service->extensions().isEmpty());
    EXPECT_EQ(m_softphone.watchLists.last(), QStringList()) << "stopping stops the watching";
}

TEST_F(OperatorServiceTest, AnUnchangedAnswerCountsAsMuchAsANewOne)
{
    // The PBX stands still: every poll brings the same bytes, which are not
    // decoded again but must still be applied.
    m_service->startPolling(60);
    ASSERT_TRUE(waitForPolls(1));
    ASSERT_TRUE(nextPollDue());
    const auto tracked = [this](const char *id) {
        return std::any_of(m_service->liveCalls().cbegin(), m_service->liveCalls().cend(),
                           [id](const OperatorService::LiveCallEntry &e) { return e.call.id == QLatin1String(id); });
    };
    ASSERT_TRUE(tracked("c-100"));

    // A pushed do-not-disturb the PBX does not confirm is undone by the next poll.
    m_basics.events.postWebSocketEvent(WebSocketEvent{
        QStringLiteral("presence.changed"),
        QMap<QString, AnyCodable>{{QStringLiteral("extension"), {QStringLiteral("101")}}, {QStringLiteral("dnd"), {true}}}});
    ASSERT_TRUE(ext("101")->dnd);
    // The pushed value is laid over the last panel. This answer equals the one before the push,
    // yet it has to be applied again for the patch to disappear.
    run(m_service->refresh());
    EXPECT_FALSE(ext("101")->dnd);

    // Calls the PBX keeps listing are seen again by each poll, well past the
    // time an unseen call survives.
    for (int i = 0; i < 4; ++i) {
        // 20 s pass in four steps, below the 60 s period, so the refreshes made here are the only
        // ones that can keep the call alive.
        m_clock.advance(std::chrono::seconds(5));
        run(m_service->refresh());
        ASSERT_TRUE(tracked("c-100")) << "after " << (i + 1) * 5 << " s";
    }
    // And a change after a run of equal answers is taken in.
    ASSERT_TRUE(run(m_service->sendAction(APIEndpoint::operatorHangup(), {{QStringLiteral("call_id"), QStringLiteral("c-100")}},
                                          QStringLiteral("colgar la llamada"))));
    run(m_service->refresh());
    EXPECT_TRUE(ext("100")->calls.isEmpty());
}

TEST_F(OperatorServiceTest, FreshLampsAndTheOwnCallShowBeforeThePoll)
{
    m_service->startPolling(60);
    ASSERT_TRUE(waitForPolls(1));
    EXPECT_EQ(ext("101")->presence, PresenceState::available);
    m_softphone.blf.insert(QStringLiteral("101"), BLFState::busy);
    // State and time are stored before the signal, because the service reads both while handling
    // it. The current time marks the lamp as newer than the panel's own data.
    m_softphone.changedAt.insert(QStringLiteral("101"), m_clock.now());
    Q_EMIT m_softphone.lampsChanged();
    // Checked without waiting or advancing the clock: the signal is handled within the emit, so a
    // busy lamp shows as talking ahead of any poll.
    EXPECT_EQ(ext("101")->presence, PresenceState::talking);

    // A free lamp drops the tracked calls of that line at once.
    m_softphone.blf.insert(QStringLiteral("302"), BLFState::free);
    m_softphone.changedAt.insert(QStringLiteral("302"), m_clock.now());
    Q_EMIT m_softphone.lampsChanged();
    EXPECT_TRUE(std::none_of(m_service->liveCalls().cbegin(), m_service->liveCalls().cend(),
                             [](const OperatorService::LiveCallEntry &e) { return e.extNumber == QStringLiteral("302"); }));
    EXPECT_EQ(ext("302")->presence, PresenceState::available);
}

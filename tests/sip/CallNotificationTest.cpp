/*
 * Follows incoming call notifications from the call to the desktop and back, with a test
 * notification server on the desktop side. The fixture joins that server, a SIP engine and the
 * call manager; the first test posts notifications directly, the other two have a second account
 * ring the engine through Kamailio. Posts, closings and button presses arrive asynchronously, so
 * the tests wait for an effect before relying on it.
 */
#include "SipTestEngine.h"

#include "platform/DesktopNotifications.h"
#include "sip/CallManager.h"
#include "support/KamailioServer.h"
#include "support/NotificationServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class CallNotificationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus is asked for only once the server is up. If it cannot start, the fatal failure
        // makes GoogleTest skip the test body, which would otherwise use null pointers.
        ASSERT_TRUE(server.start());
        notifications = std::make_unique<DesktopNotifications>(server.clientBus());
        calls = std::make_unique<CallManager>(engine.log, engine.silentRing, *notifications);
        engine.sip->setCallManager(calls.get());
    }
    // The count must match exactly: one that has already gone past it runs out the five seconds
    // just like one that falls short.
    bool waitPosted(qsizetype count)
    {
        return SipFarEnd::waitFor([&] { return server.posted().size() == count; }, 5000);
    }

    // Members are destroyed in reverse order, so the call manager goes before the notifications,
    // log and switch it was built from, and the server goes last.
    NotificationServer server;
    SipTestEngine engine;
    std::unique_ptr<DesktopNotifications> notifications;
    std::unique_ptr<CallManager> calls;
};

TEST_F(CallNotificationTest, IncomingCallNotificationTextsAndReplacement)
{
    struct Case {
        bool silent;
        std::optional<QString> name;
        QString title;
        QString body;
    };
    // A name goes in front with the number in brackets, while a missing name and an empty one both
    // leave the bare number, as the second and third cases show.
    const QList<Case> cases{
        {false, QStringLiteral("Ana"), QStringLiteral("Llamada entrante"), QStringLiteral("Ana (2002)")},
        {true, std::nullopt, QStringLiteral("Llamada entrante · Silencio"), QStringLiteral("2002")},
        {false, QString(), QStringLiteral("Llamada entrante"), QStringLiteral("2002")},
    };
    qsizetype n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        engine.silentRing.setEnabled(c.silent);
        std::optional<bool> accepted;
        calls->notifyIncomingCall(QStringLiteral("2002"), c.name, [&](bool ok) { accepted = ok; });
        ASSERT_TRUE(waitPosted(++n));
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return accepted.has_value(); }, 5000));
        EXPECT_TRUE(*accepted);
        const auto &posted = server.posted().last();
        EXPECT_EQ(posted.summary, c.title);
        EXPECT_EQ(posted.body, c.body);
        EXPECT_EQ(posted.hints.value(QStringLiteral("category")).toString(), CallManager::incomingCategory);
        EXPECT_EQ(posted.hints.contains(QStringLiteral("suppress-sound")), c.silent);
        // Desktop notifications take their actions as a flat list of key and label pairs; the keys
        // are what the next test sends back through invokeAction.
        EXPECT_EQ(posted.actions,
                  (QStringList{QStringLiteral("default"), QStringLiteral("Mostrar"), QStringLiteral("ANSWER_CALL"),
                               QStringLiteral("Contestar"), QStringLiteral("DECLINE_CALL"), QStringLiteral("Rechazar")}));
        // One at a time: every later post replaces the first.
        EXPECT_EQ(posted.replacesId, n == 1 ? 0u : server.posted().first().id);
    }
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Llamada entrante de 2002 (Silencio: aviso sin sonido)")));
    calls->withdrawIncomingCall();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return server.closed().size() == 1; }, 5000));
    // The three posts shared one notification, so a single closing under the first id takes it
    // away.
    EXPECT_EQ(server.closed().first(), server.posted().first().id);

    // With the main window in front the application shows the call itself.
    calls->setMainWindowFrontmost([] { return true; });
    bool accepted = false;
    calls->notifyIncomingCall(QStringLiteral("2003"), std::nullopt, [&](bool ok) { accepted = ok; });
    // There is no wait here: the result has to be in by the time notifyIncomingCall returns.
    EXPECT_TRUE(accepted);
    // A later call with the window behind marks the end: posts reach the
    // server in order, so one for 2003 would come before it.
    calls->setMainWindowFrontmost([] { return false; });
    calls->notifyIncomingCall(QStringLiteral("2004"), std::nullopt, [](bool) {});
    ASSERT_TRUE(waitPosted(n + 1));
    EXPECT_EQ(server.posted().size(), n + 1);
    // The cases made three posts, so this is the fourth; a post for 2003 would have taken that
    // place and shown its number here.
    EXPECT_EQ(server.posted().last().body, QStringLiteral("2004"));
}

TEST_F(CallNotificationTest, ActionsAnswerAndDeclineTheRingingCall)
{
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
    ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd caller(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(caller.registerAndWait());
    QSignalSpy shown(calls.get(), &CallManager::showMainWindowRequested);

    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    ASSERT_TRUE(waitPosted(1));
    // A post seen by the server does not mean that the application has its result yet, so the
    // button press waits for the logged result too.
    ASSERT_TRUE(engine.waitLog(QStringLiteral("Notificación entrante: OK")));
    server.invokeAction(server.posted().last().id, QStringLiteral("ANSWER_CALL"));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Usuario contestó desde el aviso")));
    EXPECT_EQ(shown.count(), 1);
    // Answering takes the notification away.
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return server.closed().contains(server.posted().last().id); }, 5000));
    ASSERT_TRUE(caller.terminate());
    ASSERT_TRUE(engine.waitCallState(std::nullopt));

    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    ASSERT_TRUE(waitPosted(2));
    // The default action only brings the window forward: the call keeps ringing and the same
    // notification can still decline it.
    server.invokeAction(server.posted().last().id, QStringLiteral("default"));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return shown.count() == 2; }, 5000));
    EXPECT_EQ(engine.callState(), ActiveCallState::ringing);
    server.invokeAction(server.posted().last().id, QStringLiteral("DECLINE_CALL"));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return caller.state() == QStringLiteral("Released"); }, 10'000));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Usuario rechazó desde el aviso")));
    EXPECT_EQ(shown.count(), 2);
    // last() must not be called on an empty list, hence the fatal check. A declined call goes into
    // the history as missed.
    ASSERT_FALSE(engine.history.isEmpty());
    EXPECT_EQ(engine.history.last().status, CallStatus::missed);
}

TEST_F(CallNotificationTest, SilentRingIsLoggedAndKeptAcrossLaunches)
{
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
    ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd caller(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(caller.registerAndWait());

    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    // The switch is off for the first call, so finding this line later proves that it was written
    // after the switch went on.
    EXPECT_FALSE(engine.hasLog(QStringLiteral("Silencio activo: la entrante se muestra SIN sonar en este equipo")));
    // Switched on while it rings: the call stays and can still be answered.
    engine.silentRing.setEnabled(true);
    // Setting the value it already has must not log a second time.
    engine.silentRing.setEnabled(true);
    EXPECT_EQ(engine.countLog(QStringLiteral("Silencio → ACTIVADO (este equipo no suena; la extensión sigue sonando)")), 1);
    engine.sip->answerCall();
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    engine.sip->hangupCall();
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    // The caller's core refuses a new call until the last one is released.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return caller.state() == QStringLiteral("Released"); }, 10'000));

    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Silencio activo: la entrante se muestra SIN sonar en este equipo")));
    ASSERT_TRUE(waitPosted(2));
    EXPECT_EQ(server.posted().last().summary, QStringLiteral("Llamada entrante · Silencio"));

    // A new switch reads the stored value.
    SilentRingManager relaunched(engine.log);
    EXPECT_TRUE(relaunched.isEnabled());
    // Turned off only now, since the relaunched switch above has to find the stored value still
    // on.
    engine.silentRing.setEnabled(false);
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Silencio → desactivado (el equipo vuelve a sonar)")));
}

} // namespace

#include "SipTestEngine.h"

#include "support/KamailioServer.h"
#include "support/SippProcess.h"
#include "support/SippScenarios.h"

#include <QRegularExpression>
#include <QSettings>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

bool before(const QStringList &lines, const QString &first, const QString &second)
{
    const qsizetype a = lines.indexOf(first);
    const qsizetype b = lines.indexOf(second);
    return a >= 0 && b >= 0 && a < b;
}

class SIPRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString(); }
    KamailioServer kamailio;
};

TEST_F(SIPRecoveryTest, LadderGivesUpAfterFourAttemptsThatBringNoAnswer)
{
    // A registrar that swallows every REGISTER: each attempt finds the
    // previous one still in progress.
    QUdpSocket blackHole;
    ASSERT_TRUE(blackHole.bind(QHostAddress::LocalHost, 0));
    SipTestEngine e(0.01);
    e.sip->configure(e.account(QStringLiteral("2001"), blackHole.localPort()));
    e.sip->registerAccount();
    e.sip->scheduleReconnect();
    ASSERT_TRUE(e.waitLog(QStringLiteral("Reconexión fallida tras 4 intentos — reconectar manualmente"), 15'000))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    const QStringList lines = e.messages();
    const QStringList retries{QStringLiteral("Reintento de registro #1 (tras 5s)"),
                              QStringLiteral("Reintento de registro #2 (tras 15s)"),
                              QStringLiteral("Reintento de registro #3 (tras 30s)"),
                              QStringLiteral("Reintento de registro #4 (tras 60s)")};
    for (qsizetype i = 0; i + 1 < retries.size(); ++i)
        EXPECT_TRUE(before(lines, retries[i], retries[i + 1])) << retries[i].toStdString();
    EXPECT_EQ(e.countLog(QStringLiteral("register() ignorado: registro ya en curso")), 4);
    EXPECT_FALSE(e.hasLog(QStringLiteral("Reconexión exitosa")));
}

// On a clock the test moves by hand, each step of the ladder comes exactly
// when its wait is over and not a millisecond sooner: 5 s to the first
// attempt, 10 s to look at its result, then 15, 30 and 60 s to the next.
TEST_F(SIPRecoveryTest, LadderStepsComeExactlyWhenTheirWaitsAreOver)
{
    QUdpSocket blackHole;
    ASSERT_TRUE(blackHole.bind(QHostAddress::LocalHost, 0));
    ManualClock clock;
    SipTestEngine e(1.0, [&](SIPManager::Options &o) { o.clock = &clock; });
    e.sip->configure(e.account(QStringLiteral("2001"), blackHole.localPort()));
    e.sip->registerAccount();
    e.sip->scheduleReconnect();
    struct Step {
        int waitMs;
        const char *line;
    };
    const Step steps[] = {
        {5'000, "Reintento de registro #1 (tras 5s)"},
        {10'000 + 15'000, "Reintento de registro #2 (tras 15s)"},
        {10'000 + 30'000, "Reintento de registro #3 (tras 30s)"},
        {10'000 + 60'000, "Reintento de registro #4 (tras 60s)"},
        {10'000, "Reconexión fallida tras 4 intentos — reconectar manualmente"},
    };
    for (const Step &step : steps) {
        const QString line = QString::fromUtf8(step.line);
        SCOPED_TRACE(step.line);
        clock.advance(std::chrono::milliseconds(step.waitMs - 1));
        EXPECT_FALSE(e.hasLog(line));
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(e.countLog(line), 1);
    }
    EXPECT_FALSE(e.hasLog(QStringLiteral("Reconexión exitosa")));
}

// A registrar that refuses for its own reasons (503) for longer than a whole
// ladder would take (150 s): each refusal is met by the first wait's attempt
// again, never by a give-up, and the first attempt after the registrar is back
// takes the line. Refused credentials are not retried (SIPRegistrationTest).
TEST(SIPRecoveryLadderTest, EveryRefusalIsTriedAgainAfterTheFirstWaitUntilTheRegistrarTakesTheLine)
{
    // 1 + 31 retries 5 s apart: 155 s of refusals on the clock.
    constexpr int refusals = 32;
    SippProcess down;
    ASSERT_TRUE(down.start(sippscenarios::answersRegister(QStringLiteral("503 Service Unavailable")), 0,
                           {QStringLiteral("-m"), QString::number(refusals)}));
    ManualClock clock;
    SipTestEngine e(1.0, [&](SIPManager::Options &o) { o.clock = &clock; });
    e.sip->configure(e.account(QStringLiteral("2001"), down.port()));
    const QString refused = QStringLiteral("REGISTER FAILED: Service Unavailable");
    const QString retry = QStringLiteral("Reintento de registro #1 (tras 5s)");
    const QString giveUp = QStringLiteral("Reconexión fallida tras 4 intentos — reconectar manualmente");
    e.sip->registerAccount();
    for (int answered = 1; answered <= refusals; ++answered) {
        SCOPED_TRACE(answered);
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return e.countLog(refused) == answered; }, 10'000))
            << e.messages().join(QLatin1Char('\n')).toStdString();
        // The line says what the registrar said.
        EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::failed(QStringLiteral("Service Unavailable")));
        if (answered == refusals)
            break;
        clock.advance(std::chrono::milliseconds(4'999));
        EXPECT_EQ(e.countLog(retry), answered - 1);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(e.countLog(retry), answered);
    }
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Reintento de registro #2")));
    EXPECT_FALSE(e.hasLog(giveUp));
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Credenciales SIP rechazadas")));
    // One REGISTER per attempt reached the registrar, and no more.
    ASSERT_EQ(down.waitForFinished(10'000), 0) << down.output().toStdString();
    EXPECT_EQ(down.messages().count(QRegularExpression(QStringLiteral("^REGISTER sip:"),
                                                       QRegularExpression::MultilineOption)),
              refusals);

    // The registrar is back where it was.
    const int port = down.port();
    KamailioServer back;
    KamailioServer::Options options;
    options.firstPort = port;
    ASSERT_TRUE(back.start(options)) << back.errorText().toStdString();
    ASSERT_EQ(back.port(), port);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(e.countLog(retry), refusals);
    ASSERT_TRUE(e.waitRegistered()) << e.messages().join(QLatin1Char('\n')).toStdString();
    clock.advance(std::chrono::seconds(10));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Reconexión exitosa")));
    EXPECT_FALSE(e.hasLog(giveUp));
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());
}

TEST_F(SIPRecoveryTest, LadderEndsOnceRegistered)
{
    // The attempt's result is looked at 10 s (scaled) after it starts: leave
    // a loaded, sanitized run time to register within that window.
    SipTestEngine e(0.05);
    e.sip->configure(e.account(QStringLiteral("2001"), kamailio.port()));
    e.sip->scheduleReconnect();
    ASSERT_TRUE(e.waitLog(QStringLiteral("Reconexión exitosa")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Reintento de registro #1 (tras 5s)")));
    EXPECT_FALSE(e.hasLog(QStringLiteral("Reintento de registro #2 (tras 15s)")));
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());
}

TEST_F(SIPRecoveryTest, NetworkChangesAndWakeRefreshTheRegistration)
{
    SipTestEngine e(0.05);
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    const QString refreshed = QStringLiteral("REGISTER refrescado (cambio de red)");

    // The first path and its repeats are no change: nothing is logged and
    // no refresh is timed.
    ASSERT_TRUE(e.waitEngineIdle());
    Q_EMIT e.network->pathUpdated(true, QStringLiteral("eth0/wiredEthernet|gw1"));
    Q_EMIT e.network->pathUpdated(true, QStringLiteral("eth0/wiredEthernet|gw1"));
    EXPECT_EQ(e.clock.pendingCount(), 0);
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Red: ")));

    // A burst of changes gives one refresh, after the settling time.
    Q_EMIT e.network->pathUpdated(true, QStringLiteral("wlan0/wifi|gw2"));
    Q_EMIT e.network->pathUpdated(true, QStringLiteral("wlan0/wifi|gw3"));
    Q_EMIT e.network->pathUpdated(true, QStringLiteral("wlan0/wifi|gw4"));
    EXPECT_EQ(e.countLog(QStringLiteral("Red: cambio de red — se refrescará el registro SIP")), 3);
    EXPECT_FALSE(e.hasLog(refreshed));
    ASSERT_TRUE(e.waitLog(refreshed));
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_EQ(e.countLog(refreshed), 1);

    // Lost and regained, even on the same path: a refresh.
    Q_EMIT e.network->pathUpdated(false, QString());
    Q_EMIT e.network->pathUpdated(false, QString());
    EXPECT_EQ(e.countLog(QStringLiteral("Red perdida")), 1);
    Q_EMIT e.network->pathUpdated(true, QStringLiteral("wlan0/wifi|gw4"));
    ASSERT_TRUE(e.waitLog(QStringLiteral("REGISTER refrescado (red recuperada)")));

    Q_EMIT e.sleep->willSleep();
    EXPECT_TRUE(e.hasLog(QStringLiteral("El equipo entra en reposo — el registro SIP se mantiene")));
    Q_EMIT e.sleep->didWake();
    EXPECT_TRUE(e.hasLog(QStringLiteral("El equipo ha despertado — refrescando registro SIP")));
    ASSERT_TRUE(e.waitLog(QStringLiteral("REGISTER refrescado (despertar del reposo)")));

    // The check 12 s (scaled) after each refresh finds the line registered.
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Registro no recuperado tras")));
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());

    // The registrar still reaches this line.
    SipFarEnd caller(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(caller.registerAndWait());
    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    EXPECT_TRUE(e.waitCallState(ActiveCallState::ringing));
}

// The core leaves the watch of the machine's addresses to the network monitor:
// a new address on the same network (no interface or gateway changed) must
// still bring the line back from it, and no address at all takes it down.
TEST_F(SIPRecoveryTest, TheLineFollowsTheLocalAddressesTheMonitorReports)
{
    SipTestEngine e(0.05);
    // Heard before the core exists: the core starts from it.
    Q_EMIT e.network->localAddressesUpdated(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    ASSERT_TRUE(e.waitEngineIdle());
    const QString registered = QStringLiteral("REGISTER 200 OK — Registrado");
    const auto registeredAgain = [&](int earlier) {
        return SipFarEnd::waitFor([&] { return e.countLog(registered) > earlier; }, 10'000) && e.waitEngineIdle();
    };

    // The same addresses again change nothing.
    int earlier = e.countLog(registered);
    Q_EMIT e.network->localAddressesUpdated(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Dirección local")));

    Q_EMIT e.network->localAddressesUpdated(QStringLiteral("10.1.2.3,fd00::3"));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Dirección local nueva (10.1.2.3,fd00::3) — se rehacen las conexiones SIP")));
    EXPECT_TRUE(registeredAgain(earlier)) << e.messages().join(u'\n').toStdString();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());

    // No way out: the core stops; the way back: it registers again.
    earlier = e.countLog(registered);
    Q_EMIT e.network->localAddressesUpdated(QString());
    EXPECT_TRUE(e.hasLog(QStringLiteral("Sin dirección local hacia fuera — el motor SIP espera a la red")));
    Q_EMIT e.network->localAddressesUpdated(QStringLiteral("10.1.2.3,fd00::3"));
    EXPECT_TRUE(
        e.hasLog(QStringLiteral("Dirección local disponible (10.1.2.3,fd00::3) — el motor SIP vuelve a la red")));
    EXPECT_TRUE(registeredAgain(earlier)) << e.messages().join(u'\n').toStdString();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());

    // The registrar still reaches this line.
    SipFarEnd caller(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(caller.registerAndWait());
    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    EXPECT_TRUE(e.waitCallState(ActiveCallState::ringing));
}

TEST_F(SIPRecoveryTest, RegisterRightAfterUnregisterKeepsTheLine)
{
    SipTestEngine e(0.2);
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    e.sip->setUserDisconnected(true);
    e.sip->unregister();
    e.sip->restoreFromKeychain();
    EXPECT_FALSE(e.sip->userDisconnected());
    ASSERT_TRUE(e.waitRegistered());
    // Past the delayed clean-up of the unregistration.
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_FALSE(e.hasLog(QStringLiteral("Desregistrado")));
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());
    SipFarEnd caller(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(caller.registerAndWait());
    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    EXPECT_TRUE(e.waitCallState(ActiveCallState::ringing));
}

TEST_F(SIPRecoveryTest, UnregisterTakesTheLineDownAndForgetAccountForgetsIt)
{
    SipTestEngine e(0.05);
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    e.sip->unregister();
    ASSERT_TRUE(e.waitLog(QStringLiteral("Desregistrado")));
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::unregistered());

    e.sip->forgetAccount();
    const QStringList lines = e.messages();
    EXPECT_TRUE(before(lines, QStringLiteral("Desregistrando..."), QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)")));
    EXPECT_FALSE(e.sip->config());
    e.sip->registerAccount();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::failed(QStringLiteral("No hay configuración SIP")));
}

TEST_F(SIPRecoveryTest, RegistrationAskedForDuringARingingCallWaitsForItsEnd)
{
    SipTestEngine e(0.05);
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd caller(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(caller.registerAndWait());
    ASSERT_TRUE(caller.call(QStringLiteral("2001")));
    ASSERT_TRUE(e.waitCallState(ActiveCallState::ringing));
    const int unregistered = e.countLog(QStringLiteral("Desregistrado"));
    e.sip->unregister();
    // The unregistration's delayed clean-up is done before the line is asked for again.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return e.countLog(QStringLiteral("Desregistrado")) > unregistered; }, 5000));
    e.sip->registerAccount();
    EXPECT_TRUE(e.hasLog(QStringLiteral("register() aplazado hasta que termine la llamada en curso/entrante")));
    EXPECT_TRUE(e.sip->registerDeferred());
    e.sip->rejectCall(false);
    EXPECT_TRUE(e.hasLog(QStringLiteral("Llamada terminada — ejecutando el registro aplazado")));
    EXPECT_TRUE(e.waitRegistered());
}

TEST(SIPAccountConfig, KeychainRestoreReadsPortAndTransportLeniently)
{
    struct Case {
        std::optional<QString> port;
        std::optional<QString> transport;
        qint64 expectedPort;
        SIPTransport expectedTransport;
    };
    const QList<Case> cases{
        {std::nullopt, std::nullopt, 5060, SIPTransport::udp},
        {QStringLiteral("+5070"), QStringLiteral("TCP"), 5070, SIPTransport::tcp},
        {QStringLiteral("5070 "), QStringLiteral("tcp"), 5060, SIPTransport::udp},
        {QStringLiteral("abc"), QStringLiteral("TLS"), 5060, SIPTransport::tls},
        {QString(), QStringLiteral("Udp"), 5060, SIPTransport::udp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port.value_or(QStringLiteral("(none)")).toStdString());
        SipTestEngine e;
        (void)e.keychain.set(QStringLiteral("ana"), KeychainManager::Key::sipUsername);
        (void)e.keychain.set(QStringLiteral("pw"), KeychainManager::Key::sipPassword);
        (void)e.keychain.set(QStringLiteral("127.0.0.1"), KeychainManager::Key::sipDomain);
        if (c.port)
            (void)e.keychain.set(*c.port, KeychainManager::Key::sipPort);
        if (c.transport)
            (void)e.keychain.set(*c.transport, KeychainManager::Key::sipTransport);
        EXPECT_TRUE(e.sip->restoreFromKeychain());
        ASSERT_TRUE(e.sip->config());
        EXPECT_EQ(e.sip->config()->port, c.expectedPort);
        EXPECT_EQ(e.sip->config()->transport, c.expectedTransport);
        // Stored back as read, on the keychain's queue.
        EXPECT_TRUE(SipFarEnd::waitFor(
            [&] {
                return e.keychain.get(KeychainManager::Key::sipPort) == QString::number(c.expectedPort)
                       && e.keychain.get(KeychainManager::Key::sipTransport) == rawText(c.expectedTransport);
            },
            5000));
    }
    SipTestEngine empty;
    EXPECT_FALSE(empty.sip->restoreFromKeychain());
    EXPECT_TRUE(empty.hasLog(QStringLiteral("Sin credenciales en Keychain")));
}

TEST(SIPAccountConfig, TransportOverrideAndNeedsRegistration)
{
    QSettings().setValue(QStringLiteral("sip_transport_override_v1"), QStringLiteral("UDP"));
    SipTestEngine e;
    SIPAccountConfig tls{QStringLiteral("ana"), QStringLiteral("pw"), QStringLiteral("pbx.example"), 5061,
                         SIPTransport::tls, std::nullopt};
    EXPECT_TRUE(e.sip->needsRegistration(tls));
    e.sip->configure(tls);
    EXPECT_EQ(e.sip->config()->transport, SIPTransport::udp);
    EXPECT_EQ(e.sip->provisionedConfig(), tls);
    // The keychain keeps the provisioned transport, not the override.
    EXPECT_TRUE(SipFarEnd::waitFor(
        [&] { return e.keychain.get(KeychainManager::Key::sipTransport) == QStringLiteral("TLS"); }, 5000));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Transporte provisionado TLS → OVERRIDE UDP")));
    QSettings().remove(QStringLiteral("sip_transport_override_v1"));

    // Unregistered: the same account still needs a registration.
    EXPECT_TRUE(e.sip->needsRegistration(tls));
    SIPAccountConfig withStun = tls;
    withStun.stunServer = QString();
    EXPECT_NE(withStun, tls);
    e.sip->activateDemoRegistration();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());
    EXPECT_TRUE(e.sip->needsRegistration(tls));
    e.sip->unregister();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::unregistered());
    EXPECT_FALSE(e.sip->isDemo());
}

} // namespace

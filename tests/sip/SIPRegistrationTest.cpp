#include "SipTestEngine.h"

#include "BuildConfig.h"

#include "platform/OpenSockets.h"
#include "support/KamailioServer.h"
#include "support/SippProcess.h"
#include "support/SippScenarios.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

class SIPRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KamailioServer::Options options;
        options.authUser = QStringLiteral("alice");
        options.authPassword = QStringLiteral("s3cret");
        ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
    }
    KamailioServer kamailio;
};

TEST_F(SIPRegistrationTest, RegistersWithDigestAuthAndLogsTheCoreSetUp)
{
    SipTestEngine e;
    e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp, QStringLiteral("s3cret")));
    e.sip->registerAccount();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registering());
    ASSERT_TRUE(e.waitRegistered()) << e.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(e.hasLog(QStringLiteral("REGISTER 200 OK — Registrado")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Linphone Core started OK")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Audio: AEC=ON, limiter=ON, mic=-3.0dB, speaker=0.0dB")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Vídeo habilitado: H264/VP8, auto-accept, cámara=StaticImage")));
    EXPECT_TRUE(e.hasLogStarting(QStringLiteral("Codecs: opus/48000")));

    // A second register while registered goes through its guards again.
    e.sip->registerAccount();
    e.sip->registerAccount();
    EXPECT_TRUE(e.hasLog(QStringLiteral("register() ignorado: registro ya en curso")));
    EXPECT_TRUE(e.waitRegistered());
    // The end of the account it replaced is not the line's.
    EXPECT_FALSE(e.hasLog(QStringLiteral("REGISTER cleared espurio (refresco) — ignorado")));
}

// The port drawn once for this computer may later be held by another
// program. Held alone, for one transport only, the line would fail over it
// at every launch; held shared, as the SIP stack shares its own, the core's
// bind would succeed and one of the two would lose its datagrams to the
// other. A new port is drawn before the core listens, used and kept, and
// the holder still gets what is sent to its port.
TEST_F(SIPRegistrationTest, ALocalPortAnotherProgramHoldsIsReplacedAndKept)
{
    struct Holder {
        const char *name;
        SIPTransport transport;
        QHostAddress address;
        QAbstractSocket::BindMode mode; // UDP only
    };
    const Holder holders[] = {
        {"TCP listener on every address", SIPTransport::tcp, QHostAddress(QHostAddress::Any), {}},
        {"UDP alone on every address", SIPTransport::udp, QHostAddress(QHostAddress::Any),
         QUdpSocket::DontShareAddress},
        {"UDP shared on 127.0.0.1", SIPTransport::udp, QHostAddress(QHostAddress::LocalHost), QUdpSocket::ShareAddress},
        {"UDP shared on ::1", SIPTransport::udp, QHostAddress(QHostAddress::LocalHostIPv6), QUdpSocket::ShareAddress},
    };
    for (const Holder &h : holders) {
        SCOPED_TRACE(h.name);
        const bool tcpHeld = h.transport == SIPTransport::tcp;
        QTcpServer tcp;
        QUdpSocket udp;
        ASSERT_TRUE(tcpHeld ? tcp.listen(h.address, 0) : udp.bind(h.address, 0, h.mode));
        const int held = tcpHeld ? tcp.serverPort() : udp.localPort();
        ASSERT_GE(held, 10000);
        QSettings().setValue(QStringLiteral("local_sip_port_v1"), held);

        SipTestEngine e;
        e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), h.transport, QStringLiteral("s3cret")));
        e.sip->registerAccount();
        ASSERT_TRUE(e.waitRegistered()) << e.messages().join(QLatin1Char('\n')).toStdString();
        const int kept = QSettings().value(QStringLiteral("local_sip_port_v1")).toInt();
        EXPECT_NE(kept, held);
        EXPECT_GE(kept, 10000);
        EXPECT_LE(kept, 65000);
        EXPECT_EQ(e.sip->localSIPPort(), kept);
        // Once, before the core was given any port.
        const auto lines = [&e](const QString &start) {
            return e.messages().filter(start).join(QLatin1Char('\n')).toStdString();
        };
        EXPECT_EQ(lines(QStringLiteral("Puerto SIP local ")),
                  QStringLiteral("Puerto SIP local %1 ocupado por otro programa — se usa %2").arg(held).arg(kept).toStdString());
        EXPECT_EQ(lines(QStringLiteral("Local SIP port fijado: ")),
                  QStringLiteral("Local SIP port fijado: %1").arg(kept).toStdString());

        // Nothing of this process but the holder is on its port, and what
        // reaches the port reaches the holder.
        int onHeldPort = 0;
        for (const OpenSocket &socket : openInternetSockets())
            onHeldPort += socket.localPort == held ? 1 : 0;
        EXPECT_EQ(onHeldPort, 1);
        const QHostAddress to = h.address == QHostAddress(QHostAddress::Any) ? QHostAddress(QHostAddress::LocalHost)
                                                                             : h.address;
        QTcpSocket client;
        QUdpSocket sender;
        if (tcpHeld) {
            client.connectToHost(to, quint16(held));
            EXPECT_TRUE(SipFarEnd::waitFor([&] { return tcp.hasPendingConnections(); }, 5000));
        } else {
            ASSERT_EQ(sender.writeDatagram("ping", to, quint16(held)), 4);
            ASSERT_TRUE(SipFarEnd::waitFor([&] { return udp.hasPendingDatagrams(); }, 5000));
            EXPECT_EQ(udp.receiveDatagram().data(), QByteArray("ping"));
        }
    }
}

// Retrying refused credentials on a timer only gets the account locked on
// the PBX: the line stays failed, saying why, until the user connects again.
TEST_F(SIPRegistrationTest, RefusedPasswordIsNotRetriedUntilConnectIsPressed)
{
    SipTestEngine e;
    e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp, QStringLiteral("wrong")));
    e.sip->registerAccount();
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15'000));
    EXPECT_TRUE(e.hasLogStarting(QStringLiteral("REGISTER FAILED: ")));
    EXPECT_TRUE(e.sip->registrationState().message().startsWith(QStringLiteral("credenciales rechazadas (401")))
        << e.sip->registrationState().message().toStdString();
    EXPECT_TRUE(e.hasLog(QStringLiteral("Credenciales SIP rechazadas — sin reintentos automáticos hasta pulsar Conectar")));

    // Neither the ladder, nor a network change, nor the provisioning sync
    // handing over the same account tries again.
    e.sip->refreshRegistration(QStringLiteral("cambio de red"));
    EXPECT_FALSE(e.sip->needsRegistration(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp,
                                                    QStringLiteral("wrong"))));
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Reintento de registro")));
    EXPECT_EQ(e.countLog(QStringLiteral("Registrando alice@127.0.0.1:") + QString::number(kamailio.port())
                         + QStringLiteral("...")),
              1);
    EXPECT_TRUE(e.sip->registrationState().is(SIPRegistrationState::Kind::failed));
    // A different account is worth a try.
    EXPECT_TRUE(e.sip->needsRegistration(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp,
                                                   QStringLiteral("s3cret"))));

    // "Conectar" with the password corrected in the keychain registers.
    ASSERT_TRUE(e.keychain.set(QStringLiteral("s3cret"), KeychainManager::Key::sipPassword));
    EXPECT_TRUE(e.sip->restoreFromKeychain());
    ASSERT_TRUE(e.waitRegistered()) << e.messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SIPRegistrationTest, ConnectTriesRefusedCredentialsOnceMore)
{
    SipTestEngine e;
    e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::tcp, QStringLiteral("wrong")));
    const QString attempt = QStringLiteral("Registrando alice@127.0.0.1:") + QString::number(kamailio.port())
                            + QStringLiteral("...");
    e.sip->registerAccount();
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15'000));
    EXPECT_TRUE(e.sip->restoreFromKeychain());
    EXPECT_EQ(e.countLog(attempt), 2);
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.countLog(QStringLiteral("Credenciales SIP rechazadas — sin reintentos automáticos hasta pulsar Conectar")) == 2; },
        15'000));
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_EQ(e.countLog(attempt), 2);
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Reintento de registro")));
}

// The echo switch is the engine's own state: a core started after the user
// turned it off starts without echo cancellation and limiter.
TEST_F(SIPRegistrationTest, CoreStartsWithTheEchoSwitchAsLeft)
{
    SipTestEngine e;
    e.sip->setEchoCancellation(false);
    EXPECT_FALSE(e.sip->coreAudio().has_value());
    e.sip->setMicGain(-6);
    e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp, QStringLiteral("s3cret")));
    e.sip->registerAccount();
    ASSERT_TRUE(e.waitRegistered());
    ASSERT_TRUE(e.sip->coreAudio().has_value());
    EXPECT_FALSE(e.sip->coreAudio()->echoCancellation);
    EXPECT_FALSE(e.sip->coreAudio()->echoLimiter);
    EXPECT_FLOAT_EQ(e.sip->coreAudio()->micGainDb, -6);
    EXPECT_TRUE(e.hasLog(QStringLiteral("Audio: AEC=OFF, limiter=OFF, mic=-6.0dB, speaker=0.0dB")));
    EXPECT_FALSE(e.sip->echoCancellationEnabled());

    e.sip->setEchoCancellation(true);
    EXPECT_TRUE(e.sip->coreAudio()->echoCancellation);
    EXPECT_TRUE(e.sip->coreAudio()->echoLimiter);
}

TEST_F(SIPRegistrationTest, ForbiddenFromSippRegistrarPublishesItsReason)
{
    SippProcess sipp;
    ASSERT_TRUE(sipp.start(sippscenarios::answersRegister(QStringLiteral("403 Forbidden"))));
    SipTestEngine e(0.01);
    e.sip->configure(e.account(QStringLiteral("bob"), sipp.port()));
    e.sip->registerAccount();
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15'000))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(e.sip->registrationState().message(), QStringLiteral("credenciales rechazadas (403 Forbidden)"));
    EXPECT_TRUE(e.hasLog(QStringLiteral("REGISTER FAILED: Forbidden")));
    // The registrar sees this platform and the build's own version.
    const QString userAgent = QStringLiteral("User-Agent: Corvalto-Linux/") + QLatin1String(corvalto::build::version);
    EXPECT_EQ(QLatin1String(corvalto::build::version), QLatin1String("0.1.0"));
    const QRegularExpression header(QStringLiteral("^") + QRegularExpression::escape(userAgent) + QStringLiteral("(\\s|$)"),
                                    QRegularExpression::MultilineOption);
    EXPECT_TRUE(header.match(sipp.messages()).hasMatch()) << sipp.messages().toStdString();
}

// What a failed registration publishes (the line's "Error: " text) and
// logs: the library's message, whatever the registrar's answer, or a
// registrar that is not there.
TEST(SIPRegistrationErrors, ReasonTexts)
{
    const struct {
        const char *statusLine; // empty: nothing listens on the registrar's TCP port
        const char *said;
    } cases[] = {
        {"404 Not Found", "Not Found"},
        {"408 Request Timeout", "Request Timeout"},
        {"480 Temporarily Unavailable", "Temporarily Unavailable"},
        {"405 Method Not Allowed", "Method Not Allowed"},
        {"", "io error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(*c.statusLine ? c.statusLine : "registrar not there");
        SippProcess sipp;
        // Bound and never listening: a connection to it is refused.
        QTcpSocket nobody;
        int port = 0;
        if (*c.statusLine) {
            ASSERT_TRUE(sipp.start(sippscenarios::answersRegister(QString::fromUtf8(c.statusLine))));
            port = sipp.port();
        } else {
            ASSERT_TRUE(nobody.bind(QHostAddress::LocalHost, 0));
            port = nobody.localPort();
        }
        // The retry ladder holds still: the line shows the failure as the
        // user reads it until the first retry.
        ManualClock clock;
        SipTestEngine e(1.0, [&](SIPManager::Options &o) { o.clock = &clock; });
        const SIPTransport transport = *c.statusLine ? SIPTransport::udp : SIPTransport::tcp;
        e.sip->configure(e.account(QStringLiteral("bob"), port, transport));
        e.sip->registerAccount();
        ASSERT_TRUE(SipFarEnd::waitFor(
            [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15'000))
            << e.messages().join(QLatin1Char('\n')).toStdString();
        const QString said = QString::fromUtf8(c.said);
        EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::failed(said));
        EXPECT_TRUE(e.hasLog(QStringLiteral("REGISTER FAILED: ") + said))
            << e.messages().join(QLatin1Char('\n')).toStdString();
        // Retried, unlike refused credentials.
        EXPECT_FALSE(e.hasLogStarting(QStringLiteral("Credenciales SIP rechazadas")));
        clock.advance(std::chrono::seconds(5));
        EXPECT_TRUE(e.hasLog(QStringLiteral("Reintento de registro #1 (tras 5s)")));
    }
    // The library gave no words.
    EXPECT_EQ(SIPManager::registrationFailureText(QString()), QStringLiteral("Fallo de registro"));
}

} // namespace

// The line's account goes to the keychain on its queue, never on the UI
// thread: a good write lands whole; a keyring that refuses one entry keeps
// the former account whole, the line still uses the new one, and the user is
// told (without the password anywhere).
TEST(SIPCredentials, AccountIsStoredOnTheQueueAndARefusalIsTold)
{
    using Key = KeychainManager::Key;
    SipTestEngine e;
    const auto inStore = [&](Key key) { return e.secrets.peek(KeychainManager::service(), KeychainManager::rawValue(key)); };

    e.sip->configure(e.account(QStringLiteral("alice"), 5070, SIPTransport::tcp, QStringLiteral("primera-clave")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return e.keychain.peek(Key::sipTransport) == QStringLiteral("TCP"); }, 5000));
    const std::pair<Key, QString> first[] = {{Key::sipUsername, QStringLiteral("alice")},
                                             {Key::sipPassword, QStringLiteral("primera-clave")},
                                             {Key::sipDomain, QStringLiteral("127.0.0.1")},
                                             {Key::sipPort, QStringLiteral("5070")},
                                             {Key::sipTransport, QStringLiteral("TCP")}};
    for (const auto &[key, value] : first)
        EXPECT_EQ(inStore(key), value) << KeychainManager::rawValue(key).toStdString();
    EXPECT_TRUE(e.notices.items().isEmpty());

    e.secrets.setFailurePolicy([](MemorySecretStore::Operation op, const QString &, const QString &account)
                                   -> std::optional<SecretStoreError> {
        if (op == MemorySecretStore::Operation::set && account == QStringLiteral("sip_password"))
            return SecretStoreError{SecretStoreError::Kind::locked, QStringLiteral("bloqueado")};
        return std::nullopt;
    });
    e.sip->configure(e.account(QStringLiteral("bob"), 5070, SIPTransport::tcp, QStringLiteral("segunda-clave")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !e.notices.items().isEmpty(); }, 5000));
    ASSERT_EQ(e.notices.items().size(), 1);
    EXPECT_EQ(e.notices.items().first().kind, Notice::Kind::error);
    EXPECT_EQ(e.notices.items().first().text,
              QStringLiteral("No se pudieron guardar las credenciales SIP en el llavero del sistema: desbloquéalo y vuelve a "
                             "intentarlo"));
    EXPECT_TRUE(e.hasLogStarting(QStringLiteral("No se pudieron guardar las credenciales SIP en el llavero")));
    for (const auto &[key, value] : first)
        EXPECT_EQ(inStore(key), value) << "the former account stays whole: " << KeychainManager::rawValue(key).toStdString();
    EXPECT_EQ(e.keychain.get(Key::sipUsername), QStringLiteral("alice"));
    ASSERT_TRUE(e.sip->config().has_value());
    EXPECT_EQ(e.sip->config()->username, QStringLiteral("bob"));
    for (const QString &line : e.messages())
        EXPECT_FALSE(line.contains(QStringLiteral("segunda-clave"))) << line.toStdString();

    // The same account again, once the keyring takes it: stored, nothing more told.
    e.secrets.setFailurePolicy({});
    e.sip->configure(e.account(QStringLiteral("bob"), 5070, SIPTransport::tcp, QStringLiteral("segunda-clave")));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return e.keychain.peek(Key::sipPassword) == QStringLiteral("segunda-clave"); }, 5000));
    EXPECT_EQ(inStore(Key::sipUsername), QStringLiteral("bob"));
    EXPECT_EQ(e.notices.items().size(), 1);
}

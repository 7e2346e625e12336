/*
 * Checks the SIP line card in two ways: against the real engine registering on a local SIP server,
 * and against a scripted engine whose registrar answers are given by the test. The keychain
 * supplies the account, and the card's button and menu drive the engine, whose state comes back as
 * text, colour and button label. The server is static and shared by the suite, started on first
 * use, while engine, OwnExtension and card are built new in each test.
 */
#include "sip/SipTestEngine.h"

#include "session/OwnExtension.h"
#include "session/OwnLinePanel.h"
#include "settings/views/SIPLineCard.h"
#include "support/KamailioServer.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

namespace {

// No operator panel here: the own line is whatever the keychain says.
class NoPanel final : public OwnLinePanel {
public:
    std::optional<QString> matchingShortNumber(const QString &) const override { return std::nullopt; }
    std::optional<QString> exactShortNumber(const QString &) const override { return std::nullopt; }
    QMetaObject::Connection followChanges(QObject *, std::function<void()>) override { return {}; }
};

} // namespace

// The line card: what the user reads and what "Conectar", "Desconectar" and
// the transport menu do. One test registers the real engine on Kamailio (the
// card showing a real registration); the other plays the registrar's answers
// through the scripted engine.
class LineStatusTest : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        // gtest runs this once after the last test of the suite; deleting null does nothing, so it
        // also works when no test started the server.
        delete s_kamailio;
        s_kamailio = nullptr;
    }
    void SetUp() override
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        // QSettings outlives a test and even the process, so a transport forced earlier would
        // change the label and the transport expected next.
        QSettings().remove(QStringLiteral("sip_transport_override_v1"));
    }
    void TearDown() override { ui::setAnimationsEnabled(true); }

    // Started by the first test on the real engine, kept for the suite.
    static KamailioServer *kamailio()
    {
        if (!s_kamailio) {
            KamailioServer::Options options;
            options.authUser = QStringLiteral("alice");
            options.authPassword = QStringLiteral("s3cret");
            s_kamailio = new KamailioServer;
            // ADD_FAILURE records the error and goes on, as a function returning a pointer cannot
            // use ASSERT. The object stays in s_kamailio either way, so the start is not tried
            // again.
            if (!s_kamailio->start(options))
                ADD_FAILURE() << s_kamailio->errorText().toStdString();
        }
        return s_kamailio;
    }

    // The account as provisioning leaves it in the keychain.
    void provision(SipTestEngine &e, const QString &password, int port,
                   const QString &transport = QStringLiteral("UDP"))
    {
        // A failed write leaves only this helper, not the test that called it, because ASSERT
        // returns from the function it stands in.
        for (const auto &[key, value] :
             {std::pair{Key::sipUsername, QStringLiteral("alice")}, std::pair{Key::sipPassword, password},
              std::pair{Key::sipDomain, QStringLiteral("127.0.0.1")}, std::pair{Key::sipPort, QString::number(port)},
              std::pair{Key::sipTransport, transport}})
            ASSERT_TRUE(e.keychain.set(value, key).has_value());
    }

    static KamailioServer *s_kamailio;
    NoPanel m_panel;
};

KamailioServer *LineStatusTest::s_kamailio = nullptr;

TEST_F(LineStatusTest, ConnectDisconnectAndForcedTcpOnTheRealEngine)
{
    // This call starts the server; the lines below may use s_kamailio directly only because of it.
    ASSERT_GT(kamailio()->port(), 0);
    SipTestEngine e;
    provision(e, QStringLiteral("s3cret"), s_kamailio->port());
    OwnExtension own(e.keychain, m_panel, [] { return false; });
    SIPLineCard card(*e.sip, own, e.keychain);
    card.show();
    const QString port = QString::number(s_kamailio->port());
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Desconectado"));
    EXPECT_EQ(card.serverLabel()->text(), QStringLiteral("127.0.0.1:") + port + QStringLiteral(" · UDP"));
    EXPECT_EQ(card.lineButton()->text(), QStringLiteral("Conectar"));

    card.lineButton()->click();
    // Read straight after the click, with no wait between: the state has to change within the
    // click itself.
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Conectando..."));
    EXPECT_EQ(card.statusLabel()->palette().color(QPalette::WindowText), ui::Color::alert());
    ASSERT_TRUE(e.waitRegistered());
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Conectado"));
    EXPECT_EQ(card.statusLabel()->palette().color(QPalette::WindowText), ui::Color::textSecondary());
    EXPECT_EQ(card.lineButton()->text(), QStringLiteral("Desconectar"));
    EXPECT_EQ(card.lineButton()->tint(), ui::Color::alert());

    // Taken down by hand: marked so, then unregistered.
    card.lineButton()->click();
    // The mark is set at once, while unregistering needs the server's answer; hence a direct check
    // here and a wait of up to 10 s next.
    EXPECT_TRUE(e.sip->userDisconnected());
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::unregistered); }, 10'000));
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Desconectado"));
    EXPECT_EQ(card.lineButton()->text(), QStringLiteral("Conectar"));

    // TCP forced from the menu: stored, and the line registers again over it.
    card.lineButton()->click();
    EXPECT_FALSE(e.sip->userDisconnected());
    ASSERT_TRUE(e.waitRegistered());
    // The caller owns the menu the card builds, so it is held in a unique_ptr. Its actions are
    // picked by position: 2 is TCP and 0 the provisioned transport.
    std::unique_ptr<QMenu> menu(card.buildTransportMenu());
    menu->actions().at(2)->trigger();
    EXPECT_EQ(QSettings().value(QStringLiteral("sip_transport_override_v1")).toString(), QStringLiteral("TCP"));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Transporte OVERRIDE → TCP")));
    ASSERT_TRUE(e.sip->config().has_value());
    EXPECT_EQ(e.sip->config()->transport, SIPTransport::tcp);
    ASSERT_TRUE(e.waitRegistered());
    EXPECT_EQ(card.serverLabel()->text(), QStringLiteral("127.0.0.1:") + port + QStringLiteral(" · TCP (forzado)"));
    EXPECT_EQ(card.transportButton()->text(), QStringLiteral("Transporte: TCP"));

    // Back to what provisioning said.
    menu.reset(card.buildTransportMenu());
    menu->actions().at(0)->trigger();
    // Dropping the override brings back UDP, the transport that provision() put in the keychain.
    EXPECT_EQ(e.sip->config()->transport, SIPTransport::udp);
    ASSERT_TRUE(e.waitRegistered());
    EXPECT_EQ(card.serverLabel()->text(), QStringLiteral("127.0.0.1:") + port + QStringLiteral(" · UDP"));
}

// A refused password: the card says so, nothing retries, and "Conectar"
// with the corrected password registers.
TEST_F(LineStatusTest, RefusedCredentialsShowAndConnectTriesAgain)
{
    FakeSipTestEngine e;
    provision(e, QStringLiteral("wrong"), 5060, QStringLiteral("TCP"));
    OwnExtension own(e.keychain, m_panel, [] { return false; });
    SIPLineCard card(*e.sip, own, e.keychain);
    card.show();
    card.lineButton()->click();
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Conectando..."));
    e.fake->registrationRefusesCredentials(401, QStringLiteral("Unauthorized"));
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Error: credenciales rechazadas (401 Unauthorized)"));
    EXPECT_EQ(card.lineButton()->text(), QStringLiteral("Conectar"));
    EXPECT_EQ(e.fake->reconnectsScheduled(), 0);
    // One register and no reconnect planned: the same password would be refused again, so the line
    // waits for the user.
    EXPECT_EQ(e.fake->registersSent(), 1);

    ASSERT_TRUE(e.keychain.set(QStringLiteral("s3cret"), Key::sipPassword).has_value());
    // The new password was written to the keychain only; that it turns up in the config shows that
    // connecting reads the account afresh.
    card.lineButton()->click();
    EXPECT_EQ(e.fake->registersSent(), 2);
    ASSERT_TRUE(e.sip->config().has_value());
    EXPECT_EQ(e.sip->config()->password, QStringLiteral("s3cret"));
    e.fake->registrationSucceeds();
    EXPECT_EQ(card.statusLabel()->text(), QStringLiteral("Conectado"));
}

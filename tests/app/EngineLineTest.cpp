// The engine as provisioning drives it: when a synced account is taken, and
// how the sync's wire values become the engine's account.
#include "AppFixture.h"

TEST_F(AppTest, EngineLineTakesASyncedAccountOnlyWhenTheLineMayChange)
{
    EngineLine line(*m_sip);
    ProvisionSIPConfig account;
    account.username = QStringLiteral("3*201");
    account.password = QStringLiteral("sim-sip-password");
    account.domain = QStringLiteral("127.0.0.1");

    // Nothing registered yet: the account is wanted.
    EXPECT_TRUE(line.wantsRegistration(account));
    // The user took the line down: a sync must not bring it back.
    m_sip->setUserDisconnected(true);
    EXPECT_FALSE(line.wantsRegistration(account));
    m_sip->setUserDisconnected(false);
    EXPECT_TRUE(line.wantsRegistration(account));
}

TEST_F(AppTest, EngineLineReadsTheWireValuesWithTheirDefaults)
{
    const struct {
        const char *name;
        std::optional<qint64> port;
        std::optional<QString> transport;
        qint64 expectedPort;
        SIPTransport expectedTransport;
    } cases[] = {
        {"nothing given", std::nullopt, std::nullopt, 5060, SIPTransport::udp},
        {"TCP on its port", 5070, QStringLiteral("TCP"), 5070, SIPTransport::tcp},
        {"unknown transport", std::nullopt, QStringLiteral("XYZ"), 5060, SIPTransport::udp},
    };
    EngineLine line(*m_sip);
    for (const auto &c : cases) {
        ProvisionSIPConfig account;
        account.username = QStringLiteral("3*201");
        account.domain = QStringLiteral("127.0.0.1");
        account.port = c.port;
        account.transport = c.transport;
        line.registerAccount(account);
        ASSERT_TRUE(m_sip->config().has_value()) << c.name;
        EXPECT_EQ(m_sip->config()->username, QStringLiteral("3*201")) << c.name;
        EXPECT_EQ(m_sip->config()->password, QString()) << c.name;
        EXPECT_EQ(m_sip->config()->port, c.expectedPort) << c.name;
        EXPECT_EQ(m_sip->config()->transport, c.expectedTransport) << c.name;
    }
    m_sip->unregister();
}

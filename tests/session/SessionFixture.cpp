#include "SessionFixture.h"

#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorService.h"
#include "session/OwnExtension.h"
#include "session/SessionWiring.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

void SessionTest::SetUp()
{
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
    // The shared own extension follows the shared panel, as in the application.
    static const bool panelWired = [] {
        session::UpperLayers layers;
        layers.panel = &OperatorService::shared();
        session::installUpperLayers(layers);
        return true;
    }();
    EXPECT_TRUE(panelWired);
    m_server = std::make_unique<BackendServer>();
    // The stand-in names the tenant's host under the vendor domain, as the platform does.
    sim().setServer(QJsonObject{{QStringLiteral("base_url"), QStringLiteral("https://prueba.corvalto.example/")},
                                {QStringLiteral("slug"), QStringLiteral("prueba")}});
    m_network = std::make_unique<LoopbackNetwork>(kTestVendorDomain, m_server->port());
    EXPECT_TRUE(keychain().clearAll().has_value());
    EXPECT_TRUE(keychain().store().remove(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount()).has_value());
    QSettings().clear();

    SIPManager::Options options;
    // The engine's own files stay out of the folders the unlinking tests list.
    options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/linphone-test");
    options.useFiles = true;
    options.clock = &m_sipClock;
    m_notices = std::make_unique<Notices>(m_clock);
    m_silentRing = std::make_unique<SilentRingManager>(ActivityLogManager::shared());
    m_sip = std::make_unique<SIPManager>(ActivityLogManager::shared(), keychain(), *m_silentRing,
                                         nullptr, nullptr, options);
    m_line = std::make_unique<EngineLine>(*m_sip);
    APIClient::Config api = APIClient::productionConfig(); // token and server from the keychain
    api.network = m_network.get();
    api.tls = m_server->sslConfiguration();
    api.demoActive = [] { return false; };
    m_api = std::make_unique<APIClient>(api);
}

void SessionTest::TearDown()
{
    m_manager.reset();
    settle();
    m_api.reset();
    m_line.reset();
    m_sip.reset();
    m_silentRing.reset();
    m_notices.reset();
    m_network.reset();
    m_server.reset();
}

ProvisioningManager::Collaborators SessionTest::collaborators()
{
    ProvisioningManager::Collaborators c;
    c.keychain = &keychain();
    c.network = m_network.get();
    c.tls = m_server->sslConfiguration();
    c.clock = &m_clock;
    c.line = m_line.get();
    c.log = &ActivityLogManager::shared();
    c.demoMode = &DemoMode::shared();
    c.notifications = &AppNotifications::shared();
    c.ownExtension = [] { return &OwnExtension::shared(); };
    c.api = m_api.get();
    c.vendorDomain = kTestVendorDomain;
    return c;
}

ProvisioningManager &SessionTest::makeManager()
{
    m_manager = std::make_unique<ProvisioningManager>(collaborators());
    wireUnlinking(*m_manager);
    // The start reads the keychain off the UI thread; tests begin after it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_manager->linkChecked(); }, 10000));
    return *m_manager;
}

void SessionTest::wireUnlinking(ProvisioningManager &manager)
{
    UnlinkServices unlinking;
    unlinking.sip = m_sip.get();
    installUnlinkSteps(manager, unlinking);
}

void SessionTest::storeLinkedKeychain()
{
    using Key = KeychainManager::Key;
    EXPECT_TRUE(keychain().set(sim().authToken(), Key::authToken).has_value());
    EXPECT_TRUE(keychain().set(sim().refreshToken(), Key::refreshToken).has_value());
    EXPECT_TRUE(keychain().set(QStringLiteral("prueba.corvalto.example"), Key::provisionedServer).has_value());
    EXPECT_TRUE(keychain().set(QStringLiteral("3*201"), Key::sipUsername).has_value());
    EXPECT_TRUE(keychain().set(QStringLiteral("sim-sip-password"), Key::sipPassword).has_value());
    EXPECT_TRUE(keychain().set(QStringLiteral("127.0.0.1"), Key::sipDomain).has_value());
    EXPECT_TRUE(keychain().set(QStringLiteral("true"), Key::isProvisioned).has_value());
    EXPECT_TRUE(keychain().set(QString::number(m_clock.now().toSecsSinceEpoch()), Key::tokenRefreshedAt).has_value());
}

void SessionTest::pairThroughCode(ProvisioningManager &manager)
{
    manager.requestCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.codeStatus() == ProvisioningManager::CodeProvisionStatus::waiting; }, 10000));
    ASSERT_TRUE(sim().activateCode());
    const int polls = requests(kPollRoute);
    m_clock.advance(manager.collaborators().timing.codePoll);
    ASSERT_TRUE(waitForRequests(kPollRoute, polls + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isProvisioned(); }, 10000));
}

bool SessionTest::waitForRequests(const char *route, int count)
{
    const bool seen = QTest::qWaitFor([&] { return requests(route) >= count; }, 10000);
    settle();
    return seen && requests(route) == count;
}

// Lets replies on loopback arrive and their continuations run.
void SessionTest::settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
}

std::optional<QString> SessionTest::deviceIdInStore()
{
    const auto stored = keychain().store().get(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount());
    return stored ? *stored : std::nullopt;
}

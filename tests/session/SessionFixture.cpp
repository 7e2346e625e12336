#include "SessionFixture.h"

#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "support/EventWaits.h"
#include "ui/Notices.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

void SessionTest::SetUp()
{
    const auto keyring = KeyringSession::shared();
    ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
    m_server = std::make_unique<BackendServer>();
    // The stand-in names the tenant's host under the vendor domain, as the platform does.
    sim().setServer(QJsonObject{{QStringLiteral("base_url"), QStringLiteral("https://prueba.corvalto.example/")},
                                {QStringLiteral("slug"), QStringLiteral("prueba")}});
    // Needs the running server for its port, so it comes after m_server.
    m_network = std::make_unique<LoopbackNetwork>(kTestVendorDomain, m_server->port());
    m_keychain = std::make_unique<KeychainManager>(m_store);
    m_credentials = std::make_unique<KeychainAPICredentials>(*m_keychain);
    // Stored entries and settings can outlast a test, so leftovers are wiped before anything reads
    // them. The device id is removed by its own service and account.
    EXPECT_TRUE(keychain().clearAll().has_value());
    EXPECT_TRUE(keychain().store().remove(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount()).has_value());
    QSettings().clear();
    // Made after the settings were cleared: the switch reads them.
    m_demo = std::make_unique<DemoMode>();
    m_log = std::make_unique<ActivityLogManager>(ActivityLogManager::defaultLogFilePath(), m_clock);
    m_events = std::make_unique<AppNotifications>();

    SIPManager::Options options;
    // The engine's own files stay out of the folders the unlinking tests list.
    options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/linphone-test");
    options.useFiles = true;
    // The engine gets its own clock, so advancing m_clock by 60 s to trigger a sync does not move
    // the engine's time.
    options.clock = &m_sipClock;
    m_notices = std::make_unique<Notices>(m_clock);
    m_silentRing = std::make_unique<SilentRingManager>(log());
    m_sip = std::make_unique<SIPManager>(log(), keychain(), *m_silentRing, nullptr, nullptr, options);
    m_line = std::make_unique<EngineLine>(*m_sip);
    // Token and server from the keychain, as in the application.
    APIClient::Config api = APIClient::productionConfig(*m_credentials, demo(), m_startGate, m_clock);
    // Starts from the production configuration and replaces just the transport, the TLS settings
    // and the demo check. The network pointer is borrowed, so m_network must outlive m_api.
    api.network = m_network.get();
    api.tls = m_server->sslConfiguration();
    api.demoActive = [] { return false; };
    m_api = std::make_unique<APIClient>(api);

    // These are borrowed pointers: each of the objects has to exist by now and be released after
    // m_operators.
    OperatorService::Collaborators panel;
    panel.api = m_api.get();
    panel.clock = &m_clock;
    panel.log = m_log.get();
    panel.notices = m_notices.get();
    panel.events = m_events.get();
    panel.keychain = m_keychain.get();
    m_operators = std::make_unique<OperatorService>(panel);
    // The own extension follows the panel, as in the application.
    DemoMode *demoSwitch = m_demo.get();
    m_ownExtension = std::make_unique<OwnExtension>(keychain(), *m_operators,
                                                    [demoSwitch] { return demoSwitch->isActive(); });
    m_contacts = std::make_unique<ContactMatcher>();
}

void SessionTest::TearDown()
{
    // The manager goes first because it uses nearly everything else. Settling right after it lets
    // open replies and queued keychain calls finish while the network and keychain still exist.
    m_manager.reset();
    settle();
    m_contacts.reset();
    m_ownExtension.reset();
    m_operators.reset();
    m_api.reset();
    m_line.reset();
    m_sip.reset();
    m_silentRing.reset();
    m_notices.reset();
    m_events.reset();
    m_log.reset();
    m_demo.reset();
    m_credentials.reset();
    m_keychain.reset();
    m_network.reset();
    m_server.reset();
}

// Hands out pointers to members of the fixture, so the result is valid between SetUp and TearDown.
// ownExtension is a function, looked up at the time of the call instead of being fixed here.
ProvisioningManager::Collaborators SessionTest::collaborators()
{
    ProvisioningManager::Collaborators c;
    c.keychain = &keychain();
    c.network = m_network.get();
    c.tls = m_server->sslConfiguration();
    c.clock = &m_clock;
    c.line = m_line.get();
    c.log = m_log.get();
    c.demoMode = m_demo.get();
    c.notifications = m_events.get();
    c.ownExtension = [this] { return m_ownExtension.get(); };
    c.api = m_api.get();
    c.vendorDomain = kTestVendorDomain;
    return c;
}

// Replaces an earlier manager, which is destroyed once the new one is built, so references from a
// previous call become invalid. The unlink steps are installed before the event loop runs, so they
// are in place when the start finishes.
ProvisioningManager &SessionTest::makeManager()
{
    m_manager = std::make_unique<ProvisioningManager>(collaborators());
    wireUnlinking(*m_manager);
    // The start reads the keychain off the UI thread; tests begin after it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_manager->linkChecked(); }, 10000));
    return *m_manager;
}

UnlinkServices SessionTest::unlinkServices()
{
    UnlinkServices unlinking;
    unlinking.sip = m_sip.get();
    unlinking.operatorService = m_operators.get();
    unlinking.contacts = m_contacts.get();
    return unlinking;
}

void SessionTest::wireUnlinking(ProvisioningManager &manager)
{
    installUnlinkSteps(manager, unlinkServices());
}

// Call it before makeManager, which reads the keychain as it starts. The tokens are the backend's
// current ones, so rotating them afterwards leaves the stored pair outdated. The refresh time is
// taken from m_clock in whole seconds, giving the token an age of about zero on the clock the
// manager uses.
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

// A failed ASSERT returns from this helper, not from the calling test, though the test is still
// marked as failed.
void SessionTest::pairThroughCode(ProvisioningManager &manager)
{
    manager.requestCode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.codeStatus() == ProvisioningManager::CodeProvisionStatus::waiting; }, 10000));
    ASSERT_TRUE(sim().activateCode());
    // Counted before the clock moves, so exactly one further poll is expected: with 1 poll already
    // made, the wait below is for 2.
    const int polls = requests(kPollRoute);
    m_clock.advance(manager.collaborators().timing.codePoll);
    ASSERT_TRUE(waitForRequests(kPollRoute, polls + 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isProvisioned(); }, 10000));
}

// Waits for at least count requests, settles, then demands exactly count. Asking for 1 when a
// second request follows during settling gives false, so the helper also catches surplus requests.
// count is the total on that route, not an increase.
bool SessionTest::waitForRequests(const char *route, int count)
{
    const bool seen = eventwaits::runUntil([&] { return requests(route) >= count; });
    settle();
    return seen && requests(route) == count;
}

namespace {

// Comes back after every call queued on the keychain before it: the queue
// runs its calls in order and answers them in order.
QCoro::Task<> passThroughQueue(KeychainManager *keychain, std::shared_ptr<std::size_t> back)
{
    // The counter is shared by pointer because this coroutine may resume after settle has already
    // returned on a failed wait.
    auto pending = keychain->runOnQueue([](SecretStore &) { return true; });
    co_await pending;
    ++*back;
}

} // namespace

// Each round waits for the replies on the wire, sends a call through each
// keychain's queue and delivers a sentinel posted behind what the answers
// posted; a round in which nothing new was sent or queued ends it.
void SessionTest::settle(std::initializer_list<KeychainManager *> others)
{
    // The fixture's own keychain is optional here, so settling also works when it has not been
    // created.
    std::vector<KeychainManager *> keychains;
    if (m_keychain)
        keychains.push_back(m_keychain.get());
    keychains.insert(keychains.end(), others.begin(), others.end());
    // Sums requests made and keychain calls queued, so comparing two readings reveals new work
    // even if it has already finished.
    const auto started = [&] {
        quint64 n = m_network ? quint64(m_network->requestsMade()) : 0;
        for (const KeychainManager *k : keychains)
            n += k->callsQueued();
        return n;
    };
    const auto repliesIn = [this] { return !m_network || m_network->repliesOpen() == 0; };
    // The limit turns work that keeps triggering more work into a test failure instead of an
    // endless wait.
    for (int round = 0; round < 100; ++round) {
        const quint64 before = started();
        ASSERT_TRUE(eventwaits::runUntil(repliesIn)) << "a reply never came";
        const auto back = std::make_shared<std::size_t>(0);
        for (KeychainManager *k : keychains)
            passThroughQueue(k, back);
        ASSERT_TRUE(eventwaits::runUntil([&] { return *back == keychains.size(); })) << "a keychain never answered";
        ASSERT_TRUE(eventwaits::deliverPosted());
        // The round's own pass-through calls are counted too, one per keychain, and have to be
        // allowed for. With one keychain, going from 10 to 11 means quiet; 12 means something else
        // was started, and another round follows.
        if (started() == before + keychains.size())
            return;
    }
    FAIL() << "still busy after a hundred rounds";
}

// Asks the store directly, bypassing the manager. A failed read and a missing entry both come back
// as nullopt.
std::optional<QString> SessionTest::deviceIdInStore()
{
    const auto stored = keychain().store().get(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount());
    return stored ? *stored : std::nullopt;
}

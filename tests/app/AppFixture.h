#pragma once

#include "support/BackendServer.h"
#include "support/FastClock.h"
#include "support/KeyringSession.h"

#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "app/MainSidebarView.h"
#include "app/Services.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/PaletteContacts.h"
#include "platform/Clock.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"
#include "ui/UnreadCountManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

// Every request goes to a closed loopback port: the pairing screen's own
// request fails fast, and nothing leaves the machine.
class RefusingNetwork final : public QNetworkAccessManager {
public:
    // Nonzero: requests go to the HTTPS stand-in on this port instead.
    quint16 backendPort = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        QNetworkRequest routed(request);
        QUrl url = request.url();
        if (backendPort == 0)
            url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(backendPort ? backendPort : 9);
        routed.setUrl(url);
        return QNetworkAccessManager::createRequest(op, routed, data);
    }
};

// What the operator flag turns on and off, counted.
struct HookCounts {
    int startPolling = 0;
    int lastInterval = 0;
    int stopPolling = 0;
    int inboxStart = 0;
    int inboxReset = 0;
};

// A computer with the real keyring, its own SIP engine (no account) and a
// provisioning manager on a manual clock.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto keyring = KeyringSession::shared();
        ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
        EXPECT_TRUE(KeychainManager::shared().clearAll().has_value());
        // Demo mode is process-wide: an earlier test may have left it on.
        DemoMode::shared().setActive(false);
        QSettings().clear();
        SIPManager::Options options;
        options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/linphone-app-test");
        options.useFiles = true;
        options.clock = &m_sipClock;
        options.silenceLibraryLog = true;
        m_notices = std::make_unique<Notices>(m_clock);
        m_silent = std::make_unique<SilentRingManager>(ActivityLogManager::shared());
        m_sip = std::make_unique<SIPManager>(ActivityLogManager::shared(), KeychainManager::shared(), *m_silent,
                                             nullptr, nullptr, options);
        m_line = std::make_unique<EngineLine>(*m_sip);
        ProvisioningManager::Collaborators c;
        c.keychain = &KeychainManager::shared();
        c.network = &m_network;
        c.clock = &m_clock;
        c.line = m_line.get();
        c.log = &ActivityLogManager::shared();
        c.demoMode = &DemoMode::shared();
        c.notifications = &AppNotifications::shared();
        c.ownExtension = [] { return &OwnExtension::shared(); };
        c.vendorDomain = QStringLiteral("corvalto.example");
        if (m_useBackend) {
            m_backend = std::make_unique<BackendServer>();
            m_network.backendPort = m_backend->port();
            c.tls = m_backend->sslConfiguration();
        }
        m_pm = std::make_unique<ProvisioningManager>(c);
        UnlinkServices unlinking;
        unlinking.sip = m_sip.get();
        installUnlinkSteps(*m_pm, unlinking);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_pm->linkChecked(); }, 10000));
    }

    void TearDown() override
    {
        // A palette's contact list still on the wire would outlive the test.
        EXPECT_TRUE(QTest::qWaitFor([] { return !PaletteContacts::shared().isLoading(); }, 5000));
        // A code request still on the wire would outlive its manager.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_pm->codeStatus() != ProvisioningManager::CodeProvisionStatus::requesting; }, 5000));
        QTest::qWait(20);
        m_pm.reset();
        // A code request the test left on the wire is aborted with the
        // manager; let its coroutine see that before the next test (or exit).
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_line.reset();
        m_sip.reset();
        m_silent.reset();
        m_notices.reset();
        m_backend.reset();
    }

    MainWindowContext context()
    {
        MainWindowContext c;
        c.provisioning = m_pm.get();
        c.sip = m_sip.get();
        c.silent = m_silent.get();
        c.unread = &m_unread;
        c.operatorSidebar = &m_operatorSidebar;
        c.hooks.startPolling = [this](int s) {
            ++m_hooks.startPolling;
            m_hooks.lastInterval = s;
        };
        c.hooks.stopPolling = [this] { ++m_hooks.stopPolling; };
        c.hooks.inboxStart = [this] { ++m_hooks.inboxStart; };
        c.hooks.inboxReset = [this] { ++m_hooks.inboxReset; };
        c.demoActive = [this] { return m_demo; };
        c.screenshotSection = [this] { return m_screenshot; };
        c.placeDemoCall = [this] { ++m_demoCalls; };
        return c;
    }

    bool m_useBackend = false;
    std::unique_ptr<BackendServer> m_backend;
    ManualClock m_clock;
    // The engine's waits run at a hundredth of their time.
    FastClock m_sipClock{0.01};
    RefusingNetwork m_network;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<SilentRingManager> m_silent;
    std::unique_ptr<SIPManager> m_sip;
    std::unique_ptr<EngineLine> m_line;
    std::unique_ptr<ProvisioningManager> m_pm;
    UnreadCountManager m_unread;
    OperatorSidebarModel m_operatorSidebar;
    HookCounts m_hooks;
    bool m_demo = false;
    std::optional<QString> m_screenshot;
    int m_demoCalls = 0;
};

#pragma once

#include "support/BackendServer.h"
#include "support/EventWaits.h"
#include "support/FastClock.h"
#include "support/KeyringSession.h"

#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "app/AppServices.h"
#include "app/MainSidebarView.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorService.h"
#include "app/Services.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/PaletteContacts.h"
#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"
#include "ui/Fonts.h"
#include "ui/ShellNavigation.h"
#include "ui/UnreadCountManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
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

// The application's services as the composition root makes them, on the
// real keyring, with a SIP engine of their own (no account, files for
// sound, a fast clock) and a session on a manual clock whose requests go to
// a closed port or to the HTTPS stand-in.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The faces the application registers at start, so the window is
        // drawn as users see it whatever fonts the machine has.
        ASSERT_TRUE(ui::loadBundledFonts());
        const auto keyring = KeyringSession::shared();
        ASSERT_TRUE(keyring.has_value()) << keyring.error().toStdString();
        // Nothing linked, and demo mode (kept in the settings) off, whatever
        // an earlier test left.
        EXPECT_TRUE(KeychainManager(m_secrets).clearAll().has_value());
        QSettings().clear();
        AppServices::Options &options = m_options;
        options.secretStore = &m_secrets;
        options.sessionNetwork = &m_network;
        options.clock = &m_clock;
        options.sip.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/linphone-app-test");
        options.sip.useFiles = true;
        options.sip.clock = &m_sipClock;
        options.sip.silenceLibraryLog = true;
        if (m_engineFactory)
            options.sip.engineFactory = m_engineFactory;
        options.watchSystem = false;
        options.vendorDomain = QStringLiteral("corvalto.example");
        if (m_demoAttachments)
            options.demoAttachments = &demo::installSimulatedBackends();
        if (m_useBackend) {
            m_backend = std::make_unique<BackendServer>();
            m_network.backendPort = m_backend->port();
            options.sessionTls = m_backend->sslConfiguration();
        }
        for (QWidget *w : QApplication::topLevelWidgets())
            m_windowsBefore.append(w);
        ASSERT_NO_FATAL_FAILURE(startServices());
    }

    void startServices()
    {
        m_services = std::make_unique<AppServices>(m_options);
        m_pm = &m_services->provisioning();
        m_sip = &m_services->sip();
        m_silent = &m_services->silentRing();
        m_notices = &m_services->notices();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_pm->linkChecked(); }, 10000));
    }

    // As quitting and starting the application again: the services go (the
    // windows must be gone already) and new ones read what the old ones left
    // on disk, in the settings and in the keyring.
    void restartServices()
    {
        stopServices();
        ASSERT_NO_FATAL_FAILURE(startServices());
    }

    void TearDown() override
    {
        if (!m_services)
            return;
        stopServices();
        m_backend.reset();
    }

    void stopServices()
    {
        // A palette's contact list still on the wire would outlive the test.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_services->paletteContacts().isLoading(); }, 5000));
        // A code request still on the wire would outlive its manager.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_pm->codeStatus() != ProvisioningManager::CodeProvisionStatus::requesting; }, 5000));
        m_services->operatorService().stopPolling();
        EXPECT_TRUE(QTest::qWaitFor([this] {
            return m_services->operatorService().refreshesInFlight() == 0
                && m_services->console().actionsInFlight() == 0 && m_services->api().requestsInFlight() == 0;
        }, 5000));
        // What the last answers posted (their continuations, their replies'
        // deletion) runs before the services go.
        EXPECT_TRUE(eventwaits::deliverPosted());
        // Windows end before the services their timers read, as in the
        // application: one left over is a fault, and goes now.
        const QList<QPointer<QWidget>> leftOver = windowsMadeSinceSetUp();
        for (const QPointer<QWidget> &w : leftOver)
            ADD_FAILURE() << "a window outlives its test: " << w->metaObject()->className() << " \""
                          << w->objectName().toStdString() << "\"";
        for (const QPointer<QWidget> &w : leftOver)
            delete w.data();
        m_pm = nullptr;
        m_sip = nullptr;
        m_silent = nullptr;
        m_notices = nullptr;
        m_services.reset();
        // A code request the test left on the wire is aborted with the
        // manager; let its coroutine see that before the next test (or exit).
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The application's window context with the sidebar's counters and the
    // operator flag's effects counted, and no screens (placeholders).
    MainWindowContext context()
    {
        MainWindowContext c = mainWindowContext(*m_services);
        c.screenFactory = {};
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

    // Top-level widgets without a parent made since SetUp and not yet gone.
    QList<QPointer<QWidget>> windowsMadeSinceSetUp() const
    {
        QList<QPointer<QWidget>> made;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->parentWidget() && !m_windowsBefore.contains(w))
                made.append(w);
        }
        return made;
    }

    OperatorConsole &console() { return m_services->console(); }
    ShellNavigation &navigation() { return m_services->navigation(); }

    bool m_useBackend = false;
    // Makes the line's engine instead of liblinphone's module (a scripted one).
    std::function<std::unique_ptr<SIPEngine>(SIPManager &)> m_engineFactory;
    // The chats' pictures and files come from the simulated backends.
    bool m_demoAttachments = false;
    std::unique_ptr<BackendServer> m_backend;
    ManualClock m_clock;
    // The engine's waits run at a hundredth of their time.
    FastClock m_sipClock{0.01};
    RefusingNetwork m_network;
    LibsecretStore m_secrets;
    AppServices::Options m_options;
    std::unique_ptr<AppServices> m_services;
    ProvisioningManager *m_pm = nullptr;
    SIPManager *m_sip = nullptr;
    SilentRingManager *m_silent = nullptr;
    Notices *m_notices = nullptr;
    UnreadCountManager m_unread;
    OperatorSidebarModel m_operatorSidebar;
    HookCounts m_hooks;
    bool m_demo = false;
    std::optional<QString> m_screenshot;
    int m_demoCalls = 0;
    QList<QPointer<QWidget>> m_windowsBefore;
};

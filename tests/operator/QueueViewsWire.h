/*
 * Gives the operator screens' tests a service that talks to a local HTTPS server in the place of
 * the PBX. A test sets the panel with serve() or serveDemo(), which change what the server answers
 * and then wait for one refresh, so the screens see the new data through the service and not by a
 * direct call. Time comes from a manual clock shared by service, console and notices. The server
 * is shared by a suite's tests, so the constructor clears what an earlier one left, and the
 * destructor lets requests run out before the members go.
 */
#pragma once

// The operator screens' tests: one backend stand-in per suite, a service
// polling it over HTTPS, and the layout store, console and notices the
// screens read. A test either serves a panel of its own (serve()) or lets
// the simulated PBX answer (the actions' tests).
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"

#include "api/APIClient.h"
#include "demo/OperatorDemoData.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorPanelSnapshot.h"
#include "operator/OperatorService.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Fonts.h"
#include "ui/Notices.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

class QueueViewsWire : public ::testing::Test {
protected:
    static inline const QString kPanel = QStringLiteral("/api/operator.php?action=panel");

    static void SetUpTestSuite() { s_server = new BackendServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    QueueViewsWire()
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        demo::installSimulatedBackends().operatorPanel().reset();
        demo::installSimulatedBackends().operatorPanel().setFrozen(true);
        // The stand-in outlives each test: undo what an earlier one set.
        for (const char *action : {"panel", "copilot", "retrieve_park", "park", "queue_agent"}) {
            // These are the routes whose replies or statuses a test may override. One that is
            // missing here would carry its override into the next test.
            const QString route = QStringLiteral("/api/operator.php?action=") + QLatin1StringView(action);
            sim().clearReply(route);
            sim().clearForcedStatus(route);
        }
        sim().clearRecords();
        APIClient::Config c;
        const QString token = sim().authToken();
        // The token is copied into the callback, so it doesn't depend on the local variable after
        // the constructor ends.
        c.token = [token] { return std::optional(token); };
        c.baseURL = [] { return s_server->baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = s_server->sslConfiguration();
        c.timeout = std::chrono::milliseconds(2000);
        m_api = std::make_unique<APIClient>(c);
        // Makes 201 the operator's own extension, which a retrieval without a target sends to the
        // PBX.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.api = m_api.get();
        s.clock = &m_clock;
        s.notices = &m_notices;
        s.keychain = &m_keychain;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        m_service = std::make_unique<OperatorService>(s);
        OperatorConsole::Collaborators k;
        k.service = m_service.get();
        k.layoutStore = &m_layouts;
        k.notices = &m_notices;
        k.log = &m_basics.log;
        k.clock = &m_clock;
        k.navigation = &m_basics.navigation;
        k.isProvisioned = [] { return true; };
        k.operatorEnabled = [] { return true; };
        m_console = std::make_unique<OperatorConsole>(k);
    }
    ~QueueViewsWire() override
    {
        // The console goes first because it points at the service. Polling then stops so that no
        // new request starts, and held replies are let go so that the wait below can reach zero.
        m_console.reset();
        m_service->stopPolling();
        sim().releaseHeld();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_service->refreshesInFlight() == 0; }, 5000));
        ui::setAnimationsEnabled(true);
        demo::installSimulatedBackends().operatorPanel().reset();
    }

    static BackendSim &sim() { return s_server->sim(); }

    // The PBX answers with this panel from now on; one poll takes it in.
    void serve(const OperatorPanelSnapshot &snapshot)
    {
        const QJsonObject envelope{{QStringLiteral("success"), true}, {QStringLiteral("data"), snapshot.toJson()}};
        // The reply stays in place for later polls too, so a refresh after an action sees this
        // same panel until serveDemo() or the next test clears it.
        sim().setReply(kPanel, {200, QJsonDocument(envelope).toJson(QJsonDocument::Compact)});
        QCoro::waitFor(m_service->refresh());
    }
    // The simulated PBX answers again; one poll takes it in.
    void serveDemo()
    {
        sim().clearReply(kPanel);
        QCoro::waitFor(m_service->refresh());
    }

    QStringList noticeTexts() const
    {
        QStringList out;
        for (const Notice &n : m_notices.items())
            out.append(n.text);
        return out;
    }
    QJsonObject lastBody(const QString &action) const
    {
        // Searches from the newest request back, so panel polls sent after the action are passed
        // over. Without a match the result is an empty object, whose fields read as empty strings.
        const auto &requests = sim().requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->route == QStringLiteral("/api/operator.php?action=") + action)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }

    static void show(QWidget &w, QSize size)
    {
        w.resize(size);
        w.show();
        QCoreApplication::processEvents();
    }
    // <artifacts>/operator/<name>.png and <name>-x2.png, for review; every
    // picture's texts fit and its laid-out parts stay apart.
    static pictures::Shots snapshot(QWidget &w, const QString &name)
    {
        pictures::Shots shots = pictures::keep(w, QStringLiteral("operator"), name);
        EXPECT_TRUE(pictures::readable(w)) << name.toStdString();
        return shots;
    }

    static inline BackendServer *s_server = nullptr;
    std::unique_ptr<APIClient> m_api;
    // The clock stands before the notices and the store before the keychain, because each is
    // handed to the next one's constructor.
    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/queue-views.conf")};
    std::unique_ptr<OperatorService> m_service;
    OperatorLayoutStore m_layouts{m_keychain};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorConsole> m_console;
};

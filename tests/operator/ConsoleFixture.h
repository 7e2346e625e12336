#pragma once

// A console on its own operator service, polling the backend stand-in over
// HTTPS (answered by the simulated PBX, frozen), with its own layout store,
// notices and clock. The operator's extension is 201.
#include "support/BackendServer.h"
#include "support/ConsoleBasics.h"

#include "api/APIClient.h"
#include "demo/OperatorDemoData.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class ConsoleFixture : public ::testing::Test {
protected:
    // Whether the requests' deadlines and the stand-in's timed faults run
    // on the fixture's clock too (off: on the system clock, so tests that
    // move the clock a long way never time a request out).
    enum class RequestTime { system, fixtureClock };

    explicit ConsoleFixture(RequestTime time = RequestTime::system)
    {
        demo::installSimulatedBackends().operatorPanel().reset();
        demo::installSimulatedBackends().operatorPanel().setFrozen(true);
        APIClient::Config c;
        c.token = [this] { return std::optional(m_server.sim().authToken()); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        // Longer than any reply a test holds while it takes pictures, which
        // under load can pass 2 s: a held poll must not time out meanwhile.
        c.timeout = std::chrono::milliseconds(10'000);
        if (time == RequestTime::fixtureClock) {
            c.clock = &m_clock;
            m_server.sim().setClock(&m_clock);
        }
        m_api = std::make_unique<APIClient>(c);
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.api = m_api.get();
        s.clock = &m_clock;
        s.notices = &m_notices;
        s.keychain = &m_keychain;
        m_service = std::make_unique<OperatorService>(s);
        m_layouts = std::make_unique<OperatorLayoutStore>(m_keychain);
        OperatorConsole::Collaborators k;
        k.log = &m_basics.log;
        k.navigation = &m_basics.navigation;
        k.service = m_service.get();
        k.layoutStore = m_layouts.get();
        k.notices = &m_notices;
        k.clock = &m_clock;
        k.demoActive = [this] { return m_demo; };
        k.isProvisioned = [] { return true; };
        k.operatorEnabled = [this] { return m_operatorEnabled; };
        k.sip = [this] { return m_sip; };
        m_console = std::make_unique<OperatorConsole>(k);
    }
    ~ConsoleFixture() override
    {
        m_service->stopPolling();
        // Requests started by views (copilot, history) end too, so no
        // coroutine is left waiting on a client about to go.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            return m_service->refreshesInFlight() == 0 && m_console->actionsInFlight() == 0 && m_api->requestsInFlight() == 0;
        }, 5000));
        m_console.reset();
        m_service.reset();
        demo::installSimulatedBackends().operatorPanel().reset();
    }

    bool loadPanel()
    {
        m_service->startPolling(5);
        return QTest::qWaitFor([this] { return m_service->hasLoadedOnce(); }, 5000);
    }
    bool actionsDone()
    {
        return QTest::qWaitFor([this] { return m_console->actionsInFlight() == 0; }, 5000);
    }
    QStringList noticeTexts() const
    {
        QStringList out;
        for (const Notice &n : m_notices.items())
            out.append(n.text);
        return out;
    }
    std::optional<Notice> notice(const QString &text) const
    {
        for (const Notice &n : m_notices.items()) {
            if (n.text == text)
                return n;
        }
        return std::nullopt;
    }
    QJsonObject lastBody(const QString &action)
    {
        const auto &requests = m_server.sim().requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->route == QStringLiteral("/api/operator.php?action=") + action)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
    int requests(const QString &action) { return m_server.sim().requestCount(QStringLiteral("/api/operator.php?action=") + action); }
    LiveCall callOn(const char *number) { return m_service->extension(QString::fromLatin1(number))->calls.value(0); }
    const PanelData &panel() const { return m_console->panelStore().panel(); }

    BackendServer m_server;
    std::unique_ptr<APIClient> m_api;
    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/operator-console.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<OperatorLayoutStore> m_layouts;
    std::unique_ptr<OperatorConsole> m_console;
    SIPManager *m_sip = nullptr;
    bool m_demo = false;
    bool m_operatorEnabled = true;
};

#pragma once

#include "support/BackendServer.h"

#include "api/APIClient.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/DNDManager.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The extension's settings over HTTPS through the real client against the
// backend stand-in, whose simulated PBX starts from its seed in every test.
// One stand-in per test suite; the clock is a manual one, so the delayed
// saves and the notices' lifetimes move only when a test says so.
class ExtensionSettingsWire : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new BackendServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    ExtensionSettingsWire()
    {
        sim().clearRecords();
        sim().extension().reset();
        APIClient::Config c;
        // These callbacks reach the server through the static pointer, so they must not run after
        // the suite is torn down.
        c.token = [] { return std::optional(s_server->sim().authToken()); };
        c.baseURL = [] { return s_server->baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = s_server->sslConfiguration();
        // Real time, short enough for a stalled route to fail well within the 5 s waits.
        c.timeout = std::chrono::milliseconds(1500);
        m_api = std::make_unique<APIClient>(c);
        m_dnd = std::make_unique<DNDManager>(m_keychain, *m_api, m_log, [] { return false; });
        // EXPECT and not ASSERT, because a fatal check cannot return from a constructor.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("100"), KeychainManager::Key::sipUsername).has_value());
    }
    ~ExtensionSettingsWire() override
    {
        // The list does not say which fault a route had, so all three kinds are lifted. Routes
        // already healed stay listed and are simply cleared again.
        for (const QString &route : m_faulted) {
            sim().clearReply(route);
            sim().clearForcedStatus(route);
            sim().stallRoute(route, false);
        }
    }

    static BackendSim &sim() { return s_server->sim(); }
    static SimulatedExtension &pbx() { return sim().extension(); }
    static QString route(const char *path) { return QString::fromLatin1(path); }

    // The ways a read or a write can go wrong on the wire.
    enum class Fault { status500, refused, noData, timeout };
    static const char *faultName(Fault f)
    {
        switch (f) {
        case Fault::status500: return "status 500";
        case Fault::refused: return "200 with success false";
        case Fault::noData: return "200 without data";
        case Fault::timeout: return "no answer";
        }
        return "";
    }
    void inject(const QString &routeKey, Fault fault)
    {
        m_faulted.append(routeKey);
        switch (fault) {
        case Fault::status500:
            sim().forceStatus(routeKey, 500, R"({"success":false,"message":"Fallo interno"})");
            break;
        case Fault::refused:
            // The status is 200, so only the body tells the client that the request failed.
            sim().setReply(routeKey, {200, R"({"success":false,"message":"Centralita en mantenimiento"})"});
            break;
        case Fault::noData:
            sim().setReply(routeKey, {200, R"({"success":true,"data":null})"});
            break;
        case Fault::timeout:
            sim().stallRoute(routeKey);
            break;
        }
    }
    void heal(const QString &routeKey)
    {
        sim().clearReply(routeKey);
        sim().clearForcedStatus(routeKey);
        sim().stallRoute(routeKey, false);
    }

    // The body of the last request of a route.
    static QJsonObject lastBody(const QString &routeKey)
    {
        const auto &all = sim().requests();
        // Searched from the newest request back. A route never asked for gives an empty object, as
        // does a body that is not a JSON object.
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->route == routeKey)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
    static bool waitForRequests(const QString &routeKey, int count)
    {
        return QTest::qWaitFor([&] { return sim().requestCount(routeKey) >= count; }, 5000);
    }

    inline static BackendServer *s_server = nullptr;
    MemorySecretStore m_store;
    ManualClock m_clock;
    ActivityLogManager m_log{QDir::tempPath() + QStringLiteral("/extsettings-registros.log"), m_clock};
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/extsettings.conf")};
    // Declared before m_dnd, which is built on it, so that it is destroyed after it.
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<DNDManager> m_dnd;
    QStringList m_faulted;
};

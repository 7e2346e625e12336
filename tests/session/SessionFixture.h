#pragma once

#include "support/BackendServer.h"
#include "support/FastClock.h"
#include "support/KeyringSession.h"

#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "app/Services.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorService.h"
#include "platform/SecretStore.h"
#include "platform/StartGate.h"
#include "session/KeychainAPICredentials.h"
#include "session/OwnExtension.h"
#include "platform/Clock.h"
#include "session/KeychainManager.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <memory>

inline const QString kTestVendorDomain = QStringLiteral("corvalto.example");

// Sends every request for the vendor domain or a host under it to the
// stand-in on loopback. TLS is still verified, against the stand-in's
// certificate for 127.0.0.1. Counts what it sends, so a test can wait for
// the replies instead of waiting a while.
class LoopbackNetwork final : public QNetworkAccessManager {
public:
    LoopbackNetwork(QString vendorDomain, quint16 port) : m_vendorDomain(std::move(vendorDomain)), m_port(port) {}

    int requestsMade() const { return m_made; }
    // Replies still to come (an aborted or deleted one is not).
    int repliesOpen() const
    {
        return int(std::count_if(m_replies.cbegin(), m_replies.cend(),
                                 [](const QPointer<QNetworkReply> &r) { return r && !r->isFinished(); }));
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkRequest routed(request);
        QUrl url = request.url();
        if (url.host() == m_vendorDomain || url.host().endsWith(QLatin1Char('.') + m_vendorDomain)) {
            url.setHost(QStringLiteral("127.0.0.1"));
            url.setPort(m_port);
            routed.setUrl(url);
        }
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, routed, outgoingData);
        ++m_made;
        m_replies.removeIf([](const QPointer<QNetworkReply> &r) { return !r || r->isFinished(); });
        m_replies.append(reply);
        return reply;
    }

private:
    QString m_vendorDomain;
    quint16 m_port;
    int m_made = 0;
    QList<QPointer<QNetworkReply>> m_replies;
};

// A computer with a real keyring, the HTTPS stand-in, a manual clock and its
// own services (log, demo switch, SIP engine, operator panel, own extension,
// phonebook); the provisioning manager is built by each test, wired as the
// application wires it.
class SessionTest : public ::testing::Test {
protected:
    static constexpr auto kSyncRoute = "/api/provision-code.php?action=sync_config";
    static constexpr auto kRefreshRoute = "/api/provision-code.php?action=refresh_token";
    static constexpr auto kPollRoute = "/api/provision-code.php?action=poll_code";
    static constexpr auto kRequestRoute = "/api/provision-code.php?action=request_code";

    void SetUp() override;
    void TearDown() override;

    ProvisioningManager::Collaborators collaborators();
    ProvisioningManager &makeManager();
    // Gives a manager the application's unlink table, on this test's engine,
    // panel and phonebook.
    void wireUnlinking(ProvisioningManager &manager);
    UnlinkServices unlinkServices();
    // Stores what a finished pairing leaves behind, with the stand-in's tokens.
    void storeLinkedKeychain();
    // Pairs through the stand-in: code, one poll, activation.
    void pairThroughCode(ProvisioningManager &manager);
    int requests(const char *route) const { return m_server->sim().requestCount(QString::fromLatin1(route)); }
    // The latest request of the route (an empty one when none was made).
    const BackendSim::RecordedRequest &lastRequest(const char *route) const
    {
        const auto &all = m_server->sim().requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->route == QString::fromLatin1(route))
                return *it;
        }
        static const BackendSim::RecordedRequest none;
        return none;
    }
    // Waits until the stand-in has answered `count` requests of the route and
    // the answer was taken in.
    bool waitForRequests(const char *route, int count);
    // Lets what the last step set off run to its end: every reply on the
    // test's network taken in, every call queued on the keychains (the
    // fixture's and `others`) answered, every event posted delivered, until
    // nothing new starts. What did not happen by then is not on its way.
    void settle(std::initializer_list<KeychainManager *> others = {});

    KeychainManager &keychain() { return *m_keychain; }
    ActivityLogManager &log() { return *m_log; }
    DemoMode &demo() { return *m_demo; }
    AppNotifications &events() { return *m_events; }
    OperatorService &operators() { return *m_operators; }
    OwnExtension &ownExtension() { return *m_ownExtension; }
    ContactMatcher &contacts() { return *m_contacts; }
    BackendSim &sim() { return m_server->sim(); }
    std::optional<QString> deviceIdInStore();

    std::unique_ptr<BackendServer> m_server;
    std::unique_ptr<LoopbackNetwork> m_network;
    ManualClock m_clock;
    // The engine's waits run at a hundredth of their time.
    FastClock m_sipClock{0.01};
    StartGate m_startGate;
    LibsecretStore m_store;
    std::unique_ptr<KeychainManager> m_keychain;
    std::unique_ptr<KeychainAPICredentials> m_credentials;
    std::unique_ptr<ActivityLogManager> m_log;
    std::unique_ptr<DemoMode> m_demo;
    std::unique_ptr<AppNotifications> m_events;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<OperatorService> m_operators;
    std::unique_ptr<OwnExtension> m_ownExtension;
    std::unique_ptr<ContactMatcher> m_contacts;
    std::unique_ptr<SilentRingManager> m_silentRing;
    std::unique_ptr<SIPManager> m_sip;
    std::unique_ptr<EngineLine> m_line;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<ProvisioningManager> m_manager;
};

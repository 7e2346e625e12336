#include "support/BackendServer.h"

#include "api/APIClient.h"
#include "model/ActivityLogManager.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/DNDManager.h"

#include <QCoro/QCoroTask>
#include <QDir>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

class DNDManagerTest : public ::testing::Test {
protected:
    DNDManagerTest()
    {
        APIClient::Config c;
        c.token = [this] { return std::optional(m_server.sim().authToken()); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        m_api = std::make_unique<APIClient>(c);
        m_dnd = std::make_unique<DNDManager>(m_keychain, *m_api, ActivityLogManager::shared());
    }

    void load() { QCoro::waitFor(m_dnd->loadDND()); }
    int requests() { return m_server.sim().requestCount(m_route); }
    void reply(const char *body, int status = 200) { m_server.sim().setReply(m_route, {status, body}); }
    bool logged(const QString &line) const
    {
        for (const LogEntry &e : ActivityLogManager::shared().entries()) {
            if (e.message == line)
                return true;
        }
        return false;
    }

    const QString m_route = QStringLiteral("/api/voipnow_bridge.php?action=status");
    BackendServer m_server;
    MemorySecretStore m_store;
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/dnd.conf")};
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<DNDManager> m_dnd;
};

TEST_F(DNDManagerTest, ReadsOncePerLinkAndOnlyWithAnExtension)
{
    load();
    EXPECT_EQ(m_server.sim().totalRequests(), 0) << "no SIP user, nothing to ask";

    ASSERT_TRUE(m_keychain.set(QStringLiteral("3201"), Key::sipUsername));
    reply(R"({"success":true,"data":{"extension_number":"3201","dnd":"1"}})");
    load();
    ASSERT_EQ(requests(), 1);
    EXPECT_EQ(m_server.sim().requests().last().url.query(), QStringLiteral("action=status&number=3201"));
    EXPECT_TRUE(m_dnd->isEnabled());
    EXPECT_TRUE(m_dnd->loaded());
    EXPECT_TRUE(logged(QStringLiteral("DND estado inicial: ACTIVADO")));
    load();
    EXPECT_EQ(requests(), 1) << "read once per link";

    // Unlinked and linked again: read afresh.
    m_dnd->resetForUnlink();
    EXPECT_FALSE(m_dnd->isEnabled());
    reply(R"({"success":false,"data":{"dnd":0}})");
    load();
    EXPECT_EQ(requests(), 2);
    EXPECT_TRUE(m_dnd->loaded()) << "data is applied whatever success says";
    EXPECT_TRUE(logged(QStringLiteral("DND estado inicial: desactivado")));
}

TEST_F(DNDManagerTest, FailuresAndEmptyRepliesChangeNothingAndAskAgain)
{
    ASSERT_TRUE(m_keychain.set(QStringLiteral("3201"), Key::sipUsername));
    const char *bodies[] = {R"({"success":true,"data":null})", R"({"success":false})"};
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        reply(body);
        load();
        EXPECT_FALSE(m_dnd->isEnabled());
        EXPECT_FALSE(m_dnd->loaded());
    }
    reply(R"({"success":false,"message":"caído"})", 500);
    load();
    EXPECT_FALSE(m_dnd->loaded());
    EXPECT_EQ(requests(), 3);
}

// A reply that comes back after the computer was unlinked belongs to the
// former user.
TEST_F(DNDManagerTest, ReplyAfterUnlinkingIsDropped)
{
    ASSERT_TRUE(m_keychain.set(QStringLiteral("3201"), Key::sipUsername));
    reply(R"({"success":true,"data":{"dnd":1}})");
    auto pending = m_dnd->loadDND();
    m_dnd->resetForUnlink();
    QCoro::waitFor(pending);
    EXPECT_EQ(requests(), 1);
    EXPECT_FALSE(m_dnd->isEnabled());
    EXPECT_FALSE(m_dnd->loaded());
}

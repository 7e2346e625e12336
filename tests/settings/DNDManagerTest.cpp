#include "support/BackendServer.h"

#include "api/APIClient.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "settings/DNDManager.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

// Members are destroyed in reverse order of declaration, so the manager goes first, then the
// client, and after them the keychain, log and server they were built on. Keep that order when
// adding members.
class DNDManagerTest : public ::testing::Test {
protected:
    // The client has to exist before the manager, whose constructor call dereferences it. The
    // manager's last argument reports demo mode as off, matching the client's own setting.
    DNDManagerTest()
    {
        APIClient::Config c;
        c.token = [this] { return std::optional(m_server.sim().authToken()); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        m_api = std::make_unique<APIClient>(c);
        m_dnd = std::make_unique<DNDManager>(m_keychain, *m_api, m_log, [] { return false; });
    }

    // Blocks in an event loop until the coroutine ends, so the checks that follow see its final
    // state.
    void load() { QCoro::waitFor(m_dnd->loadDND()); }
    int requests() { return m_server.sim().requestCount(m_route); }
    void reply(const char *body, int status = 200) { m_server.sim().setReply(m_route, {status, body}); }
    // Matches the whole message, among all entries so far. A line logged by an earlier step of the
    // same test still counts.
    bool logged(const QString &line) const
    {
        for (const LogEntry &e : m_log.entries()) {
            if (e.message == line)
                return true;
        }
        return false;
    }

    // The route leaves out the number: a request for action=status&number=3201 is still counted
    // under it.
    const QString m_route = QStringLiteral("/api/voipnow_bridge.php?action=status");
    BackendServer m_server;
    MemorySecretStore m_store;
    ManualClock m_logClock;
    ActivityLogManager m_log{QDir::tempPath() + QStringLiteral("/dnd-registros.log"), m_logClock};
    KeychainManager m_keychain{m_store, QDir::tempPath() + QStringLiteral("/dnd.conf")};
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<DNDManager> m_dnd;
};

TEST_F(DNDManagerTest, ReadsOncePerLinkAndOnlyWithAnExtension)
{
    load();
    EXPECT_EQ(m_server.sim().totalRequests(), 0) << "no SIP user, nothing to ask";

    ASSERT_TRUE(m_keychain.set(QStringLiteral("3201"), Key::sipUsername));
    // The flag arrives here as the string "1" and must read as on; the other tests send it as a
    // number.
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
    // The SIP user is still in the keychain, so the reset alone makes the manager ask again. The
    // count is cumulative, hence 2 below.
    reply(R"({"success":false,"data":{"dnd":0}})");
    load();
    EXPECT_EQ(requests(), 2);
    EXPECT_TRUE(m_dnd->loaded()) << "data is applied whatever success says";
    EXPECT_TRUE(logged(QStringLiteral("DND estado inicial: desactivado")));
}

TEST_F(DNDManagerTest, FailuresAndEmptyRepliesChangeNothingAndAskAgain)
{
    ASSERT_TRUE(m_keychain.set(QStringLiteral("3201"), Key::sipUsername));
    // Neither reply carries data, so the manager stays unloaded and the next load asks again: two
    // requests here plus the one answered with status 500 make three.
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
    // The task starts running at the call, so the request belongs to the old link when the reset
    // comes. Its reply is taken in by the event loop of the wait below. It says 1 because an
    // accepted 0 would look the same as the untouched state.
    auto pending = m_dnd->loadDND();
    m_dnd->resetForUnlink();
    QCoro::waitFor(pending);
    EXPECT_EQ(requests(), 1);
    EXPECT_FALSE(m_dnd->isEnabled());
    EXPECT_FALSE(m_dnd->loaded());
}

namespace {

const QString kSetRoute = QStringLiteral("/api/voipnow_bridge.php?action=set_dnd");

} // namespace

// The switch over HTTPS: what it sends, what it makes of each reply, and that
// a refusal leaves the state as the PBX has it.
TEST_F(DNDManagerTest, SwitchSendsTheNewStateAndFlipsOnlyOnSuccess)
{
    // Starts as a text the manager never returns here, so a toggle that yields nothing shows up.
    // No value means success, a text is the error to display.
    std::optional<QString> result = QStringLiteral("unset");
    const auto toggle = [&] { result = QCoro::waitFor(m_dnd->toggleDND()); };

    toggle();
    EXPECT_EQ(result, QStringLiteral("Sin extensión provisionada"));
    EXPECT_EQ(m_server.sim().totalRequests(), 0);
    EXPECT_FALSE(m_dnd->isBusy());

    ASSERT_TRUE(m_keychain.set(QStringLiteral("3201"), Key::sipUsername));
    QList<bool> busySeen;
    // Connected after the refused first toggle, so the list starts with the first one that reaches
    // the server.
    QObject::connect(m_dnd.get(), &DNDManager::isBusyChanged, m_dnd.get(),
                     [&] { busySeen.append(m_dnd->isBusy()); });
    m_server.sim().setReply(kSetRoute, {200, R"({"success":true,"message":"ok"})"});
    toggle();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(m_dnd->isEnabled());
    EXPECT_EQ(busySeen, (QList<bool>{true, false}));
    EXPECT_TRUE(logged(QStringLiteral("DND → ACTIVADO (no se reciben llamadas)")));
    // Refers to an element of the recorded list, which another request may move; the next toggle
    // therefore fetches the last request anew.
    const auto &sent = m_server.sim().requests().last();
    EXPECT_EQ(sent.method, QByteArrayLiteral("POST"));
    EXPECT_EQ(sent.url.query(), QStringLiteral("action=set_dnd&number=3201"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
              (QJsonObject{{QStringLiteral("dnd"), true}, {QStringLiteral("enabled"), true}}));

    toggle();
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(m_dnd->isEnabled());
    EXPECT_EQ(QJsonDocument::fromJson(m_server.sim().requests().last().body).object(),
              (QJsonObject{{QStringLiteral("dnd"), false}, {QStringLiteral("enabled"), false}}));
    EXPECT_TRUE(logged(QStringLiteral("DND → desactivado")));

    struct Case {
        const char *body;
        int status;
        QString expected;
        bool prefixOnly = false; // the client's data-error text follows
    };
    // The text is picked in order: message, then error, then a fixed sentence. With both "A" and
    // "B" present the result is "A"; a null message counts as absent. A reply without the success
    // field, or a 401, gives the fixed sentence, a colon and the client's error text.
    const Case cases[] = {
        {R"({"success":false,"message":"A","error":"B"})", 200, QStringLiteral("A")},
        {R"({"success":false,"error":"B"})", 200, QStringLiteral("B")},
        {R"({"success":false,"message":null})", 200, QStringLiteral("No se pudo cambiar No Molestar")},
        {R"({"message":"sin success"})", 200, QStringLiteral("No se pudo cambiar No Molestar: "), true},
        {R"({"success":false})", 401,
         QStringLiteral("No se pudo cambiar No Molestar: Sesión expirada. Vincula el dispositivo de nuevo.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        m_server.sim().setReply(kSetRoute, {c.status, c.body});
        toggle();
        ASSERT_TRUE(result.has_value());
        if (c.prefixOnly)
            EXPECT_TRUE(result->startsWith(c.expected) && result->size() > c.expected.size()) << result->toStdString();
        else
            EXPECT_EQ(*result, c.expected);
        // The switch was off before the loop, so every toggle here asks for on, and a wrong flip
        // would show as true.
        EXPECT_FALSE(m_dnd->isEnabled());
        EXPECT_FALSE(m_dnd->isBusy());
    }
}

// Demo mode answers both bridge calls with an empty success: loading changes
// nothing, switching always works. Demo mode keeps no SIP user; its short
// extension is the number asked for. Nothing reaches the network.
TEST_F(DNDManagerTest, InDemoModeLoadingChangesNothingAndSwitchingAlwaysWorks)
{
    APIClient::Config c;
    c.demoActive = [] { return true; };
    c.clock = &m_logClock;
    c.demoDelay = std::chrono::milliseconds(1);
    APIClient demo(c);
    DNDManager dnd(m_keychain, demo, m_log, [] { return true; });
    ASSERT_TRUE(m_keychain.set(QStringLiteral("100"), Key::sipExtensionShort));
    for (int i = 0; i < 2; ++i) {
        QCoro::waitFor(dnd.loadDND());
        EXPECT_FALSE(dnd.isEnabled());
        EXPECT_FALSE(dnd.loaded()) << "nothing was read, so the next load asks again";
    }
    // An empty success must not be taken for a reading of "off".
    EXPECT_FALSE(logged(QStringLiteral("DND estado inicial: desactivado")));
    EXPECT_EQ(QCoro::waitFor(dnd.toggleDND()), std::nullopt);
    EXPECT_TRUE(dnd.isEnabled());
    EXPECT_TRUE(logged(QStringLiteral("DND → ACTIVADO (no se reciben llamadas)")));
    EXPECT_EQ(QCoro::waitFor(dnd.toggleDND()), std::nullopt);
    EXPECT_FALSE(dnd.isEnabled());
    EXPECT_TRUE(logged(QStringLiteral("DND → desactivado")));
    EXPECT_FALSE(dnd.isBusy());
    EXPECT_EQ(m_server.sim().totalRequests(), 0);

    // Outside demo mode the short extension stands for nothing.
    DNDManager linked(m_keychain, demo, m_log, [] { return false; });
    // The keychain still holds 100 as short extension and the demo client would accept the switch,
    // so this refusal comes from the manager's own demo check.
    EXPECT_EQ(QCoro::waitFor(linked.toggleDND()), QStringLiteral("Sin extensión provisionada"));
    EXPECT_FALSE(linked.isEnabled());
}

TEST(DNDToggleResponseTest, EncodesWhatItReadsAndNeedsSuccess)
{
    // A null error decodes as absent, so encoding leaves the key out.
    const auto decoded = DNDManager::DNDToggleResponse::fromJson(
        QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("error"), QJsonValue::Null}});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->toJson(), (QJsonObject{{QStringLiteral("success"), true}}));
    // A message alone does not decode: without success there is no value.
    EXPECT_FALSE(DNDManager::DNDToggleResponse::fromJson(QJsonObject{{QStringLiteral("message"), QStringLiteral("x")}}));
}

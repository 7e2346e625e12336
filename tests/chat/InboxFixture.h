/*
 * Builds a complete inbox store for each test and drives it one poll at a time. The fixture's
 * constructor clears what outlives a test and points the API client at the local server; SetUp()
 * starts the bus and creates the objects that use it, and only then does makeStore() hand their
 * pointers to the store. The helpers share one pattern: note m_cycles, cause a cycle, then run the
 * event loop until the count has risen. Conversations are changed in the simulated backend under
 * its lock, not in the store. TearDown() lets requests finish before it destroys the store.
 */
#pragma once

// The inbox store against the backend stand-in over HTTPS, answered by the
// simulated conversation backend, with a clock the test moves, a private
// notification server and launcher bus, and the visibility the test sets.

#include "support/BackendServer.h"
#include "support/EventWaits.h"
#include "support/NotificationServer.h"

#include "api/APIClient.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxAnnouncer.h"
#include "chat/WAInboxRows.h"
#include "chat/WAInboxSnapshot.h"
#include "chat/WAInboxStore.h"
#include "chat/WAInboxSync.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "chat/platform/WANotifications.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "platform/AppVisibility.h"
#include "platform/DesktopNotifications.h"
#include "platform/LauncherEntry.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"
#include "ui/UnreadCountManager.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace inboxtest {

// Compared with a recorded route as a whole, so the action is part of it and other actions of the
// same script do not match.
inline const QString listRoute = QStringLiteral("/api/conversations.php?action=conversations");

// Collects the launcher's badge counts seen on the bus.
class LauncherListener final : public QObject {
    Q_OBJECT
public:
    // One entry per Update signal, in order of arrival. A signal without a "count" property adds
    // 0.
    QList<qint64> counts;
public Q_SLOTS:
    void onUpdate(const QString &, const QVariantMap &props)
    {
        counts.append(props.value(QStringLiteral("count")).toLongLong());
    }
};

// What kind of list a request asked for.
enum class ListKind { full, changes, closed };

inline ListKind listKind(const BackendSim::RecordedRequest &request)
{
    const QUrlQuery query(request.url);
    // Tested first, so a request carrying both a status and updated_since counts as closed.
    if (query.hasQueryItem(QStringLiteral("status")))
        return ListKind::closed;
    return query.hasQueryItem(QStringLiteral("updated_since")) ? ListKind::changes : ListKind::full;
}

// What the process keeps between tests, put back as a fresh start has it
// before anything of a test is made: the chat marks and other settings (a
// mute of one test would reach the next) and the inbox's snapshot files.
struct FreshStart {
    // Runs before the other members are constructed, because m_freshStart is declared first in the
    // fixture. Those that read settings or snapshots while being built therefore find none from an
    // earlier test.
    FreshStart()
    {
        QSettings().clear();
        QDir folder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvalto"));
        for (const QString &name : folder.entryList({QStringLiteral("conversations-*.cache")}, QDir::Files))
            folder.remove(name);
    }
};

class InboxTest : public ::testing::Test {
protected:
    InboxTest()
    {
        demo::installSimulatedBackends().reseedConversations();
        m_token = m_server.sim().authToken();
        APIClient::Config c;
        // Read through the member at each call, so a token replaced by refreshToken is used
        // without building a new client.
        c.token = [this] { return std::optional(m_token); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        c.timeout = std::chrono::milliseconds(5000);
        m_api = std::make_unique<APIClient>(c);
        using Key = KeychainManager::Key;
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), Key::sipUsername).has_value());
        EXPECT_TRUE(m_keychain.set(m_server.host(), Key::provisionedServer).has_value());
        EXPECT_TRUE(m_keychain.set(QStringLiteral("acme"), Key::tenantSubdomain).has_value());
        m_visibility.setActive(true);
        m_visibility.setWindowShown(true);
        m_user = User{};
        m_user->id = 1;
        m_user->name = QStringLiteral("Lucía Ferrer");
    }

    void SetUp() override
    {
        // The bus has to run before clientBus() is handed out. This sits in SetUp() and not in the
        // constructor because a fatal assertion can only return from a void function.
        ASSERT_TRUE(m_bus.start());
        m_center = std::make_unique<DesktopNotifications>(m_bus.clientBus());
        m_chat = std::make_unique<WANotifications>(*m_center);
        m_launcher = std::make_unique<LauncherEntry>(m_bus.clientBus());
        QDBusConnection bus = m_bus.clientBus();
        // Empty service and path match any sender and object, so only the interface and the signal
        // name select what is collected.
        ASSERT_TRUE(bus.connect(QString(), QString(), QLatin1String(LauncherEntry::interfaceName),
                                QStringLiteral("Update"),
                                &m_launcherUpdates, SLOT(onUpdate(QString, QVariantMap))));
        m_store = makeStore();
    }

    void TearDown() override
    {
        // Every request on its way ends before the store and the client go.
        m_server.sim().releaseHeld();
        // Null when SetUp() stopped at a failed assertion.
        if (m_store)
            m_store->reset();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        m_store.reset();
        // Comes after the store is destroyed, when the store can no longer queue anything behind
        // the drain.
        m_cache.drain();
    }

    // Makes a store over the fixture's collaborators; a test can call it again for a second store
    // on the same settings and cache. The collaborators are raw pointers and lambdas holding
    // `this`, so the store must go before the fixture does.
    std::unique_ptr<WAInboxStore> makeStore()
    {
        WAInboxStore::Collaborators w;
        // Asked anew at each call: a test can change m_mayStart after the store is made. The same
        // holds for m_user, m_names and m_refreshFixesToken below.
        w.mayStart = [this] { return m_mayStart; };
        w.simulated = [] { return static_cast<DemoBackends *>(&demo::installSimulatedBackends()); };
        w.conversationsCache = &m_cache;
        w.api = m_api.get();
        w.clock = &m_clock;
        w.log = &m_log;
        w.notices = &m_notices;
        w.prefs = &m_prefs;
        w.unread = &m_unread;
        w.keychain = &m_keychain;
        w.visibility = &m_visibility;
        w.notifications = m_chat.get();
        w.launcher = m_launcher.get();
        w.currentUser = [this] { return m_user; };
        // Counts every refresh, but renews the token only when m_refreshFixesToken is set. With it
        // off, the client goes on sending the old token.
        w.refreshToken = [this]() -> QCoro::Task<> {
            ++m_refreshes;
            if (m_refreshFixesToken)
                m_token = m_server.sim().authToken();
            co_return;
        };
        w.contactName = [this](const QString &phone) -> std::optional<QString> {
            const auto it = m_names.constFind(phone);
            return it == m_names.cend() ? std::nullopt : std::optional(*it);
        };
        w.refreshContacts = [this](QList<Contact> contacts) -> QCoro::Task<> {
            m_contactLists.append(contacts.size());
            co_return;
        };
        w.presentInbox = [this] { ++m_presented; };
        w.playBannerSound = [this] { ++m_sounds; };
        auto made = std::make_unique<WAInboxStore>(w);
        // The count starts over with each store. The connection has the store as its context, so
        // it ends with it.
        m_cycles = 0;
        QObject::connect(made.get(), &WAInboxStore::cycleFinished, made.get(), [this] { ++m_cycles; });
        return made;
    }

    WAInboxStore &store() { return *m_store; }

    // Starts and waits for the first cycle's end.
    void startAndLoad()
    {
        // Noted before start(), so a cycle that ended inside that call would still be counted.
        const int before = m_cycles;
        store().start();
        ASSERT_TRUE(store().isStarted());
        ASSERT_TRUE(waitCycles(before + 1));
    }

    // Passes once at least `count` cycles have finished since the store was made; it returns false
    // when the event loop's wait runs out.
    bool waitCycles(int count)
    {
        return eventwaits::runUntil([&] { return m_cycles >= count; });
    }
    // The poll fires exactly after `seconds` on the clock, not a moment before.
    ::testing::AssertionResult nextPollAfter(double seconds)
    {
        // The time is covered in two steps: for 15 s the clock moves 14,999 ms, when nothing may
        // have begun, and then 1 ms, which must begin exactly one cycle. The cycle number is
        // checked right after the step, without running the event loop, so the timer has to act
        // inside advance().
        const qint64 cycle = store().sync().cycle();
        const auto ms = std::chrono::milliseconds(qint64(seconds * 1000));
        if (store().isLoading())
            return ::testing::AssertionFailure() << "a cycle is still running";
        m_clock.advance(ms - std::chrono::milliseconds(1));
        if (store().sync().cycle() != cycle || store().isLoading())
            return ::testing::AssertionFailure() << "polled before " << seconds << " s";
        const int finished = m_cycles;
        m_clock.advance(std::chrono::milliseconds(1));
        if (store().sync().cycle() != cycle + 1)
            return ::testing::AssertionFailure() << "no poll at " << seconds << " s";
        if (!waitCycles(finished + 1))
            return ::testing::AssertionFailure() << "the cycle never ended";
        return ::testing::AssertionSuccess();
    }
    // Runs the cycle a visibility change starts at once, to its end.
    bool settle()
    {
        // Both numbers are taken before the event loop turns. If the new cycle had already begun
        // when this is called, the wait would be for yet another one.
        const qint64 cycle = store().sync().cycle();
        const int finished = m_cycles;
        // The restarted loop begins on the next turn of the event loop.
        if (!eventwaits::runUntil([&] { return store().sync().cycle() > cycle; }))
            return false;
        return waitCycles(finished + 1);
    }

    // Runs the cycle that `change` starts itself, to its end.
    bool cycleAfter(const std::function<void()> &change)
    {
        // Noted before the change, so a cycle that starts and ends within it is not missed.
        const int finished = m_cycles;
        change();
        return waitCycles(finished + 1);
    }

    QList<BackendSim::RecordedRequest> listRequests()
    {
        QList<BackendSim::RecordedRequest> out;
        for (const auto &r : m_server.sim().requests()) {
            if (r.route == listRoute)
                out.append(r);
        }
        return out;
    }

    // Changes a conversation of the simulated backend as a new message would.
    static void arrive(qint64 id, qint64 unread, const QString &text, qint64 secondsAgo = 0)
    {
        WADemoData &inbox = demo::installSimulatedBackends().inbox();
        // Held for the whole search and change, so whoever else takes this lock sees the
        // conversation before or after, never half changed. An unknown id changes nothing.
        std::lock_guard guard(inbox.lock());
        for (WADemoData::Conv &c : inbox.conversations) {
            if (c.id != id)
                continue;
            c.unread = unread;
            c.lastMessage = text;
            c.lastAt = QDateTime::currentDateTime().addSecs(-secondsAgo);
            // Listed by every change request from now on.
            c.updatedAt = QDateTime::currentDateTime().addSecs(3600);
        }
    }
    static void addConversation(const WADemoData::Conv &conversation)
    {
        WADemoData &inbox = demo::installSimulatedBackends().inbox();
        std::lock_guard guard(inbox.lock());
        WADemoData::Conv c = conversation;
        // Missing times get defaults in a sensible order: created two hours ago, last message one
        // hour ago. Valid ones are kept, but updatedAt is always replaced, so change requests list
        // the conversation.
        if (!c.createdAt.isValid())
            c.createdAt = QDateTime::currentDateTime().addSecs(-7200);
        if (!c.lastAt.isValid())
            c.lastAt = QDateTime::currentDateTime().addSecs(-3600);
        c.updatedAt = QDateTime::currentDateTime().addSecs(3600);
        inbox.conversations.append(c);
    }

    // Keeps the store's order, so a test can check sorting as well as membership.
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (const Conversation &c : m_store->conversations())
            out.append(c.id);
        return out;
    }
    bool logged(const QString &line, LogEntry::LogLevel level) const
    {
        for (const LogEntry &e : m_log.entries()) {
            if (e.message == line && e.level == level && e.source == QStringLiteral("CHAT"))
                return true;
        }
        return false;
    }
    std::optional<Notice> lastNotice() const
    {
        return m_notices.items().isEmpty() ? std::nullopt : std::optional(m_notices.items().last());
    }

    // Runs the event loop until the task is done, so network replies and timers are handled
    // meanwhile.
    template <typename T>
    T run(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }

    // Members are constructed in this order and destroyed in reverse. Each one given to another,
    // such as the clock to the notices and the secrets to the keychain, must stay declared before
    // it.
    FreshStart m_freshStart;
    BackendServer m_server;
    QString m_token;
    bool m_refreshFixesToken = true;
    std::unique_ptr<APIClient> m_api;
    // Starts at the real time, which arrive() and addConversation() use for their stamps, and then
    // moves only when advanced.
    ManualClock m_clock{QDateTime::currentDateTimeUtc()};
    Notices m_notices{m_clock};
    ActivityLogManager m_log{ActivityLogManager::defaultLogFilePath(), m_clock};
    MemorySecretStore m_secrets;
    KeychainManager m_keychain{m_secrets};
    WAChatPrefs m_prefs{m_keychain};
    UnreadCountManager m_unread;
    AppVisibility m_visibility;
    NotificationServer m_bus;
    std::unique_ptr<DesktopNotifications> m_center;
    std::unique_ptr<WANotifications> m_chat;
    std::unique_ptr<LauncherEntry> m_launcher;
    LauncherListener m_launcherUpdates;
    ConversationsCacheQueue m_cache{m_keychain, {QStringLiteral("com.corvalto.Corvalto")}};
    bool m_mayStart = true;
    std::optional<User> m_user;
    QHash<QString, QString> m_names;
    int m_refreshes = 0;
    int m_presented = 0;
    int m_sounds = 0;
    int m_cycles = 0;
    // The number of contacts handed over at each refresh, one entry per call.
    QList<qsizetype> m_contactLists;
    std::unique_ptr<WAInboxStore> m_store;
};

} // namespace inboxtest

/*
 * Checks that a keychain manager answers from its in-memory cache while staying true to the secret
 * store behind it. The fixture's tests put the manager over a memory store that counts calls,
 * fails on demand and can be read or written without the manager knowing, so a cached answer can
 * be told from a fresh one. Others act between a store call and its use by means of hooks and
 * threads, and the last two run over gnome-keyring. A second manager on the same store stands for
 * the next launch, since the cache belongs to one manager.
 */
#include "session/KeychainManager.h"

#include "platform/MemorySecretStore.h"
#include "support/KeyringSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using Key = KeychainManager::Key;
using Op = MemorySecretStore::Operation;
using namespace std::chrono_literals;

// Spelled out here instead of taken from the code under test. The entry lies under another service
// than the manager's keys, and clearAll() must leave it alone.
const QString deviceService = QStringLiteral("com.corvalto.deviceid");
const QString deviceAccount = QStringLiteral("mac_device_id");

QString account(Key key)
{
    return KeychainManager::rawValue(key);
}

// GoogleTest builds a new object for each test, so cache, call counts and settings file start out
// empty every time.
class KeychainManagerTest : public ::testing::Test {
protected:
    QString settingsPath() const { return settingsDir.filePath(QStringLiteral("settings.ini")); }
    bool migrationFlag() const
    {
        // A flag that was not written yet reads as false, since toBool() on an invalid QVariant
        // gives false.
        return QSettings(settingsPath(), QSettings::IniFormat).value(KeychainManager::migrationFlagKey()).toBool();
    }
    void seed(Key key, const QString &value)
    {
        // Goes straight to the store, so the manager's cache does not learn of it. A failing
        // ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(store.set(KeychainManager::service(), account(key), value).has_value());
    }

    // The order counts: the manager is built from the two members above it and is destroyed before
    // them.
    QTemporaryDir settingsDir;
    MemorySecretStore store;
    KeychainManager manager{store, settingsPath()};
};

// The raw values are the account names under which entries are stored, so a renamed one would no
// longer find what an earlier run saved.
TEST(KeychainManagerKeys, AccountNamesInDeclarationOrder)
{
    const char *expected[] = {"auth_token",       "sip_username",       "sip_password",     "sip_domain",
                              "sip_port",         "sip_transport",      "sip_display_name", "sip_extension_short",
                              "user_email",       "tenant_subdomain",   "provisioned_server", "is_provisioned",
                              "refresh_token",    "app_module",         "token_refreshed_at", "operator_enabled",
                              "conversations_cache_key", "conversations_cache_user"};
    ASSERT_EQ(std::size(expected), KeychainManager::allKeys.size());
    for (std::size_t i = 0; i < KeychainManager::allKeys.size(); ++i) {
        const Key key = KeychainManager::allKeys[i];
        // The enum's values have to run from 0 without gaps in the order of allKeys: sip_port, for
        // instance, is 4.
        EXPECT_EQ(static_cast<std::size_t>(key), i);
        EXPECT_EQ(KeychainManager::rawValue(key), QLatin1String(expected[i]));
        EXPECT_EQ(KeychainManager::keyFromRawValue(QString::fromLatin1(expected[i])), key);
    }
    EXPECT_EQ(KeychainManager::service(), QStringLiteral("com.corvalto.tarvessa.macos"));
}

TEST(KeychainManagerKeys, UnknownRawValuesGiveNoKey)
{
    for (const char *raw : {"AUTH_TOKEN", "Auth_Token", "", " auth_token", "auth_token ", "mac_device_id", "authToken"}) {
        SCOPED_TRACE(raw);
        EXPECT_FALSE(KeychainManager::keyFromRawValue(QString::fromLatin1(raw)).has_value());
    }
}

TEST_F(KeychainManagerTest, MissingEntryIsAskedOnceThenRemembered)
{
    EXPECT_FALSE(manager.get(Key::authToken).has_value());
    EXPECT_FALSE(manager.get(Key::authToken).has_value());
    EXPECT_EQ(store.calls(Op::get), 1);

    // Another process writing it later is not seen in this run.
    seed(Key::authToken, QStringLiteral("late"));
    EXPECT_FALSE(manager.get(Key::authToken).has_value());
    EXPECT_EQ(store.calls(Op::get), 1);
}

TEST_F(KeychainManagerTest, WritesAndRemovalsAnswerFromTheCache)
{
    ASSERT_TRUE(manager.set(QStringLiteral("tok"), Key::authToken).has_value());
    EXPECT_EQ(manager.get(Key::authToken), QStringLiteral("tok"));
    EXPECT_EQ(store.peek(KeychainManager::service(), QStringLiteral("auth_token")), QStringLiteral("tok"));

    // QString() is a null string, and yet it has to come back as a held value.
    ASSERT_TRUE(manager.set(QString(), Key::sipPassword).has_value());
    const auto empty = manager.get(Key::sipPassword);
    ASSERT_TRUE(empty.has_value()) << "the empty text is a value, not an absence";
    EXPECT_TRUE(empty->isEmpty());

    ASSERT_TRUE(manager.remove(Key::authToken).has_value());
    EXPECT_FALSE(manager.get(Key::authToken).has_value());
    EXPECT_FALSE(store.peek(KeychainManager::service(), QStringLiteral("auth_token")).has_value());
    // A write and a removal each leave the cache knowing the answer, so none of the reads above
    // reached the store; peek() is not counted as one.
    EXPECT_EQ(store.calls(Op::get), 0);
}

// The SIP engine writes its account back on every restore; a text the
// keychain already holds costs no round trip, a different one is written.
TEST_F(KeychainManagerTest, WritingTheHeldValueAgainAsksNothing)
{
    ASSERT_TRUE(manager.set(QStringLiteral("3*201"), Key::sipUsername).has_value());
    ASSERT_TRUE(manager.set(QStringLiteral("3*201"), Key::sipUsername).has_value());
    EXPECT_EQ(store.calls(Op::set), 1);
    ASSERT_TRUE(manager.set(QStringLiteral("3*202"), Key::sipUsername).has_value());
    EXPECT_EQ(store.calls(Op::set), 2);
    EXPECT_EQ(store.peek(KeychainManager::service(), QStringLiteral("sip_username")), QStringLiteral("3*202"));
    // An entry only known as missing is written, the empty text too.
    ASSERT_TRUE(manager.remove(Key::sipPassword).has_value());
    ASSERT_TRUE(manager.set(QString(), Key::sipPassword).has_value());
    // Two writes of the user name and one of the empty password.
    EXPECT_EQ(store.calls(Op::set), 3);
}

// A keyring that is still locked (or not yet started) at log-in must not make
// the entry look missing for the rest of the run.
TEST_F(KeychainManagerTest, StoreErrorReadsAsAbsentOnceAndIsNotRemembered)
{
    seed(Key::isProvisioned, QStringLiteral("true"));
    store.setFailing(SecretStoreError::Kind::locked);

    // get() folds a failure into an absent value; read() keeps the two apart and hands over the
    // error.
    EXPECT_FALSE(manager.get(Key::isProvisioned).has_value());
    const auto detailed = manager.read(Key::isProvisioned);
    ASSERT_FALSE(detailed.has_value());
    EXPECT_EQ(detailed.error().kind, SecretStoreError::Kind::locked);

    store.setFailing(std::nullopt);
    EXPECT_EQ(manager.get(Key::isProvisioned), QStringLiteral("true"));
    EXPECT_EQ(manager.get(Key::isProvisioned), QStringLiteral("true"));
    // One call each for the failed get(), the failed read() and the first good get(); the fourth
    // read came from the cache.
    EXPECT_EQ(store.calls(Op::get), 3);
}

// A failed write must be reported and must not pretend to have stored the new
// value: a rotated refresh token would otherwise be lost at the next launch.
TEST_F(KeychainManagerTest, FailedWriteIsReportedAndLeavesCacheAndStoreAlone)
{
    seed(Key::refreshToken, QStringLiteral("old-refresh"));
    ASSERT_EQ(manager.get(Key::refreshToken), QStringLiteral("old-refresh"));
    store.setFailing(SecretStoreError::Kind::failed);

    ::testing::internal::CaptureStdout();
    // The console text is captured to prove that the message names the key but leaves out the
    // secret.
    const auto written = manager.set(QStringLiteral("new-refresh-secret"), Key::refreshToken);
    const std::string console = ::testing::internal::GetCapturedStdout();

    ASSERT_FALSE(written.has_value());
    EXPECT_NE(console.find("[KEYCHAIN]"), std::string::npos);
    EXPECT_NE(console.find("refresh_token"), std::string::npos);
    EXPECT_EQ(console.find("new-refresh-secret"), std::string::npos) << console;

    store.setFailing(std::nullopt);
    EXPECT_EQ(manager.get(Key::refreshToken), QStringLiteral("old-refresh"));
    EXPECT_EQ(store.peek(KeychainManager::service(), QStringLiteral("refresh_token")), QStringLiteral("old-refresh"));
}

TEST_F(KeychainManagerTest, FailedRemovalIsReportedAndKeepsTheValue)
{
    seed(Key::authToken, QStringLiteral("tok"));
    ASSERT_EQ(manager.get(Key::authToken), QStringLiteral("tok"));
    store.setFailing(SecretStoreError::Kind::unavailable);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.remove(Key::authToken).has_value());
    ::testing::internal::GetCapturedStdout();
    store.setFailing(std::nullopt);
    EXPECT_EQ(manager.get(Key::authToken), QStringLiteral("tok"));
}

TEST_F(KeychainManagerTest, ClearAllRemovesEveryEntryButTheDeviceIdentifier)
{
    for (const Key key : KeychainManager::allKeys)
        seed(key, account(key) + QStringLiteral("-value"));
    ASSERT_TRUE(store.set(deviceService, deviceAccount, QStringLiteral("DEVICE")).has_value());
    // Puts one key into the cache, so that the clearing has a cached value to drop.
    ASSERT_EQ(manager.get(Key::sipDomain), QStringLiteral("sip_domain-value"));

    ASSERT_TRUE(manager.clearAll().has_value());
    for (const Key key : KeychainManager::allKeys)
        EXPECT_FALSE(store.peek(KeychainManager::service(), account(key)).has_value()) << account(key).toStdString();
    EXPECT_EQ(store.peek(deviceService, deviceAccount), QStringLiteral("DEVICE"));

    // The cache is empty afterwards: the next read asks the store again.
    const int before = store.calls(Op::get);
    EXPECT_FALSE(manager.get(Key::sipDomain).has_value());
    // The count was taken after clearAll(), so the one extra call is this read: a cleared key is
    // forgotten, not cached as missing.
    EXPECT_EQ(store.calls(Op::get), before + 1);
}

TEST_F(KeychainManagerTest, ClearAllTriesEveryKeyAndReportsAFailure)
{
    for (const Key key : KeychainManager::allKeys)
        seed(key, QStringLiteral("v"));
    // The refused key is the third in allKeys, so stopping at the first failure would leave later
    // entries behind.
    store.setFailurePolicy([](Op op, const QString &, const QString &acct) -> std::optional<SecretStoreError> {
        if (op == Op::remove && acct == QLatin1String("sip_password"))
            return SecretStoreError{SecretStoreError::Kind::locked, {}};
        return std::nullopt;
    });
    ::testing::internal::CaptureStdout();
    const auto cleared = manager.clearAll();
    ::testing::internal::GetCapturedStdout();

    ASSERT_FALSE(cleared.has_value());
    // The refused call counts too, so this equals keyCount only if clearing went on past it.
    EXPECT_EQ(store.calls(Op::remove), static_cast<int>(KeychainManager::keyCount));
    for (const Key key : KeychainManager::allKeys) {
        const bool kept = store.peek(KeychainManager::service(), account(key)).has_value();
        EXPECT_EQ(kept, key == Key::sipPassword) << account(key).toStdString();
    }
    // What is still stored is still read, not remembered as gone.
    store.setFailurePolicy({});
    EXPECT_EQ(manager.get(Key::sipPassword), QStringLiteral("v"));
}

// The lock is never held while the store works: a store call that needs the
// manager (another thread reading a key) must not wait for it.
TEST_F(KeychainManagerTest, LockIsNotHeldAcrossStoreCalls)
{
    const struct {
        const char *name;
        std::function<void(KeychainManager &)> run;
    } operations[] = {
        {"get of an uncached key", [](KeychainManager &m) { m.get(Key::authToken); }},
        {"set", [](KeychainManager &m) { (void)m.set(QStringLiteral("v"), Key::authToken); }},
        {"remove", [](KeychainManager &m) { (void)m.remove(Key::authToken); }},
        {"clearAll", [](KeychainManager &m) { (void)m.clearAll(); }},
        {"migration", [](KeychainManager &m) { m.migrateAccessibilityIfNeeded(); }},
    };
    for (const auto &operation : operations) {
        SCOPED_TRACE(operation.name);
        MemorySecretStore localStore;
        // A settings file per operation lets the migration start without a flag.
        KeychainManager local(localStore, settingsPath() + QLatin1String(operation.name));
        // Caches this key before the hook is set, so the probing read needs nothing but the
        // manager's lock.
        ASSERT_TRUE(local.set(QStringLiteral("me@example.com"), Key::userEmail).has_value());

        std::vector<std::future<std::optional<QString>>> pending;
        std::atomic<int> answered{0};
        std::atomic<int> stuck{0};
        localStore.setCallHook([&](Op, const QString &, const QString &acct) {
            // Calls for the probed key start no probe of their own. Once clearAll() has dropped
            // the cached value, the probing read itself may reach the store, and would otherwise
            // start probes without end.
            if (acct == QLatin1String("user_email"))
                return;
            // The future has to outlive the hook: the destructor of one from std::async waits for
            // its thread, and waiting in here for a read that is blocked by the manager's lock
            // would hang the test instead of counting the read as stuck.
            pending.push_back(std::async(std::launch::async, [&local] { return local.get(Key::userEmail); }));
            if (pending.back().wait_for(2s) == std::future_status::ready)
                ++answered;
            else
                ++stuck;
        });
        operation.run(local);
        localStore.setCallHook({});
        // Without one answered probe the zero below would prove nothing, since the operation might
        // not have called the store.
        EXPECT_GT(answered.load(), 0);
        EXPECT_EQ(stuck.load(), 0);
        for (auto &f : pending)
            f.wait();
    }
}

// Delegates to a memory store and lets a test act between the store's answer
// to a read and the manager's use of it.
class InterleavingStore final : public SecretStore {
public:
    MemorySecretStore inner;
    std::function<void()> afterGet;

    SecretResult<std::optional<QString>> get(const QString &s, const QString &a) override
    {
        // The answer is fetched before the hook runs, so what the hook changes makes it out of
        // date on return.
        auto result = inner.get(s, a);
        // std::exchange empties the member before the call: the hook runs for one read only, and a
        // read made from within it cannot start it again.
        if (auto hook = std::exchange(afterGet, {}))
            hook();
        return result;
    }
    SecretResult<void> set(const QString &s, const QString &a, const QString &v) override { return inner.set(s, a, v); }
    SecretResult<bool> remove(const QString &s, const QString &a) override { return inner.remove(s, a); }
    SecretResult<bool> keepInDefaultCollection(const QString &s, const QString &a) override
    {
        return inner.keepInDefaultCollection(s, a);
    }
    SecretResult<ServiceItems> readService(const QString &s) override { return inner.readService(s); }
};

// A read that started before a token refresh must not put the old token back
// into the cache after the refresh stored the new one.
TEST(KeychainManagerRace, OlderReadDoesNotOverwriteANewerWrite)
{
    const struct {
        const char *name;
        std::function<void(KeychainManager &)> meanwhile;
        std::optional<QString> expected;
    } cases[] = {
        {"set", [](KeychainManager &m) { ASSERT_TRUE(m.set(QStringLiteral("new"), Key::authToken).has_value()); },
         QStringLiteral("new")},
        {"remove", [](KeychainManager &m) { ASSERT_TRUE(m.remove(Key::authToken).has_value()); }, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InterleavingStore store;
        ASSERT_TRUE(store.inner.set(KeychainManager::service(), QStringLiteral("auth_token"), QStringLiteral("old"))
                        .has_value());
        KeychainManager manager(store);
        // Plays a full write or removal into the gap. Joining makes sure it has finished before
        // the older answer is used; if the manager kept its lock during the store call, this would
        // hang.
        store.afterGet = [&] {
            std::thread writer([&] { c.meanwhile(manager); });
            writer.join();
        };
        // In the set case the store answered with old and the writer then stored new; both reads
        // must give new, the second out of the cache.
        EXPECT_EQ(manager.get(Key::authToken), c.expected);
        EXPECT_EQ(manager.get(Key::authToken), c.expected);
        EXPECT_EQ(store.inner.calls(Op::get), 1);
    }
}

TEST_F(KeychainManagerTest, ConcurrentReadersSeeOnlyWrittenValues)
{
    ASSERT_TRUE(manager.set(QStringLiteral("a"), Key::authToken).has_value());
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto v = manager.get(Key::authToken);
                if (v != QStringLiteral("a") && v != QStringLiteral("b"))
                    ++bad;
                // Never written here, so an absent key is read alongside the changing one.
                manager.get(Key::provisionedServer);
            }
        });
    }
    // Starts with b after the a stored above and then alternates, so each write differs from the
    // held value and is not skipped.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(manager.set(i % 2 ? QStringLiteral("a") : QStringLiteral("b"), Key::authToken).has_value());
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(KeychainManagerTest, MigrationRunsOnceAndSetsTheFlag)
{
    // The entry starts outside the default collection, and the migration has to bring it in, which
    // isElsewhere() checks below.
    store.putElsewhere(KeychainManager::service(), QStringLiteral("auth_token"), QStringLiteral("tok"));
    manager.migrateAccessibilityIfNeeded();

    // Every key is tried, also the ones with no entry.
    EXPECT_EQ(store.calls(Op::keepInDefaultCollection), static_cast<int>(KeychainManager::keyCount));
    EXPECT_FALSE(store.isElsewhere(KeychainManager::service(), QStringLiteral("auth_token")));
    EXPECT_TRUE(migrationFlag());

    // A new manager shares only the store and the settings file, so the unchanged count shows that
    // the saved flag stopped it.
    KeychainManager nextLaunch(store, settingsPath());
    nextLaunch.migrateAccessibilityIfNeeded();
    EXPECT_EQ(store.calls(Op::keepInDefaultCollection), static_cast<int>(KeychainManager::keyCount));
}

TEST_F(KeychainManagerTest, MigrationFailureForOneKeyIsRetriedInFull)
{
    store.setFailurePolicy([](Op op, const QString &, const QString &acct) -> std::optional<SecretStoreError> {
        if (op == Op::keepInDefaultCollection && acct == QLatin1String("sip_password"))
            return SecretStoreError{SecretStoreError::Kind::locked, QStringLiteral("prompt dismissed")};
        return std::nullopt;
    });
    ::testing::internal::CaptureStdout();
    manager.migrateAccessibilityIfNeeded();
    const std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(store.calls(Op::keepInDefaultCollection), static_cast<int>(KeychainManager::keyCount));
    EXPECT_FALSE(migrationFlag());
    const std::string line = "[KEYCHAIN] Migración ThisDeviceOnly de sip_password: ";
    // rfind() with position 0 tests for a prefix; together with the single newline it shows that
    // one failed key gives one line and the others none.
    EXPECT_EQ(console.rfind(line, 0), 0u) << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;

    store.setFailurePolicy({});
    KeychainManager nextLaunch(store, settingsPath());
    nextLaunch.migrateAccessibilityIfNeeded();
    // The second run goes through all keys again, including those that went well before: 18 + 18
    // calls.
    EXPECT_EQ(store.calls(Op::keepInDefaultCollection), 2 * static_cast<int>(KeychainManager::keyCount));
    EXPECT_TRUE(migrationFlag());
}

// The same rules over gnome-keyring: survives a "restart" (a new manager),
// clearing spares the device identifier, a locked keyring is not remembered
// as empty.
TEST(KeychainManagerKeyring, EndToEnd)
{
    auto session = KeyringSession::shared();
    ASSERT_TRUE(session.has_value()) << session.error().toStdString();
    KeyringSession *keyring = *session;
    ASSERT_TRUE(keyring->startDaemon().has_value());

    LibsecretStore store;
    KeychainManager first(store);
    // The session is shared between tests, so entries of an earlier one are cleared first.
    ASSERT_TRUE(first.clearAll().has_value());
    ASSERT_TRUE(store.set(deviceService, deviceAccount, QStringLiteral("0F1E2D3C-AAAA-BBBB-CCCC-111122223333"))
                    .has_value());
    ASSERT_TRUE(first.set(QStringLiteral("token-1"), Key::authToken).has_value());
    ASSERT_TRUE(first.set(QStringLiteral("token-2"), Key::authToken).has_value());
    ASSERT_TRUE(first.set(QStringLiteral("true"), Key::isProvisioned).has_value());

    KeychainManager relaunched(store);
    EXPECT_EQ(relaunched.get(Key::authToken), QStringLiteral("token-2"));

    ASSERT_TRUE(keyring->lockDefaultCollection().has_value());
    KeychainManager atLogin(store);
    EXPECT_FALSE(atLogin.get(Key::isProvisioned).has_value());
    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value()); // unlocked again
    // The same manager that failed while locked now gets the value, so the refusal was not cached.
    EXPECT_EQ(atLogin.get(Key::isProvisioned), QStringLiteral("true"));

    ASSERT_TRUE(atLogin.clearAll().has_value());
    // Asks the keyring itself by the service attribute, which would also bring up an entry under
    // an account the manager does not know.
    const auto left = keyring->itemPaths({{QStringLiteral("service"), KeychainManager::service()}});
    ASSERT_TRUE(left.has_value());
    EXPECT_TRUE(left->isEmpty());
    const auto device = store.get(deviceService, deviceAccount);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->value_or(QString()), QStringLiteral("0F1E2D3C-AAAA-BBBB-CCCC-111122223333"));
    // Not covered by clearAll(), so it is taken out of the shared keyring by hand.
    EXPECT_TRUE(store.remove(deviceService, deviceAccount).has_value());
}

// The start's one read runs on the keychain's own thread: while
// gnome-keyring asks for the password to unlock, this thread's event loop
// (the window's) keeps running, a read here does not ask again, and a
// cancelled prompt is a failure, never "nothing stored".
TEST(KeychainManagerKeyring, EventLoopKeepsRunningDuringTheUnlockPrompt)
{
    auto session = KeyringSession::shared();
    ASSERT_TRUE(session.has_value()) << session.error().toStdString();
    KeyringSession *keyring = *session;
    ASSERT_TRUE(keyring->startDaemon().has_value());
    LibsecretStore store;
    {
        KeychainManager writer(store);
        ASSERT_TRUE(writer.clearAll().has_value());
        ASSERT_TRUE(writer.set(QStringLiteral("token-x"), Key::authToken).has_value());
    }
    ASSERT_TRUE(keyring->lockDefaultCollection().has_value());
    // Has to be in place before the load starts, as the keyring's prompt goes to it.
    KeyringPrompter prompter(keyring->busAddress());
    ASSERT_TRUE(prompter.isServing());

    KeychainManager manager(store);
    // Two layers: the outer optional stays empty until the coroutine ends, the inner result tells
    // success from failure.
    std::optional<SecretResult<void>> loaded;
    const auto load = [](KeychainManager *m, std::optional<SecretResult<void>> *out) -> QCoro::Task<> {
        *out = co_await m->loadAsync();
    };
    load(&manager, &loaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.promptOpen(); }, 10000));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    bool posted = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&posted] { posted = true; }, Qt::QueuedConnection);
    // Both a timer and a posted call must get through, ten ticks at 5 ms, while the prompt is
    // still open; a read on this thread would have blocked them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 10 && posted; }, 5000));
    EXPECT_TRUE(prompter.promptOpen());
    EXPECT_FALSE(loaded.has_value()) << "the read did not wait for the person";
    EXPECT_TRUE(manager.isLoading());
    // A read during loading gives nothing at once, and the prompt count below shows that it asked
    // for no second unlocking.
    EXPECT_FALSE(manager.get(Key::authToken).has_value());
    EXPECT_EQ(prompter.promptsShown(), 1);

    prompter.dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 10000));
    ASSERT_FALSE(loaded->has_value());
    EXPECT_EQ(loaded->error().kind, SecretStoreError::Kind::locked) << loaded->error().description().toStdString();
    EXPECT_EQ(prompter.promptsShown(), 1);
    EXPECT_FALSE(manager.isLoading());
    EXPECT_FALSE(manager.isLoaded()) << "a refused read is not remembered as empty";

    keyring->stopDaemon();
    ASSERT_TRUE(keyring->startDaemon().has_value()); // unlocked again
    // Emptied, or the wait below would end at once on the earlier failure.
    loaded.reset();
    load(&manager, &loaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 10000));
    ASSERT_TRUE(loaded->has_value()) << loaded->error().description().toStdString();
    EXPECT_TRUE(manager.isLoaded());
    EXPECT_EQ(manager.get(Key::authToken), QStringLiteral("token-x"));
    EXPECT_FALSE(manager.get(Key::refreshToken).has_value());
    // Still the prompt from the first load: the restarted keyring was unlocked.
    EXPECT_EQ(prompter.promptsShown(), 1);
    ASSERT_TRUE(manager.clearAll().has_value());
}

} // namespace

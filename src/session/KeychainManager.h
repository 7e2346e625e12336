#pragma once

#include "platform/SecretStore.h"
#include "platform/SecretStoreQueue.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// The credential and provisioning entries of the application, one secret
// item each, read through an in-memory cache that also remembers entries
// known to be missing. Every synchronous member may be called from any
// thread; the ...Async members do the store's work on a thread of their own
// (one queue, in order) and resume on the caller's thread.
class KeychainManager final {
public:
    enum class Key {
        authToken,
        sipUsername,
        sipPassword,
        sipDomain,
        sipPort,
        sipTransport,
        sipDisplayName,
        sipExtensionShort,
        userEmail,
        tenantSubdomain,
        provisionedServer,
        isProvisioned,
        refreshToken,
        appModule,
        tokenRefreshedAt,
        operatorEnabled,
        conversationsCacheKey,
        // The backend user the inbox last knew, beside the account it was
        // known for, so that a start without the network can show that
        // user's snapshot at once.
        conversationsCacheUser,
    };
    static constexpr std::size_t keyCount = 18;
    static const std::array<Key, keyCount> allKeys;

    // The account name of a key, e.g. "auth_token".
    static QString rawValue(Key key);
    // The key whose account name is exactly `raw`.
    static std::optional<Key> keyFromRawValue(const QString &raw);

    static QString service();
    static QString migrationFlagKey();

    // `settingsPath` names an INI file for the migration flag; empty means
    // the application's own settings.
    explicit KeychainManager(SecretStore &store, QString settingsPath = {});
    ~KeychainManager();
    KeychainManager(const KeychainManager &) = delete;
    KeychainManager &operator=(const KeychainManager &) = delete;

    // The stored value, or nothing. A store failure reads as nothing for this
    // call only; only a real absence is remembered. While loadAsync() runs,
    // or after it found the keyring locked, an entry not yet known reads as
    // nothing without asking the store (which could prompt on this thread).
    std::optional<QString> get(Key key);
    // The value the cache already holds, never asking the store: for code that
    // runs before the start's read and must not block on the keyring.
    std::optional<QString> peek(Key key) const;
    // Like get(), but tells a failure of the store apart from an absence.
    [[nodiscard]] SecretResult<std::optional<QString>> read(Key key);
    // Stores or replaces the value; the cache follows only a successful write.
    // A value the cache already holds is not written again.
    [[nodiscard]] SecretResult<void> set(const QString &value, Key key);
    [[nodiscard]] SecretResult<void> remove(Key key);
    // Removes every entry (the device identifier is not one of them); reports
    // the first failure after trying all of them.
    [[nodiscard]] SecretResult<void> clearAll();
    void migrateAccessibilityIfNeeded();

    // Every entry in one search of the service, off the calling thread. The
    // cache takes what was found and remembers the rest as missing; an entry
    // written meanwhile keeps its newer value. When the migration flag is not
    // set yet, the same answer shows whether anything needs moving.
    [[nodiscard]] QCoro::Task<SecretResult<void>> loadAsync();
    bool isLoading() const;
    // True once every entry is known, so get() never asks the store.
    bool isLoaded() const;

    // A change of one entry: a value to store, or nothing to remove it.
    using Change = std::pair<Key, std::optional<QString>>;
    // Applies the changes in order, off the calling thread, as one unit: at
    // the first failure the entries already changed get their former values
    // back and the failure is returned; the cache follows only what is stored.
    [[nodiscard]] QCoro::Task<SecretResult<void>> applyAsync(QList<Change> changes);
    [[nodiscard]] QCoro::Task<SecretResult<void>> setAsync(QString value, Key key);
    [[nodiscard]] QCoro::Task<SecretResult<void>> removeAsync(Key key);
    // Like clearAll(), but every entry reads as missing at once, without a
    // store call, and the removals run on the keychain's thread, before
    // anything queued later (a new pairing's writes). Reports the first failure.
    [[nodiscard]] QCoro::Task<SecretResult<void>> clearAllAsync();
    // A store call of the caller's own (the device identifier) on the same queue.
    template <typename Call>
    [[nodiscard]] auto runOnQueue(Call call)
    {
        return m_queue.run([store = &m_store, call = std::move(call)] { return call(*store); });
    }
    // Calls queued so far (tests: whether something still went to the store).
    quint64 callsQueued() const { return m_queue.callsQueued(); }

    // Demo mode: the entries live in memory only and the store is never
    // touched, not even to read; `values` are the entries present.
    void useMemoryOnly(const QHash<Key, QString> &values);
    // Back to the store, which memory-only mode never wrote: every entry reads
    // as missing until written (no store call, nothing removed).
    void leaveMemoryOnly();
    bool isMemoryOnly() const;

    SecretStore &store() const { return m_store; }

private:
    struct Slot {
        enum class State : std::uint8_t { unknown, absent, present };
        State state = State::unknown;
        QString value;
        // Rises with every write, removal or clear, so that a read that
        // raced with one of them does not put its older answer in the cache.
        std::uint64_t generation = 0;
    };

    static std::size_t indexOf(Key key) { return static_cast<std::size_t>(key); }
    std::unique_ptr<class QSettings> settings() const;
    // Under m_lock: the slot takes the stored value (or the absence).
    void storeInSlot(Slot &slot, const std::optional<QString> &value);

    SecretStore &m_store;
    const QString m_settingsPath;
    mutable QMutex m_lock;
    std::array<Slot, keyCount> m_cache{};
    int m_loading = 0;          // loads in flight, under m_lock
    // The start's read was refused (the unlock prompt dismissed): reads on
    // the calling thread do not prompt again; the next successful read or
    // group of writes off the thread clears it. Under m_lock.
    bool m_refused = false;
    bool m_memoryOnly = false;  // under m_lock
    // Coroutines check it after each await: the manager may be gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    SecretStoreQueue m_queue;   // last: its destructor waits for queued calls
};

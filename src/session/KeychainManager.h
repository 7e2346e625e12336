#pragma once

#include "platform/SecretStore.h"

#include <QMutex>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// The credential and provisioning entries of the application, one secret
// item each, read through an in-memory cache that also remembers entries
// known to be missing. Every member may be called from any thread.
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
    };
    static constexpr std::size_t keyCount = 17;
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
    KeychainManager(const KeychainManager &) = delete;
    KeychainManager &operator=(const KeychainManager &) = delete;

    // The process-wide instance over the desktop's Secret Service.
    static KeychainManager &shared();

    // The stored value, or nothing. A store failure reads as nothing for this
    // call only; only a real absence is remembered.
    std::optional<QString> get(Key key);
    // Like get(), but tells a failure of the store apart from an absence.
    SecretResult<std::optional<QString>> read(Key key);
    // Stores or replaces the value; the cache follows only a successful write.
    SecretResult<void> set(const QString &value, Key key);
    SecretResult<void> remove(Key key);
    // Removes every entry (the device identifier is not one of them); reports
    // the first failure after trying all of them.
    SecretResult<void> clearAll();
    void migrateAccessibilityIfNeeded();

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

    SecretStore &m_store;
    const QString m_settingsPath;
    QMutex m_lock;
    std::array<Slot, keyCount> m_cache{};
};

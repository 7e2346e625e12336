#include "session/KeychainManager.h"

#include "model/Console.h"

#include <QMutexLocker>
#include <QSettings>

#include <memory>

namespace {

constexpr std::array<QStringView, KeychainManager::keyCount> accountNames = {
    u"auth_token",
    u"sip_username",
    u"sip_password",
    u"sip_domain",
    u"sip_port",
    u"sip_transport",
    u"sip_display_name",
    u"sip_extension_short",
    u"user_email",
    u"tenant_subdomain",
    u"provisioned_server",
    u"is_provisioned",
    u"refresh_token",
    u"app_module",
    u"token_refreshed_at",
    u"operator_enabled",
    u"conversations_cache_key",
};

} // namespace

const std::array<KeychainManager::Key, KeychainManager::keyCount> KeychainManager::allKeys = [] {
    std::array<Key, keyCount> keys{};
    for (std::size_t i = 0; i < keyCount; ++i)
        keys[i] = static_cast<Key>(i);
    return keys;
}();

QString KeychainManager::rawValue(Key key)
{
    return accountNames[indexOf(key)].toString();
}

std::optional<KeychainManager::Key> KeychainManager::keyFromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < keyCount; ++i) {
        if (accountNames[i] == raw)
            return static_cast<Key>(i);
    }
    return std::nullopt;
}

QString KeychainManager::service()
{
    return QStringLiteral("com.corvalto.tarvessa.macos");
}

QString KeychainManager::migrationFlagKey()
{
    return QStringLiteral("keychain_this_device_only_v1");
}

KeychainManager::KeychainManager(SecretStore &store, QString settingsPath)
    : m_store(store), m_settingsPath(std::move(settingsPath))
{
}

KeychainManager &KeychainManager::shared()
{
    static LibsecretStore store;
    static KeychainManager instance(store);
    return instance;
}

std::optional<QString> KeychainManager::get(Key key)
{
    auto result = read(key);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

SecretResult<std::optional<QString>> KeychainManager::read(Key key)
{
    Slot &slot = m_cache[indexOf(key)];
    std::uint64_t generation = 0;
    {
        QMutexLocker locker(&m_lock);
        if (slot.state == Slot::State::present)
            return slot.value;
        if (slot.state == Slot::State::absent)
            return std::nullopt;
        generation = slot.generation;
    }

    auto result = m_store.get(service(), rawValue(key));
    // A failure is not an answer: a keyring still locked at log-in must not
    // make the entry look missing for the rest of the run.
    if (!result)
        return result;

    QMutexLocker locker(&m_lock);
    if (slot.generation != generation) {
        // A write, removal or clear finished meanwhile; it is newer than us.
        if (slot.state == Slot::State::present)
            return slot.value;
        if (slot.state == Slot::State::absent)
            return std::nullopt;
        return result;
    }
    if (result->has_value()) {
        slot.state = Slot::State::present;
        slot.value = **result;
    } else {
        slot.state = Slot::State::absent;
        slot.value.clear();
    }
    return result;
}

SecretResult<void> KeychainManager::set(const QString &value, Key key)
{
    auto result = m_store.set(service(), rawValue(key), value);
    if (!result) {
        consolePrint(QStringLiteral("[KEYCHAIN] No se pudo guardar ") + rawValue(key) + QStringLiteral(": ")
                     + result.error().description());
        return result;
    }
    QMutexLocker locker(&m_lock);
    Slot &slot = m_cache[indexOf(key)];
    slot.state = Slot::State::present;
    slot.value = value;
    ++slot.generation;
    return result;
}

SecretResult<void> KeychainManager::remove(Key key)
{
    auto result = m_store.remove(service(), rawValue(key));
    if (!result) {
        consolePrint(QStringLiteral("[KEYCHAIN] No se pudo borrar ") + rawValue(key) + QStringLiteral(": ")
                     + result.error().description());
        return std::unexpected(result.error());
    }
    QMutexLocker locker(&m_lock);
    Slot &slot = m_cache[indexOf(key)];
    slot.state = Slot::State::absent;
    slot.value.clear();
    ++slot.generation;
    return {};
}

SecretResult<void> KeychainManager::clearAll()
{
    SecretResult<void> outcome;
    for (const Key key : allKeys) {
        auto removed = remove(key);
        if (!removed && outcome)
            outcome = removed;
    }
    QMutexLocker locker(&m_lock);
    for (Slot &slot : m_cache) {
        slot.state = Slot::State::unknown;
        slot.value.clear();
        ++slot.generation;
    }
    return outcome;
}

// The Secret Service has no notion of an item that may travel to another
// machine; what it does have are collections other than the user's own
// persistent default one (a session-only collection, or a password
// manager's database that may be synchronised). The one-time upgrade makes
// sure each entry lives only in the default collection.
void KeychainManager::migrateAccessibilityIfNeeded()
{
    const auto settings = m_settingsPath.isEmpty() ? std::make_unique<QSettings>()
                                                   : std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
    if (settings->value(migrationFlagKey(), false).toBool())
        return;

    bool failed = false;
    for (const Key key : allKeys) {
        const auto result = m_store.keepInDefaultCollection(service(), rawValue(key));
        if (!result) {
            failed = true;
            consolePrint(QStringLiteral("[KEYCHAIN] Migración ThisDeviceOnly de ") + rawValue(key)
                         + QStringLiteral(": ") + result.error().description());
        }
    }
    if (!failed) {
        settings->setValue(migrationFlagKey(), true);
        settings->sync();
    }
}

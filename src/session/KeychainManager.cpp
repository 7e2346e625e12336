/*
 * Puts a mutex-guarded cache, one slot per key, in front of a SecretStore. The blocking calls
 * reach the store on the calling thread; the async ones do so in m_queue jobs and touch the cache
 * only from the coroutine. A slot is unknown, present or absent, and its generation rises with
 * each write, so a slower read can tell that its answer is old. The lock is not held during store
 * calls. Calls made in memory-only mode stop at the cache.
 */
#include "session/KeychainManager.h"

#include "model/Console.h"

#include <QMutexLocker>
#include <QSettings>

#include <memory>

namespace {

// Position i names static_cast<Key>(i), so the order must follow the enum. A key added without a
// name here still compiles and gets an empty one. Stored entries are found by these texts, so
// changing one loses sight of what was saved under it.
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
    u"conversations_cache_user",
};

} // namespace

// Relies on the keys being numbered from 0 to keyCount - 1 without gaps.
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

KeychainManager::~KeychainManager()
{
    // Expired first, so that a coroutine resumed from now on returns without touching members. The
    // queue is drained next, while the members its jobs use still exist.
    m_alive.reset();
    m_queue.drain();
}

std::unique_ptr<QSettings> KeychainManager::settings() const
{
    // An empty path means the application's default settings; otherwise the path names an INI
    // file.
    return m_settingsPath.isEmpty() ? std::make_unique<QSettings>()
                                    : std::make_unique<QSettings>(m_settingsPath, QSettings::IniFormat);
}

// The caller must hold m_lock. No value means absent, while an empty string is still present.
// Raising the generation makes a read or load already under way drop its older answer for this
// slot.
void KeychainManager::storeInSlot(Slot &slot, const std::optional<QString> &value)
{
    slot.state = value ? Slot::State::present : Slot::State::absent;
    slot.value = value.value_or(QString());
    ++slot.generation;
}

std::optional<QString> KeychainManager::get(Key key)
{
    // An error and a missing entry both come out as nullopt here; a caller that must tell them
    // apart uses read().
    auto result = read(key);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

// Looks at the cache only, so nullopt can also mean that the entry has not been read yet.
std::optional<QString> KeychainManager::peek(Key key) const
{
    const Slot &slot = m_cache[indexOf(key)];
    QMutexLocker locker(&m_lock);
    if (slot.state == Slot::State::present)
        return slot.value;
    return std::nullopt;
}

SecretResult<std::optional<QString>> KeychainManager::read(Key key)
{
    Slot &slot = m_cache[indexOf(key)];
    std::uint64_t generation = 0;
    {
        // The lock covers only the cache check. It is released before the store call, which may
        // take long, so that other threads can still use the cache.
        QMutexLocker locker(&m_lock);
        if (slot.state == Slot::State::present)
            return slot.value;
        if (slot.state == Slot::State::absent || m_memoryOnly)
            return std::nullopt;
        // The start's one search is on its way; asking now would be a
        // second round trip (and maybe a second prompt) on this thread.
        if (m_loading > 0)
            return std::unexpected(SecretStoreError{SecretStoreError::Kind::unavailable,
                                                    QStringLiteral("el depósito aún se está leyendo")});
        // A load that found the store locked sets this. Unread keys then fail here without a store
        // call, until a load ends otherwise or applyAsync() succeeds.
        if (m_refused)
            return std::unexpected(SecretStoreError{SecretStoreError::Kind::locked,
                                                    QStringLiteral("el depósito sigue bloqueado")});
        generation = slot.generation;
    }

    auto result = m_store.get(service(), rawValue(key));
    // A failure is not an answer: a keyring still locked at log-in must not
    // make the entry look missing for the rest of the run.
    if (!result)
        return result;

    QMutexLocker locker(&m_lock);
    // Example: generation 3 was noted, a set() finished during the store call and made it 4. The
    // value just fetched is dropped and the slot's own is returned.
    if (slot.generation != generation) {
        // A write, removal or clear finished meanwhile; it is newer than us.
        if (slot.state == Slot::State::present)
            return slot.value;
        if (slot.state == Slot::State::absent)
            return std::nullopt;
        // The slot was reset to unknown meanwhile, as clearAll() does: the answer is handed out
        // but not cached.
        return result;
    }
    // The outer result is known to be good here; this tests the optional inside it. Filling the
    // slot from the store does not raise the generation, as it is not a write.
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
    {
        QMutexLocker locker(&m_lock);
        if (m_memoryOnly) {
            storeInSlot(m_cache[indexOf(key)], value);
            return {};
        }
        // The item already holds this text (the SIP engine writes its five
        // entries back on every restore): no round trip for nothing.
        const Slot &slot = m_cache[indexOf(key)];
        if (slot.state == Slot::State::present && slot.value == value)
            return {};
    }
    auto result = m_store.set(service(), rawValue(key), value);
    // On failure the slot keeps what it had. The cache is updated only after the store accepted
    // the value, so it does not show a text that was refused.
    if (!result) {
        consolePrint(QStringLiteral("[KEYCHAIN] No se pudo guardar ") + rawValue(key) + QStringLiteral(": ")
                     + result.error().description());
        return result;
    }
    QMutexLocker locker(&m_lock);
    storeInSlot(m_cache[indexOf(key)], value);
    return result;
}

SecretResult<void> KeychainManager::remove(Key key)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_memoryOnly) {
            storeInSlot(m_cache[indexOf(key)], std::nullopt);
            return {};
        }
    }
    auto result = m_store.remove(service(), rawValue(key));
    if (!result) {
        consolePrint(QStringLiteral("[KEYCHAIN] No se pudo borrar ") + rawValue(key) + QStringLiteral(": ")
                     + result.error().description());
        return std::unexpected(result.error());
    }
    QMutexLocker locker(&m_lock);
    storeInSlot(m_cache[indexOf(key)], std::nullopt);
    return {};
}

SecretResult<void> KeychainManager::clearAll()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_memoryOnly) {
            for (Slot &slot : m_cache)
                storeInSlot(slot, std::nullopt);
            return {};
        }
    }
    SecretResult<void> outcome;
    // A failed removal does not stop the others; the first error is the one returned.
    for (const Key key : allKeys) {
        auto removed = remove(key);
        if (!removed && outcome)
            outcome = removed;
    }
    QMutexLocker locker(&m_lock);
    // Unknown rather than absent: an entry whose removal failed is still in the store, and the
    // next read must ask for it.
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
    if (isMemoryOnly())
        return;
    const auto flags = settings();
    if (flags->value(migrationFlagKey(), false).toBool())
        return;

    // One failed entry does not stop the rest, but it keeps the flag unset, so the next call goes
    // through all the keys again.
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
        flags->setValue(migrationFlagKey(), true);
        flags->sync();
    }
}

bool KeychainManager::isLoading() const
{
    QMutexLocker locker(&m_lock);
    return m_loading > 0;
}

// An entry the load could not read stays unknown, and that one slot is enough to keep this false.
bool KeychainManager::isLoaded() const
{
    QMutexLocker locker(&m_lock);
    for (const Slot &slot : m_cache) {
        if (slot.state == Slot::State::unknown)
            return false;
    }
    return true;
}

QCoro::Task<SecretResult<void>> KeychainManager::loadAsync()
{
    std::array<std::uint64_t, keyCount> generations{};
    {
        QMutexLocker locker(&m_lock);
        if (m_memoryOnly)
            co_return SecretResult<void>{};
        // A counter, so that with two loads overlapping the first to finish does not let read()
        // through early. The generations are noted under the same lock, before the search starts.
        ++m_loading;
        for (std::size_t i = 0; i < keyCount; ++i)
            generations[i] = m_cache[i].generation;
    }
    const bool migrated = settings()->value(migrationFlagKey(), false).toBool();
    const std::weak_ptr<int> alive = m_alive;
    auto pending = m_queue.run([store = &m_store] { return store->readService(service()); });
    const SecretResult<ServiceItems> found = co_await pending;
    // The manager was destroyed during the wait; even the lock below is gone, so return before
    // using a member.
    if (alive.expired())
        co_return std::unexpected(SecretStoreError{SecretStoreError::Kind::unavailable, {}});
    {
        QMutexLocker locker(&m_lock);
        --m_loading;
        // Only a locked store blocks later reads; after another kind of failure read() may ask
        // again.
        m_refused = !found && found.error().kind == SecretStoreError::Kind::locked;
        // A failed search, or memory-only mode entered during the wait, leaves the slots alone.
        // The state is checked besides the generation because read() fills a slot without raising
        // it.
        for (std::size_t i = 0; found && !m_memoryOnly && i < keyCount; ++i) {
            Slot &slot = m_cache[i];
            const QString account = accountNames[i].toString();
            // Written, removed or read meanwhile: that answer is newer.
            if (slot.generation != generations[i] || slot.state != Slot::State::unknown
                || found->unreadable.contains(account))
                continue;
            // The search succeeded, so a name it did not return is absent. Unreadable names were
            // skipped above and stay unknown.
            const auto it = found->values.constFind(account);
            slot.state = it == found->values.cend() ? Slot::State::absent : Slot::State::present;
            slot.value = it == found->values.cend() ? QString() : *it;
        }
    }
    if (!found) {
        consolePrint(QStringLiteral("[KEYCHAIN] No se pudo leer el depósito: ") + found.error().description());
        co_return std::unexpected(found.error());
    }
    if (!migrated) {
        if (found->strayCopies) {
            // This job uses the manager itself, which is why the destructor drains the queue.
            auto moving = m_queue.run([this] { migrateAccessibilityIfNeeded(); });
            co_await moving;
        } else {
            // Nothing lies outside the default collection: nothing to move.
            const auto flags = settings();
            flags->setValue(migrationFlagKey(), true);
            flags->sync();
        }
    }
    // A failed migration does not fail the load: its flag stays unset, and a later load checks
    // again.
    co_return SecretResult<void>{};
}

namespace {

// What a queued group of changes did to the store.
struct ApplyOutcome {
    SecretResult<void> result;
    // The entries changed before the failure, with the values put back.
    QList<KeychainManager::Change> restored;
    // Stays true when the very first change fails: nothing needed undoing, and the cached slots
    // are still right.
    bool restoredAll = true;
};

} // namespace

// Applies the changes in order within one queue job and tries to undo them all if one fails. The
// cache follows only after the job, according to what the store really holds.
QCoro::Task<SecretResult<void>> KeychainManager::applyAsync(QList<Change> changes)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_memoryOnly) {
            for (const Change &change : changes)
                storeInSlot(m_cache[indexOf(change.first)], change.second);
            co_return SecretResult<void>{};
        }
    }
    const std::weak_ptr<int> alive = m_alive;
    auto pending = m_queue.run([store = &m_store, changes]() -> ApplyOutcome {
        ApplyOutcome outcome;
        // The former values, to put back when a later change fails; one
        // change alone needs none (a failed write leaves the old item).
        ServiceItems before;
        if (changes.size() > 1) {
            auto read = store->readService(service());
            if (!read) {
                // Without the former values no undo would be possible, so nothing is changed and
                // the cache stays as it is.
                outcome.result = std::unexpected(read.error());
                return outcome;
            }
            before = std::move(*read);
        }
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const auto &[key, value] = changes.at(i);
            const QString account = rawValue(key);
            SecretResult<void> done;
            if (value) {
                done = store->set(service(), account, *value);
            } else if (auto removed = store->remove(service(), account); !removed) {
                done = std::unexpected(removed.error());
            }
            if (done)
                continue;
            consolePrint(QStringLiteral("[KEYCHAIN] No se pudo ") + (value ? QStringLiteral("guardar ") : QStringLiteral("borrar "))
                         + account + QStringLiteral(": ") + done.error().description());
            outcome.result = done;
            // Undoes in reverse order. With three changes and the last failing, i is 2 and j runs
            // 1, 0; the failed change itself is not undone.
            for (qsizetype j = i - 1; j >= 0; --j) {
                const Key earlier = changes.at(j).first;
                const QString earlierAccount = rawValue(earlier);
                std::optional<QString> former;
                // No former value means the entry was not found before, so undoing removes it.
                if (const auto it = before.values.constFind(earlierAccount); it != before.values.cend())
                    former = *it;
                bool undone = false;
                if (former) {
                    undone = store->set(service(), earlierAccount, *former).has_value();
                } else {
                    undone = store->remove(service(), earlierAccount).has_value();
                }
                // An unreadable entry has no known former value, so it does not count as restored
                // even if the store call succeeded.
                if (undone && !before.unreadable.contains(earlierAccount))
                    outcome.restored.append({earlier, former});
                else
                    outcome.restoredAll = false;
                if (!undone)
                    consolePrint(QStringLiteral("[KEYCHAIN] No se pudo deshacer el cambio de ") + earlierAccount);
            }
            return outcome;
        }
        return outcome;
    });
    const ApplyOutcome outcome = co_await pending;
    if (alive.expired())
        co_return outcome.result;
    QMutexLocker locker(&m_lock);
    if (outcome.result) {
        // The store has just accepted changes, so reads may ask it again.
        m_refused = false;
        for (const Change &change : changes)
            storeInSlot(m_cache[indexOf(change.first)], change.second);
        co_return outcome.result;
    }
    // The store holds the former values again; the cache says so. An entry
    // whose former value could not be put back is asked again next time.
    QList<Key> touched;
    for (const Change &change : changes)
        touched.append(change.first);
    for (const Change &change : outcome.restored) {
        storeInSlot(m_cache[indexOf(change.first)], change.second);
        touched.removeAll(change.first);
    }
    // Example: of A, B and C, C failed, B was restored and A was not. A and C remain in `touched`
    // and become unknown. If all was restored, the remaining slots keep what they had.
    if (!outcome.restoredAll) {
        for (const Key key : touched) {
            Slot &slot = m_cache[indexOf(key)];
            slot.state = Slot::State::unknown;
            slot.value.clear();
            ++slot.generation;
        }
    }
    co_return outcome.result;
}

QCoro::Task<SecretResult<void>> KeychainManager::setAsync(QString value, Key key)
{
    // A single change, so no former values are read. Unlike set(), this does not skip a value that
    // is already cached.
    auto pending = applyAsync({Change{key, std::move(value)}});
    co_return co_await pending;
}

QCoro::Task<SecretResult<void>> KeychainManager::removeAsync(Key key)
{
    auto pending = applyAsync({Change{key, std::nullopt}});
    co_return co_await pending;
}

QCoro::Task<SecretResult<void>> KeychainManager::clearAllAsync()
{
    {
        QMutexLocker locker(&m_lock);
        // The slots turn absent before the store work starts, so reads report no entry from here
        // on and a load under way does not fill them. A failed removal shows only in the returned
        // result.
        for (Slot &slot : m_cache)
            storeInSlot(slot, std::nullopt);
        if (m_memoryOnly)
            co_return SecretResult<void>{};
    }
    auto pending = m_queue.run([store = &m_store]() -> SecretResult<void> {
        SecretResult<void> outcome;
        for (const Key key : allKeys) {
            if (auto removed = store->remove(service(), rawValue(key)); !removed) {
                consolePrint(QStringLiteral("[KEYCHAIN] No se pudo borrar ") + rawValue(key) + QStringLiteral(": ")
                             + removed.error().description());
                if (outcome)
                    outcome = std::unexpected(removed.error());
            }
        }
        return outcome;
    });
    co_return co_await pending;
}

void KeychainManager::useMemoryOnly(const QHash<Key, QString> &values)
{
    QMutexLocker locker(&m_lock);
    m_memoryOnly = true;
    // Keys not in `values` become absent, not unknown. The raised generations also keep a pending
    // read from overwriting these values.
    for (std::size_t i = 0; i < keyCount; ++i) {
        const auto it = values.constFind(static_cast<Key>(i));
        storeInSlot(m_cache[i], it == values.cend() ? std::nullopt : std::optional<QString>(*it));
    }
}

void KeychainManager::leaveMemoryOnly()
{
    QMutexLocker locker(&m_lock);
    // Without this check, a call outside memory-only mode would mark real cached entries as
    // absent.
    if (!m_memoryOnly)
        return;
    m_memoryOnly = false;
    // Absent, not unknown: read() then reports no entry without asking the store.
    for (Slot &slot : m_cache)
        storeInSlot(slot, std::nullopt);
}

bool KeychainManager::isMemoryOnly() const
{
    QMutexLocker locker(&m_lock);
    return m_memoryOnly;
}

/*
 * Keeps secrets in a hash keyed by service and account, and lets a caller script failures and
 * observe calls. The store operations first go through enter, which counts the call, runs the hook
 * and asks the policy; they touch the items only if no error comes back. The seeding and
 * inspection methods skip enter, so they are neither counted nor made to fail. One mutex guards
 * the items, counters, policy and hook.
 */
#include "platform/MemorySecretStore.h"

#include <QMutexLocker>

std::optional<SecretStoreError> MemorySecretStore::enter(Operation operation, const QString &service,
                                                        const QString &account)
{
    FailurePolicy policy;
    CallHook hook;
    {
        // Policy and hook are copied under the lock but run after its release. QMutex is not
        // recursive here, so a hook that called back into the store, say through peek, would
        // otherwise deadlock.
        QMutexLocker locker(&m_mutex);
        ++m_calls[static_cast<int>(operation)];
        policy = m_policy;
        hook = m_hook;
    }
    if (hook)
        hook(operation, service, account);
    // The copy predates the hook, so a policy installed by the hook applies from the next call on.
    return policy ? policy(operation, service, account) : std::nullopt;
}

SecretResult<std::optional<QString>> MemorySecretStore::get(const QString &service, const QString &account)
{
    if (auto failure = enter(Operation::get, service, account))
        return std::unexpected(*failure);
    // The lock was free between enter and here, so the lookup sees changes made meanwhile by the
    // hook or another thread.
    QMutexLocker locker(&m_mutex);
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return it->value;
}

SecretResult<void> MemorySecretStore::set(const QString &service, const QString &account, const QString &value)
{
    if (auto failure = enter(Operation::set, service, account))
        return std::unexpected(*failure);
    QMutexLocker locker(&m_mutex);
    // Replaces any existing entry, so setting an item placed by putElsewhere also clears its
    // elsewhere flag.
    m_items.insert({service, account}, Item{value, false});
    return {};
}

SecretResult<bool> MemorySecretStore::remove(const QString &service, const QString &account)
{
    if (auto failure = enter(Operation::remove, service, account))
        return std::unexpected(*failure);
    QMutexLocker locker(&m_mutex);
    return m_items.remove({service, account}) > 0;
}

SecretResult<bool> MemorySecretStore::keepInDefaultCollection(const QString &service, const QString &account)
{
    if (auto failure = enter(Operation::keepInDefaultCollection, service, account))
        return std::unexpected(*failure);
    QMutexLocker locker(&m_mutex);
    const auto it = m_items.find({service, account});
    // True is returned only when the flag flips: a missing item, or a second call for the same
    // one, gives false.
    if (it == m_items.end() || !it->elsewhere)
        return false;
    it->elsewhere = false;
    return true;
}

SecretResult<ServiceItems> MemorySecretStore::readService(const QString &service)
{
    if (auto failure = enter(Operation::readService, service, QString()))
        return std::unexpected(*failure);
    QMutexLocker locker(&m_mutex);
    ServiceItems items;
    // The key is the pair, so finding one service's items takes a full scan.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.key().first != service)
            continue;
        items.values.insert(it.key().second, it->value);
        items.strayCopies = items.strayCopies || it->elsewhere;
    }
    return items;
}

void MemorySecretStore::setFailing(std::optional<SecretStoreError::Kind> kind)
{
    if (!kind) {
        // An empty policy also discards a custom one set through setFailurePolicy.
        setFailurePolicy({});
        return;
    }
    const SecretStoreError error{*kind, QStringLiteral("simulado")};
    setFailurePolicy([error](Operation, const QString &, const QString &) { return std::optional(error); });
}

void MemorySecretStore::setFailurePolicy(FailurePolicy policy)
{
    QMutexLocker locker(&m_mutex);
    m_policy = std::move(policy);
}

void MemorySecretStore::setCallHook(CallHook hook)
{
    QMutexLocker locker(&m_mutex);
    m_hook = std::move(hook);
}

void MemorySecretStore::putElsewhere(const QString &service, const QString &account, const QString &value)
{
    QMutexLocker locker(&m_mutex);
    m_items.insert({service, account}, Item{value, true});
}

bool MemorySecretStore::isElsewhere(const QString &service, const QString &account) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_items.constFind({service, account});
    return it != m_items.cend() && it->elsewhere;
}

std::optional<QString> MemorySecretStore::peek(const QString &service, const QString &account) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_items.constFind({service, account});
    if (it == m_items.cend())
        return std::nullopt;
    return it->value;
}

int MemorySecretStore::calls(Operation operation) const
{
    QMutexLocker locker(&m_mutex);
    // Gives 0 for an operation not called yet.
    return m_calls.value(static_cast<int>(operation));
}

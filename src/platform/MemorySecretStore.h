#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QMutex>

#include <functional>
#include <utility>

// A secret store held in memory, for tests and for runs without a desktop
// session. Failures can be switched on to see how callers cope with them.
class MemorySecretStore final : public SecretStore {
public:
    enum class Operation { get, set, remove, keepInDefaultCollection, readService };

    // Decides whether a call fails; an empty optional lets it through.
    using FailurePolicy =
        std::function<std::optional<SecretStoreError>(Operation, const QString &service, const QString &account)>;
    // Runs at the start of every call, outside the store's own lock.
    using CallHook = std::function<void(Operation, const QString &service, const QString &account)>;

    MemorySecretStore() = default;

    [[nodiscard]] SecretResult<std::optional<QString>> get(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<void> set(const QString &service, const QString &account, const QString &value) override;
    [[nodiscard]] SecretResult<bool> remove(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<bool> keepInDefaultCollection(const QString &service, const QString &account) override;
    // The failure policy and the hook see the service with an empty account.
    [[nodiscard]] SecretResult<ServiceItems> readService(const QString &service) override;

    // Every call fails with this kind until switched off with an empty optional.
    void setFailing(std::optional<SecretStoreError::Kind> kind);
    void setFailurePolicy(FailurePolicy policy);
    void setCallHook(CallHook hook);

    // Puts an item outside the default collection, as an older version might have.
    void putElsewhere(const QString &service, const QString &account, const QString &value);
    bool isElsewhere(const QString &service, const QString &account) const;
    // The stored value, read without counting as a call or failing.
    std::optional<QString> peek(const QString &service, const QString &account) const;
    int calls(Operation operation) const;

private:
    using ItemKey = std::pair<QString, QString>;
    struct Item {
        QString value;
        bool elsewhere = false;
    };

    std::optional<SecretStoreError> enter(Operation operation, const QString &service, const QString &account);

    mutable QMutex m_mutex;
    QHash<ItemKey, Item> m_items;
    QHash<int, int> m_calls;
    FailurePolicy m_policy;
    CallHook m_hook;
};

#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <optional>

// Why a secret-store call did not complete. An item that simply does not
// exist is never an error: it is an empty optional in the result.
struct SecretStoreError {
    enum class Kind {
        unavailable, // no session bus, or no Secret Service on it
        locked,      // the collection is locked and was not unlocked
        invalidData, // the stored bytes are not UTF-8 text
        failed,      // any other refusal of the service
    };

    Kind kind = Kind::failed;
    QString message; // never contains a secret value

    QString description() const;
};

template <typename T>
using SecretResult = std::expected<T, SecretStoreError>;

// Per-user store of short secret texts, one item per (service, account).
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored text, an empty optional when no such item exists, or an error.
    virtual SecretResult<std::optional<QString>> get(const QString &service, const QString &account) = 0;
    // Stores the text, replacing an existing item in place.
    virtual SecretResult<void> set(const QString &service, const QString &account, const QString &value) = 0;
    // Deletes the item; true when one existed.
    virtual SecretResult<bool> remove(const QString &service, const QString &account) = 0;
    // Makes sure the item, if it exists, is kept only in the user's own
    // persistent default collection; true when a copy had to be moved there.
    virtual SecretResult<bool> keepInDefaultCollection(const QString &service, const QString &account) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;
};

// The Secret Service of the desktop session (gnome-keyring, KWallet, ...)
// through libsecret's synchronous calls. Safe to use from any thread.
class LibsecretStore final : public SecretStore {
public:
    LibsecretStore();
    ~LibsecretStore() override;

    SecretResult<std::optional<QString>> get(const QString &service, const QString &account) override;
    SecretResult<void> set(const QString &service, const QString &account, const QString &value) override;
    SecretResult<bool> remove(const QString &service, const QString &account) override;
    SecretResult<bool> keepInDefaultCollection(const QString &service, const QString &account) override;

    // The name of the item schema, stored with every item as "xdg:schema".
    static QString schemaName();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

#pragma once

#include <QHash>
#include <QSet>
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

// Every item of one service, as one search found them.
struct ServiceItems {
    QHash<QString, QString> values; // account -> text
    QSet<QString> unreadable;       // accounts whose bytes are not text
    bool strayCopies = false;       // some item lies outside the default collection
};

// Per-user store of short secret texts, one item per (service, account).
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored text, an empty optional when no such item exists, or an error.
    [[nodiscard]] virtual SecretResult<std::optional<QString>> get(const QString &service, const QString &account) = 0;
    // Stores the text, replacing an existing item in place.
    [[nodiscard]] virtual SecretResult<void> set(const QString &service, const QString &account,
                                                 const QString &value) = 0;
    // Deletes the item; true when one existed.
    [[nodiscard]] virtual SecretResult<bool> remove(const QString &service, const QString &account) = 0;
    // Makes sure the item, if it exists, is kept only in the user's own
    // persistent default collection; true when a copy had to be moved there.
    [[nodiscard]] virtual SecretResult<bool> keepInDefaultCollection(const QString &service, const QString &account) = 0;
    // Every item of the service in one search (locked ones unlocked first,
    // which may prompt). A copy in the default collection wins over a stray one.
    [[nodiscard]] virtual SecretResult<ServiceItems> readService(const QString &service) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore &) = delete;
    SecretStore &operator=(const SecretStore &) = delete;
};

// The Secret Service of the desktop session (gnome-keyring, KWallet, ...)
// through libsecret's synchronous calls. libsecret lives in a module
// (libcorvalto-secret.so) that the first call loads, on the thread that
// makes it: a start that never reaches the keyring (demo mode) loads none of
// it, and a linked one loads it on the keyring's own thread. Calls fail as
// unavailable when the module cannot be loaded. Safe to use from any thread.
class LibsecretStore final : public SecretStore {
public:
    LibsecretStore();
    ~LibsecretStore() override;

    [[nodiscard]] SecretResult<std::optional<QString>> get(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<void> set(const QString &service, const QString &account, const QString &value) override;
    [[nodiscard]] SecretResult<bool> remove(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<bool> keepInDefaultCollection(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<ServiceItems> readService(const QString &service) override;

    // Loads the module and opens the connection to the Secret Service (and
    // its transfer session) on a thread of its own, so that the first call,
    // whichever store makes it, finds them ready. For the start of a linked
    // computer, whose first screen waits for the keyring's answer.
    static void prepareInBackground();

    // The name of the item schema, stored with every item as "xdg:schema".
    static constexpr const char *schemaId = "com.corvalto.Secret";
    static QString schemaName();

private:
    struct Backend;
    std::unique_ptr<Backend> m_backend;
};

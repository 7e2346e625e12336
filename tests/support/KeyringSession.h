#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <sys/types.h>

// A real Secret Service for tests: a private D-Bus session bus with
// gnome-keyring on it, its login keyring unlocked with a test password.
// libsecret keeps one bus connection per process, so a test process gets one
// session: the first call starts it, the end of the test program stops it.
class KeyringSession {
public:
    // The running session, started on first use and pointed to by
    // DBUS_SESSION_BUS_ADDRESS; or why it could not start.
    static std::expected<KeyringSession *, QString> shared();

    ~KeyringSession();
    KeyringSession(const KeyringSession &) = delete;
    KeyringSession &operator=(const KeyringSession &) = delete;

    QString busAddress() const { return m_busAddress; }

    // Ends the keyring daemon and leaves the bus up: the Secret Service is gone.
    void stopDaemon();
    // Starts the keyring daemon (again) and unlocks the login keyring.
    std::expected<void, QString> startDaemon();
    // Starts the daemon on an empty keyring folder without a login password,
    // as on an account whose desktop never made a keyring: no default
    // collection until someone creates one (which prompts).
    std::expected<void, QString> startDaemonWithoutKeyrings();
    bool daemonRunning() const { return m_keyringPid > 0; }
    // Ends the bus itself; the session cannot be used afterwards.
    void stopBus();

    // Object path of the collection behind the "default" alias ("/" for none).
    std::expected<QString, QString> defaultCollectionPath() const;
    std::expected<bool, QString> defaultCollectionLocked() const;
    // Locks the default collection; only a prompt could unlock it again, and
    // there is no prompter on this bus, so restart the daemon to undo it.
    std::expected<void, QString> lockDefaultCollection();

    // Object paths of every item (locked or not) with these attributes.
    std::expected<QStringList, QString> itemPaths(const QMap<QString, QString> &attributes) const;
    // Stores raw bytes with secret-tool, into `collection` (an alias or a
    // collection name, e.g. "session") or the default one.
    std::expected<void, QString> storeRaw(const QMap<QString, QString> &attributes, const QByteArray &bytes,
                                          const QString &collection = {}) const;

private:
    KeyringSession() = default;

    std::expected<void, QString> start();
    std::expected<void, QString> startBus();
    std::expected<void, QString> launchDaemon(bool withLogin);
    std::expected<void, QString> waitForSecretService();
    void stop();
    QString logTail(const QString &name) const;

    QString m_root;
    QString m_busAddress;
    pid_t m_busPid = -1;
    pid_t m_keyringPid = -1;
    int m_emptyProfiles = 0;
};

// The desktop's password dialog for gnome-keyring, on the private bus: it
// owns the name gnome-keyring asks for its prompts
// ("org.gnome.keyring.SystemPrompter") and serves gcr's prompter interface.
// A prompt stays open until the test answers it, as a person would take
// their time; served from the test's own event loop.
class KeyringPrompter final : public QDBusVirtualObject {
    Q_OBJECT

public:
    explicit KeyringPrompter(const QString &busAddress);
    ~KeyringPrompter() override;

    // False when the name or the object could not be taken.
    bool isServing() const { return m_serving; }
    // Prompts gnome-keyring has shown so far (unlock, new keyring, ...).
    int promptsShown() const { return m_shown; }
    bool promptOpen() const { return m_open; }
    // The type ("password", "confirm") of the last prompt shown.
    QString lastPromptType() const { return m_lastType; }
    // The person cancels the open prompt.
    void dismiss();

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    void callBack(const QString &method, const QVariantList &arguments);

    QString m_name;
    QDBusConnection m_bus;
    bool m_serving = false;
    int m_shown = 0;
    bool m_open = false;
    QString m_lastType;
    QString m_caller;       // gnome-keyring's unique name
    QString m_callbackPath; // its prompt object
};

#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// A notification server of the test's own on a private session bus: it
// records every Notify and CloseNotification and can play the user's click.
class NotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Posted {
        uint id = 0;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    NotificationServer();
    ~NotificationServer() override;

    // Starts the bus and takes the well-known name; false when it could not.
    bool start();
    // A client connection to the private bus.
    QDBusConnection clientBus() const;
    QString address() const { return m_address; }

    const QList<Posted> &posted() const { return m_posted; }
    const QList<uint> &closed() const { return m_closed; }
    void invokeAction(uint id, const QString &action);
    // What GetCapabilities answers from now on (a server that renders
    // markup in bodies adds "body-markup").
    void setCapabilities(const QStringList &capabilities) { m_capabilities = capabilities; }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities() { return m_capabilities; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QList<Posted> m_posted;
    QList<uint> m_closed;
    uint m_nextId = 1;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body")};
};

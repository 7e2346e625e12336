/*
 * Runs a private dbus-daemon and exports this object on it as the desktop's notification service,
 * so that a test can read back what was posted. start() writes a bus configuration into the
 * temporary folder, launches the daemon and retries until its socket answers. Server and client
 * have separate named connections, so calls between them pass through the daemon. The slots append
 * to the lists the test reads.
 */
#include "support/NotificationServer.h"

#include "support/TestChildren.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>

namespace {
// Qt keeps connections by name for the whole process, so two servers alive at once would share
// these.
const QString serverConnection = QStringLiteral("corvalto-test-notification-server");
const QString clientConnection = QStringLiteral("corvalto-test-notification-client");
} // namespace

NotificationServer::NotificationServer() = default;

NotificationServer::~NotificationServer()
{
    // The connections close before the daemon ends, so neither sees its bus vanish.
    QDBusConnection::disconnectFromBus(clientConnection);
    QDBusConnection::disconnectFromBus(serverConnection);
    if (m_daemon) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(3000))
            m_daemon->kill();
        m_daemon->waitForFinished(1000);
    }
}

bool NotificationServer::start()
{
    if (!m_dir.isValid())
        return false;
    m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(m_address)
                   .toUtf8());
    file.close();
    m_daemon = std::make_unique<QProcess>();
    testchildren::dieWithTest(*m_daemon);
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (!m_daemon->waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QDBusConnection server = QDBusConnection::connectToBus(m_address, serverConnection);
        if (server.isConnected()) {
            // The object goes up before the name is taken: a client that sees the name finds the
            // object there.
            if (!server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
                return false;
            return server.registerService(QStringLiteral("org.freedesktop.Notifications"));
        }
        // connectToBus() would hand back the failed connection for a name still in use. The wait
        // below is a 50 ms pause that ends early if the daemon exits.
        QDBusConnection::disconnectFromBus(serverConnection);
        m_daemon->waitForFinished(50);
    }
    return false;
}

QDBusConnection NotificationServer::clientBus() const
{
    return QDBusConnection::connectToBus(m_address, clientConnection);
}

uint NotificationServer::Notify(const QString &appName, uint replacesId, const QString &icon,
                                const QString &summary, const QString &body, const QStringList &actions,
                                const QVariantMap &hints, int timeout)
{
    Q_UNUSED(appName);
    Q_UNUSED(icon);
    Q_UNUSED(timeout);
    // Two new notifications get 1 and 2; one that replaces 1 keeps 1, and the next new one gets 3.
    const uint id = replacesId ? replacesId : m_nextId++;
    m_posted.append({id, replacesId, summary, body, actions, hints});
    return id;
}

void NotificationServer::CloseNotification(uint id)
{
    m_closed.append(id);
    // Reason 3 means closed by a CloseNotification call.
    Q_EMIT NotificationClosed(id, 3);
}

void NotificationServer::invokeAction(uint id, const QString &action)
{
    Q_EMIT ActionInvoked(id, action);
}

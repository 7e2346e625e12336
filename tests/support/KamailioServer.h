#pragma once

#include "support/TestNetwork.h"

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A Kamailio registrar and proxy on 127.0.0.1 at a free port, for the SIP
// tests. Users registered on it are reached by lookup; a few user names can
// be routed statically to a sipp scenario instead.
class KamailioServer {
public:
    struct Options {
        // Digest authentication for this user only (401 challenge, then the
        // password is checked); every other user registers without one.
        QString authUser;
        QString authPassword;
        // Requests to these user names go to 127.0.0.1:port (a sipp).
        QList<QPair<QString, int>> staticRoutes;
        // Tried first instead of a free one (to prove a taken port is left).
        int firstPort = 0;
        // The longest registration it grants, in seconds; 0: as asked.
        int maxExpires = 0;
    };

    KamailioServer() = default;
    ~KamailioServer();
    KamailioServer(const KamailioServer &) = delete;
    KamailioServer &operator=(const KamailioServer &) = delete;

    // Starts and waits until it listens; false with errorText() otherwise.
    bool start(const Options &options);
    void stop();
    int port() const { return m_port; }
    // Its main process, which leads the group its workers are in; 0 when stopped.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QString errorText() const { return m_error; }
    QString output() const;

    // A UDP and TCP port on 127.0.0.1 that nobody uses right now.
    static int freePort();
    static bool udpPortListening(int port);
    // Where the installed package keeps its modules.
    static QString moduleDir();

private:
    enum class Attempt { started, portTaken, failed };
    Attempt startOnce(const Options &options);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_firstPort = 0;
    QString m_error;
    testnetwork::PortNote m_note{[this] {
        return m_process ? QStringLiteral("Kamailio on 127.0.0.1:%1 (UDP and TCP)").arg(m_port)
                         : QStringLiteral("Kamailio stopped (last on port %1)").arg(m_port);
    }};
};

#pragma once

#include <QObject>

class QLocalServer;

// Keeps one copy of the application per user. The first copy listens on a
// local socket in the private runtime folder; a later copy asks it to come
// forward and is told to exit.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary, failed };

    // `socketPath` defaults to <runtime dir>/corvalto.sock.
    explicit SingleInstance(QString socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary copy, or asks the running one to activate.
    Role claim(int connectTimeoutMs = 1000);

    QString socketPath() const { return m_socketPath; }

    static QString defaultSocketPath();

Q_SIGNALS:
    // Another launch asked this copy to bring its windows forward.
    void activationRequested();

private:
    bool notifyRunningCopy(int timeoutMs);
    void acceptConnections();

    QString m_socketPath;
    // Held by the copy that won the start (flock: released by the kernel
    // when the process goes, however it goes).
    int m_startLock = -1;
    QLocalServer *m_server = nullptr;
};

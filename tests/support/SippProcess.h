#pragma once

#include "support/TestNetwork.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// One sipp run on 127.0.0.1 with a scenario given as text; its messages are
// traced to a file the test can read.
class SippProcess {
public:
    SippProcess() = default;
    ~SippProcess();
    SippProcess(const SippProcess &) = delete;
    SippProcess &operator=(const SippProcess &) = delete;

    // `port` 0 picks a free one. `extraArgs` go before the remote host, if any.
    bool start(const QString &scenarioXml, int port = 0, const QStringList &extraArgs = {},
               const QString &remote = {});
    int port() const { return m_port; }
    // Exit code, or -1 when it did not end in time (it is then killed).
    int waitForFinished(int ms);
    bool isRunning() const;
    // Everything sipp traced of the messages it sent and received.
    QString messages() const;
    QString output() const;
    void stop();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    testnetwork::PortNote m_note{[this] {
        return QStringLiteral("sipp on 127.0.0.1:%1%2").arg(m_port).arg(isRunning() ? QString() : QStringLiteral(" (ended)"));
    }};
};

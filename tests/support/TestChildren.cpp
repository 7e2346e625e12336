#include "support/TestChildren.h"

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace testchildren {

void dieWithTest(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The test may have died before the signal was asked for.
        if (::getppid() != parent)
            ::raise(SIGTERM);
    });
}

void stopGroup(QProcess &process, int graceMs)
{
    const qint64 pid = process.processId();
    if (pid <= 0 || process.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(pid), SIGTERM);
    if (!process.waitForFinished(graceMs)) {
        ::kill(-pid_t(pid), SIGKILL);
        process.waitForFinished(2000);
    }
    // Workers the leader left behind.
    ::kill(-pid_t(pid), SIGKILL);
}

} // namespace testchildren

#pragma once

#include <QProcess>

// Servers a test starts go with the test process, even when it aborts or is
// killed at a time-out: each one leads a process group of its own (so its
// workers go with it) and gets SIGTERM when the test process dies.
namespace testchildren {

// Call before QProcess::start().
void dieWithTest(QProcess &process);

// Stops the process and every process of its group: SIGTERM, then SIGKILL
// after `graceMs`. Nothing when it is not running.
void stopGroup(QProcess &process, int graceMs = 5000);

} // namespace testchildren

#pragma once

#include <QString>

// Screen tests run once at scale 1 and again, in a child run of the same
// test executable, with QT_SCALE_FACTOR=2; pictures of the second run carry
// "-x2".
namespace scaletwo {

// True inside the scale-2 run.
bool active();
// "-x2" inside the scale-2 run, else nothing.
QString suffix();

struct Run {
    bool finished = false;
    bool normalExit = false;
    int exitCode = -1;
};
// Runs this executable's tests matching `filter` at scale 2, its output on ours.
Run rerun(const QString &filter, int timeoutMs);

} // namespace scaletwo

#pragma once

#include <QProcessEnvironment>
#include <QString>

// Tests that need a real X server (native windows that stack, the screen's
// own picture) run again in a child of their test program, as a client of a
// private Xvfb. The child's tests know they are there by a variable of their
// environment.
namespace underx {

struct ChildRun {
    // Empty when the child ran; else why it could not (Xvfb did not start).
    QString error;
    // It ended by itself, within the time allowed.
    bool finished = false;
    int exitCode = -1;
    // Every test of the run skipped itself.
    bool allSkipped = false;
};

// Runs this program again with only the tests `filter` names, on a new Xvfb
// of `screen` ("1280x1024x24"), with `marker` set to "1" and `extra` added
// to its environment; its output goes to this one's.
ChildRun runTests(const QString &filter, const char *marker, const QString &screen,
                  const QProcessEnvironment &extra = {}, int timeoutMs = 180'000);

} // namespace underx

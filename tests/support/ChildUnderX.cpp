/*
 * Reruns this same test executable as a child, limited to a gtest filter, on an X server started
 * for that one run. The outcome comes back through the exit status and a JSON report, read before
 * its temporary directory goes.
 */
#include "support/ChildUnderX.h"

#include "support/TestChildren.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace underx {

namespace {

// Whether every test of a child run's JSON report skipped itself.
bool everySkipped(const QString &report)
{
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Stays false for a missing, unreadable or empty report, so a filter that matched no test does
    // not count as all skipped.
    bool any = false;
    for (const QJsonValue &suite : QJsonDocument::fromJson(file.readAll()).object().value(u"testsuites").toArray()) {
        for (const QJsonValue &test : suite.toObject().value(u"testsuite").toArray()) {
            if (test.toObject().value(u"result").toString() != u"SKIPPED")
                return false;
            any = true;
        }
    }
    return any;
}

} // namespace

ChildRun runTests(const QString &filter, const char *marker, const QString &screen, const QProcessEnvironment &extra,
                  int timeoutMs)
{
    ChildRun result;
    XvfbServer xvfb;
    if (const auto started = xvfb.start(screen); !started) {
        result.error = started.error();
        return result;
    }
    // Declared after xvfb, so it is destroyed first, while the display still exists.
    QProcess run;
    testchildren::dieWithTest(run);
    QProcessEnvironment env = xvfb.environment();
    env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    env.insert(QStringLiteral("CORVALTO_TEST_KEEP_QPA"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Inserted last: the caller's values replace those set above.
    env.insert(extra);
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    QTemporaryDir reports;
    const QString report = reports.filePath(QStringLiteral("child.json"));
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_output=json:") + report});
    // Failed tests still count as finished and show in exitCode; a crash, a time-out or a failed
    // start does not.
    result.finished = run.waitForFinished(timeoutMs) && run.exitStatus() == QProcess::NormalExit;
    if (!result.finished)
        testchildren::stopGroup(run);
    result.exitCode = run.exitCode();
    result.allSkipped = everySkipped(report);
    return result;
}

} // namespace underx

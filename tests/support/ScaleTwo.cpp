/*
 * Tells whether this process runs at scale 2, and starts its own executable again at that scale,
 * waiting for it and handing back how it ended.
 */
#include "support/ScaleTwo.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace scaletwo {

bool active()
{
    // An unset or non-numeric variable reads as 0, so it counts as not scaled.
    return qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2;
}

QString suffix()
{
    return active() ? QStringLiteral("-x2") : QString();
}

Run rerun(const QString &filter, int timeoutMs)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    Run out;
    out.finished = run.waitForFinished(timeoutMs);
    out.normalExit = run.exitStatus() == QProcess::NormalExit;
    out.exitCode = run.exitCode();
    return out;
}

} // namespace scaletwo

#include "support/KamailioServer.h"
#include "support/TestNetwork.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

const char *kAbortingChild = "CORVALTO_TEST_ABORTING_CHILD";

// Live processes of a process group (a zombie holds no port and no file).
QList<qint64> liveMembersOf(qint64 group)
{
    QList<qint64> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid pgrp ...": the name may hold anything.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group)
            members << pid;
    }
    return members;
}

bool groupGone(qint64 group, int ms = 10'000)
{
    const QDeadlineTimer deadline(ms);
    while (!liveMembersOf(group).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The SIP tests stand on this fixture: a port someone else took between
// picking and binding it must not fail them.
TEST(KamailioServerFixture, StartsOnAnotherPortWhenItsPortIsTakenAndFindsTheInstalledModules)
{
    EXPECT_TRUE(QFileInfo::exists(KamailioServer::moduleDir() + QStringLiteral("/registrar.so")))
        << KamailioServer::moduleDir().toStdString();

    QUdpSocket squatter;
    ASSERT_TRUE(squatter.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    KamailioServer kamailio;
    KamailioServer::Options options;
    options.firstPort = squatter.localPort();
    ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
    EXPECT_NE(kamailio.port(), squatter.localPort());
    EXPECT_TRUE(KamailioServer::udpPortListening(kamailio.port()));
}

// A stopped server leaves none of its workers behind.
TEST(TestServers, StoppedKamailioLeavesNoWorker)
{
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
    const qint64 group = kamailio.processId();
    ASSERT_GT(group, 0);
    // Its workers are forked once the main process has bound its port.
    const QDeadlineTimer forked(5'000);
    while (liveMembersOf(group).size() < 2 && !forked.hasExpired())
        QThread::msleep(20);
    EXPECT_GT(liveMembersOf(group).size(), 1) << "Kamailio runs with workers";
    kamailio.stop();
    EXPECT_TRUE(groupGone(group, 2'000)) << "left behind: " << liveMembersOf(group).size();
}

// Whether this network's table of unix sockets has the display's, abstract
// or in /tmp/.X11-unix.
bool displayListens(qint64 display)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(display);
    for (const QByteArray &line : table.readAll().split('\n')) {
        if (line.endsWith(name))
            return true;
    }
    return false;
}

// A test that aborts takes its servers with it: nothing of them stays
// running, and the X server's socket and files go too.
TEST(TestServers, GoWithATestThatAborts)
{
    if (qEnvironmentVariableIsSet(kAbortingChild))
        GTEST_SKIP() << "the aborting child itself";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAbortingChild), QStringLiteral("1"));
    // The abort is the point: no core file, no sanitizer report.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1:disable_coredump=1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TestServersChild.*")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << out.toStdString();

    const auto number = [&out](const QString &key) {
        const auto match = QRegularExpression(key + QStringLiteral("=(\\d+)")).match(out);
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    };
    const qint64 kamailio = number(QStringLiteral("kamailio"));
    const qint64 xvfb = number(QStringLiteral("xvfb"));
    const qint64 display = number(QStringLiteral("display"));
    ASSERT_GT(kamailio, 0) << out.toStdString();
    ASSERT_GT(xvfb, 0) << out.toStdString();
    EXPECT_TRUE(groupGone(kamailio)) << "Kamailio processes left: " << liveMembersOf(kamailio).size();
    EXPECT_TRUE(groupGone(xvfb)) << "Xvfb left running";
    EXPECT_FALSE(displayListens(display));
    // In a network of its own the server makes no files (support/XvfbServer),
    // and one of another network may have its number.
    if (!testnetwork::ownNetwork()) {
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)));
    }
}

TEST(TestServersChild, StartsServersAndAborts)
{
    if (!qEnvironmentVariableIsSet(kAbortingChild))
        GTEST_SKIP() << "run by TestServers.GoWithATestThatAborts";
    KamailioServer kamailio;
    ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString();
    XvfbServer xvfb;
    const auto started = xvfb.start(QStringLiteral("320x240x24"));
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    std::printf("kamailio=%lld xvfb=%lld display=%s\n", kamailio.processId(), xvfb.processId(),
                qPrintable(xvfb.display().mid(1)));
    std::fflush(stdout);
    std::abort();
}

} // namespace

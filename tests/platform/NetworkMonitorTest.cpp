// The netlink monitor in a network of its own: the test program runs itself
// again inside new network and mount namespaces, where it makes and removes
// links, addresses and routes, so what the monitor sees never depends on the
// machine's own interfaces.
#include "platform/NetworkMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/mount.h>
#include <unistd.h>

namespace {

const char *kInPrivateNetwork = "CORVALTO_TEST_PRIVATE_NETWORK";

// `unshare` with what this user needs for a network of its own.
QStringList unshareArguments()
{
    QStringList arguments{QStringLiteral("--net"), QStringLiteral("--mount")};
    if (::geteuid() != 0)
        arguments.prepend(QStringLiteral("--map-root-user"));
    return arguments;
}

// Runs the current test again in new namespaces; its output and verdict
// become this test's. Skips where the system allows no namespace.
void runInPrivateNetwork()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), unshareArguments() << QStringLiteral("true"));
    if (!probe.waitForFinished(10'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private network namespace here: " << probe.errorString().toStdString() << " "
                     << probe.readAllStandardError().toStdString();

    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInPrivateNetwork), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                unshareArguments() << QStringLiteral("--") << QCoreApplication::applicationFilePath()
                                   << QStringLiteral("--gtest_filter=%1.%2")
                                          .arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name())));
    ASSERT_TRUE(child.waitForFinished(60'000));
    const std::string out = child.readAll().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// `ip` with these arguments, inside the private network.
void ip(const QString &arguments)
{
    // Outside root's PATH on Debian.
    QString program = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                                 {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    ASSERT_FALSE(program.isEmpty()) << "ip (iproute2) is not installed";
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, arguments.split(QLatin1Char(' ')));
    ASSERT_TRUE(run.waitForFinished(10'000))
        << "ip " << arguments.toStdString() << ": " << run.errorString().toStdString();
    ASSERT_EQ(run.exitCode(), 0) << "ip " << arguments.toStdString() << ": " << run.readAll().toStdString();
}

void writeSetting(const char *path, const char *value)
{
    QFile file(QString::fromLatin1(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write(value);
}

int openFiles()
{
    const auto all = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(all).size());
}

struct Update {
    bool satisfied;
    QString signature;
    QString addresses;
    bool operator==(const Update &) const = default;
};

void PrintTo(const Update &u, std::ostream *out)
{
    *out << (u.satisfied ? "usable " : "unusable ") << u.signature.toStdString() << " from ["
         << u.addresses.toStdString() << "]";
}

std::ostream &operator<<(std::ostream &out, const Update &u)
{
    PrintTo(u, &out);
    return out;
}

// Both signals of the last update (the addresses come right after the path).
Update lastOf(const QSignalSpy &updates, const QSignalSpy &addresses)
{
    return {updates.last().at(0).toBool(), updates.last().at(1).toString(),
            addresses.isEmpty() ? QStringLiteral("none yet") : addresses.last().at(0).toString()};
}

TEST(NetlinkNetworkMonitor, FollowsTheLinksAndRoutesOfItsNetwork)
{
    if (!qEnvironmentVariableIsSet(kInPrivateNetwork)) {
        runInPrivateNetwork();
        return;
    }
    // This namespace's devices, not the machine's, answer what kind a link is.
    ASSERT_EQ(::mount("sysfs", "/sys", "sysfs", 0, nullptr), 0) << "sysfs";
    // No address a link would make by itself: each step changes one thing.
    ASSERT_NO_FATAL_FAILURE(writeSetting("/proc/sys/net/ipv6/conf/default/addr_gen_mode", "1"));
    ASSERT_NO_FATAL_FAILURE(ip(QStringLiteral("link set lo up")));

    NetlinkNetworkMonitor monitor;
    QSignalSpy updates(&monitor, &NetworkMonitor::pathUpdated);
    QSignalSpy addresses(&monitor, &NetworkMonitor::localAddressesUpdated);
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_TRUE(monitor.watchesLocalAddresses());
    ASSERT_TRUE(updates.wait(5000));
    // Loopback, up and addressed, is never part of the path, nor a way out.
    EXPECT_EQ(lastOf(updates, addresses), (Update{false, QStringLiteral("|"), QString()}));

    // A second start opens no second socket and repeats no update: the
    // sentinel comes after anything the start could have set off.
    const int files = openFiles();
    monitor.start();
    bool sentinel = false;
    QTimer::singleShot(0, &monitor, [&sentinel] { sentinel = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentinel; }));
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(addresses.count(), 1);
    EXPECT_EQ(openFiles(), files);

    const QString v4 = QStringLiteral("v0@0100090A");
    const QString v6 = QStringLiteral("v0@fd000000000000000000000000000001");
    const struct {
        const char *step;
        QStringList commands;
        Update path;
    } steps[] = {
        {"a link with an address but no way out",
         {QStringLiteral("link add v0 type veth peer name v1"), QStringLiteral("addr add 10.9.0.2/24 dev v0"),
          QStringLiteral("link set v0 up"), QStringLiteral("link set v1 up")},
         {false, QStringLiteral("v0/other|"), QString()}},
        {"a default route", {QStringLiteral("route add default via 10.9.0.1 dev v0")},
         {true, QStringLiteral("v0/other|") + v4, QStringLiteral("10.9.0.2")}},
        {"an IPv6 default route besides",
         {QStringLiteral("-6 addr add fd00::2/64 dev v0 nodad"),
          QStringLiteral("-6 route add default via fd00::1 dev v0")},
         {true, QStringLiteral("v0/other|") + v4 + QLatin1Char(',') + v6, QStringLiteral("10.9.0.2,fd00::2")}},
        // Same links, same gateways: only the addresses tell.
        {"a new address to go out from",
         {QStringLiteral("addr add 10.9.0.3/24 dev v0"),
          QStringLiteral("route replace default via 10.9.0.1 dev v0 src 10.9.0.3")},
         {true, QStringLiteral("v0/other|") + v4 + QLatin1Char(',') + v6, QStringLiteral("10.9.0.3,fd00::2")}},
        {"the IPv4 route gone", {QStringLiteral("route del default")},
         {true, QStringLiteral("v0/other|") + v6, QStringLiteral("fd00::2")}},
        {"the link gone", {QStringLiteral("link del v0")}, {false, QStringLiteral("|"), QString()}},
    };
    for (const auto &s : steps) {
        const qsizetype before = updates.count();
        for (const QString &command : s.commands)
            ASSERT_NO_FATAL_FAILURE(ip(command)) << s.step;
        // A burst may come as more than one update; the last one tells.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return updates.count() > before && lastOf(updates, addresses) == s.path; }, 10'000))
            << s.step << ": " << lastOf(updates, addresses);
    }
}

} // namespace

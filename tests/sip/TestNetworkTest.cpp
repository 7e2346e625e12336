// The SIP tests stand on this: two test processes alive at once never reach
// each other's ports. Each has a network of its own, or, on the machine's
// own network, a block of ports the other does not take.
#include "support/TestNetwork.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char *kChild = "CORVALTO_TEST_NETWORK_CHILD";

struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString out;

    qint64 number(const QString &key) const
    {
        const auto match = QRegularExpression(key + QStringLiteral("=(\\d+)")).match(out);
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
};

// A child that binds a UDP port as the SIP stacks do and reports what it
// holds and sees; it lives until its input closes.
Child startChild(const QString &network, qint64 lookAt)
{
    Child child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChild), QString::number(lookAt));
    if (network.isEmpty())
        env.remove(QStringLiteral("CORVALTO_TEST_NETWORK"));
    else
        env.insert(QStringLiteral("CORVALTO_TEST_NETWORK"), network);
    child.process->setProcessEnvironment(env);
    child.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TestNetworkChild.*")});
    // Its report is one line.
    static const QRegularExpression report(QStringLiteral("sees=\\d+\n"));
    while (!child.out.contains(report) && child.process->waitForReadyRead(30'000))
        child.out += QString::fromUtf8(child.process->readAllStandardOutput());
    return child;
}

bool ends(Child &child)
{
    child.process->closeWriteChannel();
    return child.process->waitForFinished(30'000) && child.process->exitStatus() == QProcess::NormalExit
           && child.process->exitCode() == 0;
}

} // namespace

TEST(TestNetwork, TwoTestProcessesAliveAtOnceNeverReachEachOthersPorts)
{
    struct Case {
        const char *name;
        QString network;
        bool ownNetwork;
    };
    for (const Case &c : {Case{"the machine's network", QStringLiteral("shared"), false},
                          Case{"networks of their own", QString(), true}}) {
        SCOPED_TRACE(c.name);
        Child first = startChild(c.network, 0);
        const qint64 bound = first.number(QStringLiteral("bound"));
        ASSERT_GT(bound, 0) << first.out.toStdString();
        Child second = startChild(c.network, bound);
        ASSERT_GE(second.number(QStringLiteral("sees")), 0) << second.out.toStdString();
        // This process has one unless the machine allows none (or it was
        // asked for the machine's).
        if (c.ownNetwork && !testnetwork::ownNetwork()) {
            ends(first);
            ends(second);
            GTEST_SKIP() << "no network namespace for this process: " << first.out.toStdString();
        }
        EXPECT_EQ(first.number(QStringLiteral("own")), c.ownNetwork ? 1 : 0) << first.out.toStdString();
        EXPECT_EQ(second.number(QStringLiteral("own")), c.ownNetwork ? 1 : 0) << second.out.toStdString();
        if (c.ownNetwork) {
            // The first one's socket is not in the second one's network.
            EXPECT_EQ(second.number(QStringLiteral("sees")), 0);
        } else {
            // One network, where the second sees it; neither takes a port
            // the other took or holds.
            EXPECT_EQ(second.number(QStringLiteral("sees")), 1);
            const qint64 a = first.number(QStringLiteral("takes"));
            const qint64 b = second.number(QStringLiteral("takes"));
            ASSERT_GT(a, 0) << first.out.toStdString();
            ASSERT_GT(b, 0) << second.out.toStdString();
            EXPECT_NE(a, b);
            EXPECT_NE(second.number(QStringLiteral("bound")), bound);
            EXPECT_NE(a, bound);
            EXPECT_NE(b, bound);
        }
        EXPECT_TRUE(ends(first)) << first.out.toStdString();
        EXPECT_TRUE(ends(second)) << second.out.toStdString();
    }
}

TEST(TestNetworkChild, ReportsWhatItHoldsAndSees)
{
    const QByteArray lookAt = qgetenv(kChild);
    if (lookAt.isEmpty())
        GTEST_SKIP() << "run by TestNetwork.TwoTestProcessesAliveAtOnceNeverReachEachOthersPorts";
    // Before its own socket, which may have the same number.
    const int look = lookAt.toInt();
    const bool sees = look > 0 && testnetwork::portHeld(look);
    QUdpSocket socket;
    const int reserved = testnetwork::takePorts(1);
    ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, quint16(reserved), QUdpSocket::ShareAddress));
    std::printf("own=%d bound=%d takes=%d sees=%d\n", testnetwork::ownNetwork() ? 1 : 0, int(socket.localPort()),
                testnetwork::takePorts(1), sees ? 1 : 0);
    std::fflush(stdout);
    std::string rest;
    std::getline(std::cin, rest);
}

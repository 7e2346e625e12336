#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/corvalto.sock"); }
};

} // namespace

TEST_F(SingleInstanceTest, SecondLaunchActivatesFirst)
{
    SingleInstance first(path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    // The kernel completes the connection, so a second copy in this same
    // thread reaches the first one's queue like another process would.
    SingleInstance other(path());
    EXPECT_EQ(other.claim(200), SingleInstance::Role::secondary);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count() == 1; }, 3000));
}

TEST_F(SingleInstanceTest, StaleSocketFileDoesNotBlockStart)
{
    // A crashed copy leaves its socket file behind.
    {
        QFile stale(path());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance copy(path());
    EXPECT_EQ(copy.claim(200), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, UnknownRequestIsIgnored)
{
    SingleInstance first(path());
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    QLocalSocket intruder;
    intruder.connectToServer(path());
    ASSERT_TRUE(intruder.waitForConnected(1000));
    intruder.write("shutdown\n");
    intruder.flush();
    // The running copy hangs up once it has read a request, whatever it was.
    EXPECT_TRUE(QTest::qWaitFor([&] { return intruder.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(SingleInstanceTest, StartLockDecidesBetweenCopiesStartedTogether)
{
    // A lock file left by a copy that died holds nobody back.
    {
        QFile leftover(path() + QStringLiteral(".lock"));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.write("12345\ncorvalto\n");
    }
    SingleInstance first(path());
    ASSERT_EQ(first.claim(200), SingleInstance::Role::primary);
    // The winner keeps the lock: a copy that finds it held and no socket
    // answering (the winner not yet listening) does not start a second primary.
    QLocalServer::removeServer(path());
    SingleInstance late(path());
    EXPECT_EQ(late.claim(100), SingleInstance::Role::failed);
}

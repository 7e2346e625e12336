/*
 * Runs a sleep monitor against a private bus on which the test itself plays logind. One connection
 * takes logind's name and sends PrepareForSleep twice, and two spies count the signals that come
 * out. The bus address has to be in the environment before the monitor starts.
 */
#include "platform/SleepMonitor.h"

#include "support/NotificationServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(LogindSleepMonitor, FollowsPrepareForSleepOnTheSystemBus)
{
    // A private bus stands in for the system bus and its logind.
    NotificationServer bus;
    ASSERT_TRUE(bus.start());
    QDBusConnection logind = bus.clientBus();
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());

    LogindSleepMonitor monitor;
    monitor.start();
    ASSERT_TRUE(monitor.isConnected());
    QSignalSpy sleeping(&monitor, &SleepMonitor::willSleep);
    QSignalSpy waking(&monitor, &SleepMonitor::didWake);
    for (const bool going : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << going;
        ASSERT_TRUE(logind.send(signal));
    }
    // One connection's messages arrive in the order sent, so once the second has come through as a
    // wake-up, the first has been counted too.
    ASSERT_TRUE(waking.wait(3000));
    EXPECT_EQ(sleeping.count(), 1);
    EXPECT_EQ(waking.count(), 1);
}

} // namespace

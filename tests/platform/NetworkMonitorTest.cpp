#include "platform/NetworkMonitor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(NetlinkNetworkMonitor, ReportsTheCurrentPathOnStart)
{
    NetlinkNetworkMonitor monitor;
    QSignalSpy updates(&monitor, &NetworkMonitor::pathUpdated);
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    ASSERT_TRUE(updates.wait(3000));
    const auto path = NetlinkNetworkMonitor::currentPath();
    EXPECT_EQ(updates.first().at(0).toBool(), path.satisfied);
    EXPECT_EQ(updates.first().at(1).toString(), path.signature);
    // Interfaces, then gateways; loopback is never part of it.
    EXPECT_TRUE(path.signature.contains(QLatin1Char('|')));
    EXPECT_FALSE(path.signature.contains(QStringLiteral("lo/")));
    // A second start does not open a second socket or repeat the update.
    monitor.start();
    EXPECT_FALSE(updates.wait(500));
}

} // namespace

#include "support/KamailioServer.h"

#include <QFileInfo>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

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

} // namespace

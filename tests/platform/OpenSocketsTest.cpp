// A port is held when a socket takes what arrives at it: bound UDP or a TCP
// listener, on IPv4 or IPv6, shared or not. The port a TCP client connects
// from takes nothing of anyone else's.
#include "platform/OpenSockets.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Held {
    std::unique_ptr<QObject> socket;
    int port = 0;
};

Held udpOn(const QHostAddress &address, QAbstractSocket::BindMode mode)
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(address, 0, mode))
        return {};
    const int port = socket->localPort();
    return {std::move(socket), port};
}

Held listenerOn(const QHostAddress &address)
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, 0))
        return {};
    const int port = server->serverPort();
    return {std::move(server), port};
}

} // namespace

TEST(LocalPortHeld, CountsTheSocketsThatTakeAPortsTraffic)
{
    struct Case {
        const char *name;
        std::function<Held()> hold;
        bool held;
    };
    // The client's side of a connection to a listener of its own.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const auto clientSide = [&server] {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!client->waitForConnected(5000))
            return Held{};
        const int port = client->localPort();
        return Held{std::move(client), port};
    };
    const Case cases[] = {
        {"UDP on 127.0.0.1, shared", [] { return udpOn(QHostAddress::LocalHost, QUdpSocket::ShareAddress); }, true},
        {"UDP on ::1, alone", [] { return udpOn(QHostAddress::LocalHostIPv6, QUdpSocket::DontShareAddress); }, true},
        {"UDP on every address", [] { return udpOn(QHostAddress::Any, QUdpSocket::DefaultForPlatform); }, true},
        {"TCP listener on 127.0.0.1", [] { return listenerOn(QHostAddress::LocalHost); }, true},
        {"TCP listener on ::1", [] { return listenerOn(QHostAddress::LocalHostIPv6); }, true},
        {"a TCP client's own port", clientSide, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Held holder = c.hold();
        ASSERT_NE(holder.port, 0);
        EXPECT_EQ(localPortHeld(holder.port), c.held);
    }
}

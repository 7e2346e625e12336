/*
 * Backs tests with loopback servers: a TLS backend simulator whose clients must trust the test
 * authority, a listener that leaves requests unanswered, and a port number just released.
 */
#include "BackendServer.h"

#include "TestCertificates.h"

#include <QTcpSocket>

#include <cstdlib>

BackendServer::BackendServer()
    : m_sim(std::make_unique<BackendSim>())
{
    const SimCertificates &certificates = testCertificates();
    // A constructor has no result to return, so a failed start ends the process; a constructed
    // server is listening.
    if (!m_sim->start(certificates.server, certificates.serverKey))
        std::abort();
}

BackendServer::~BackendServer() = default;

QString BackendServer::baseURL() const
{
    return QStringLiteral("https://") + host();
}

QSslConfiguration BackendServer::sslConfiguration() const
{
    return trustingOnly(testCertificates().authority);
}

SilentServer::SilentServer()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        std::abort();
    // Accepted sockets stay open and unread; they close with the server.
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            socket->setParent(&m_server);
    });
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

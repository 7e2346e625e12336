#pragma once

#include "BackendSim.h"

#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

#include <memory>

// The backend stand-in running in this process on a free loopback port,
// with a certificate made at test time. Only clients given sslConfiguration()
// trust it.
class BackendServer final {
public:
    BackendServer();
    ~BackendServer();

    BackendSim &sim() { return *m_sim; }
    quint16 port() const { return m_sim->port(); }
    // "127.0.0.1:<port>": what the app stores as the provisioned server.
    QString host() const { return m_sim->host(); }
    // "https://127.0.0.1:<port>"
    QString baseURL() const;
    QSslConfiguration sslConfiguration() const;

private:
    std::unique_ptr<BackendSim> m_sim;
};

// A loopback listener that accepts connections and never answers: requests
// to it end only by their time-out.
class SilentServer final {
public:
    SilentServer();
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// A loopback port that nothing listens on (taken and released at once).
quint16 closedLoopbackPort();

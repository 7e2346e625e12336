/*
 * Answers HTTPS requests on a free loopback port from an in-memory table of files and counts each
 * one before looking its path up. The constructor binds the port that url() then puts into
 * addresses, and a client needs sslConfiguration() to accept the certificate. pngBytes() makes
 * picture bodies for the table.
 */
#include "MediaServer.h"

#include "TestCertificates.h"

#include <QBuffer>
#include <QColor>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>

#include <cstdlib>

MediaServer::MediaServer()
{
    const SimCertificates &certificates = testCertificates();
    sslSetup(certificates.server, certificates.serverKey);
    // Port 0 lets the system pick a free port; listen() gives 0 when it fails.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        std::abort();
}

QUrl MediaServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QSslConfiguration MediaServer::sslConfiguration() const
{
    return trustingOnly(testCertificates().authority);
}

bool MediaServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // path() leaves the query out, so "/a.png?v=2" is counted and answered as "/a.png".
    const QString path = request.url().path();
    ++m_total;
    ++m_hits[path];
    QHttpServerResponder responder = makeResponder(request, socket);
    const auto it = m_files.constFind(path);
    const File file = it != m_files.cend() ? *it : File{404, QByteArrayLiteral("<html>404</html>"), "text/html"};
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(file.status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), file.type);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(file.body.size()));
    responder.writeBody(file.body);
    // True for a 404 as well: returning false would hand the request to missingHandler().
    return true;
}

void MediaServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

QByteArray pngBytes(int width, int height, const QColor &colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

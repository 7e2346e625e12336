#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

// A loopback HTTPS server of files, for the loaders of pictures and media by
// address: each path answers with what was set for it (404 otherwise), and
// every request is counted. Only clients given sslConfiguration() trust it.
class MediaServer final : public QAbstractHttpServer {
public:
    struct File {
        int status = 200;
        QByteArray body;
        QByteArray type = QByteArrayLiteral("image/png");
    };

    MediaServer();

    void serve(const QString &path, File file) { m_files.insert(path, std::move(file)); }
    QUrl url(const QString &path) const;
    int hits(const QString &path) const { return m_hits.value(path); }
    int totalHits() const { return m_total; }
    QSslConfiguration sslConfiguration() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 m_port = 0;
    QHash<QString, File> m_files;
    QHash<QString, int> m_hits;
    int m_total = 0;
};

// A PNG of one colour.
QByteArray pngBytes(int width, int height, const QColor &colour);

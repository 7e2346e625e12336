#include "ui/RemoteImages.h"
#include "platform/SharedInstance.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

RemoteImages &RemoteImages::shared()
{
    return SharedInstance<RemoteImages>::get();
}

RemoteImages::RemoteImages(QNetworkAccessManager &network, QObject *parent) : QObject(parent), m_network(network) {}

bool RemoteImages::isLoadable(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"https" || url.scheme() == u"http");
}

void RemoteImages::load(const QUrl &url, QObject *context, std::function<void(const QImage &)> done)
{
    if (!isLoadable(url)) {
        done(QImage());
        return;
    }
    if (const auto it = m_cache.constFind(url); it != m_cache.cend()) {
        done(*it);
        return;
    }
    auto &waiters = m_waiting[url];
    waiters.push_back({context, std::move(done)});
    if (waiters.size() > 1)
        return;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network.get(request);
    // A picture larger than the limit is not worth the memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finish(url, reply); });
}

void RemoteImages::finish(const QUrl &url, QNetworkReply *reply)
{
    reply->deleteLater();
    QImage image;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        QByteArray bytes = reply->readAll();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > maxEdge || size.height() > maxEdge))
            reader.setScaledSize(size.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio));
        image = reader.read();
    }
    m_cache.insert(url, image);
    const std::vector<Waiter> waiters = m_waiting.take(url);
    for (const Waiter &w : waiters) {
        if (w.context)
            w.done(image);
    }
}

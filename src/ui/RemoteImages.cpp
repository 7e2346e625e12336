/*
 * Loads pictures and other remote bodies over https. The load method answers from the failure
 * memory or the picture cache when it can; otherwise it joins the list of waiters for that
 * address, and the first waiter starts the one request. The reply then goes through finish, a
 * decode on a background job and deliver, which records the outcome and calls the waiters back.
 * The fetch coroutine shares the address check, the request settings and the byte cap, but not the
 * cache, the waiters or the failure memory.
 */
#include "ui/RemoteImages.h"

#include "platform/BackgroundJobs.h"
#include "platform/Clock.h"
#include "platform/OwnedReply.h"
#include "platform/Required.h"
#include "platform/SignalWait.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// Counts what arrives and stops the transfer past `limit`, whatever size the
// server announced.
void capBody(QNetworkReply *reply, qint64 limit, std::shared_ptr<bool> overLimit)
{
    // The abort is queued because it makes the reply emit finished at once, which must not happen
    // inside its own progress signal. The shared flag outlives this connection and tells the
    // reader why the transfer ended. Exactly `limit` bytes still pass.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, limit, overLimit](qint64 received, qint64) {
                         if (received > limit && !*overLimit) {
                             *overLimit = true;
                             QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                         }
                     });
}

QImage decodeScaled(QByteArray bytes)
{
    // The buffer reads from `bytes` without a copy, so the parameter has to live as long as the
    // reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling is set before reading so that a huge picture need not be kept at full size:
    // 4000x3000 becomes 1024x768. The box is square, so a rotation applied afterwards still fits
    // it. A format that doesn't tell its size is read as it is, and bytes that can't be decoded
    // give a null image.
    if (size.isValid() && (size.width() > RemoteImages::maxEdge || size.height() > RemoteImages::maxEdge))
        reader.setScaledSize(size.scaled(RemoteImages::maxEdge, RemoteImages::maxEdge, Qt::KeepAspectRatio));
    return reader.read();
}

bool isSuccess(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return reply.error() == QNetworkReply::NoError && status.isValid() && status.toInt() >= 200
        && status.toInt() <= 299;
}

} // namespace

RemoteImages::RemoteImages(QNetworkAccessManager &network, QObject *parent)
    : RemoteImages(network, Options{}, parent)
{
}

// The clock is copied out of m_options and not out of the moved-from parameter; this relies on
// m_options being declared before m_clock.
RemoteImages::RemoteImages(QNetworkAccessManager &network, Options options, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_options(std::move(options))
    , m_clock(m_options.clock)
{
    if (m_options.tls)
        m_options.tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The cache counts cost in bytes, matching the cost that deliver gives each picture.
    m_cache.setMaxCost(m_options.cacheBytes);
}

bool RemoteImages::isLoadable(const QUrl &url)
{
    // Addresses come from the backend: only https, never http or file.
    return url.isValid() && !url.host().isEmpty() && url.scheme() == u"https";
}

QNetworkRequest RemoteImages::request(const QUrl &url) const
{
    QNetworkRequest request(url);
    // A redirect may not lead from https down to http, which would get round isLoadable.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Neither read from nor written to a cache of the network manager: m_cache is the only one
    // used here.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(m_options.timeout.count()));
    if (m_options.tls)
        request.setSslConfiguration(*m_options.tls);
    return request;
}

bool RemoteImages::failedRecently(const QUrl &url) const
{
    const auto it = m_failedAt.constFind(url);
    // The clock is needed only once an entry exists. With the default 300 seconds, a failure at
    // 12:00:00 is answered without a request until 12:05:00.
    return it != m_failedAt.cend() && required(m_clock, "RemoteImages: clock").now() < it->addSecs(m_options.failureMemory.count());
}

void RemoteImages::load(const QUrl &url, QObject *context, std::function<void(const QImage &)> done)
{
    // These two early answers call `done` before load returns, so a caller must be ready for that.
    if (!isLoadable(url) || failedRecently(url)) {
        done(QImage());
        return;
    }
    if (const QImage *cached = m_cache.object(url)) {
        done(*cached);
        return;
    }
    auto &waiters = m_waiting[url];
    waiters.push_back({context, std::move(done)});
    // A request for this address is already under way and its deliver will serve this waiter too.
    if (waiters.size() > 1)
        return;

    QNetworkReply *reply = m_network.get(request(url));
    auto overLimit = std::make_shared<bool>(false);
    capBody(reply, maxBytes, overLimit);
    connect(reply, &QNetworkReply::finished, this, [this, url, reply, overLimit] { finish(url, reply, *overLimit); });
}

void RemoteImages::finish(const QUrl &url, QNetworkReply *reply, bool overLimit)
{
    // Deletion waits for the event loop, so the reply can still be read below and each way out is
    // covered.
    reply->deleteLater();
    // The whole body may have arrived before the stop took effect.
    if (overLimit || reply->bytesAvailable() > maxBytes || !isSuccess(*reply)) {
        deliver(url, QImage());
        return;
    }
    // Decoding a large picture takes longer than a frame: never on this thread.
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so that a very quick decode can't finish unheard. The watcher is
    // a child of this object and goes with it.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, url, watcher] {
        watcher->deleteLater();
        deliver(url, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&background::jobs(), decodeScaled, reply->readAll()));
}

void RemoteImages::deliver(const QUrl &url, const QImage &image)
{
    if (image.isNull()) {
        // Bounded: an old failure is as good as none.
        if (m_failedAt.size() > 1024)
            m_failedAt.clear();
        m_failedAt.insert(url, required(m_clock, "RemoteImages: clock").now());
    } else {
        m_failedAt.remove(url);
        // The cache owns this copy, which shares its pixels with `image`. A picture costing more
        // than the whole cache is dropped at once, yet the waiters still receive it.
        m_cache.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
    // The list is taken out before any callback runs: one that calls load again then can't change
    // the list being walked.
    const std::vector<Waiter> waiters = m_waiting.take(url);
    for (const Waiter &w : waiters) {
        // Checked for each waiter in turn, as an earlier callback may have destroyed this context.
        // A null context passed to load is never called back.
        if (w.context)
            w.done(image);
    }
}

// The parameters are taken by value because the coroutine may outlive the caller's own. After the
// wait no member of this object is used.
QCoro::Task<std::expected<RemoteData, RemoteFetchError>> RemoteImages::fetch(QUrl url, qint64 limit)
{
    if (!isLoadable(url))
        co_return std::unexpected(RemoteFetchError::refused);
    const OwnedReply reply(m_network.get(request(url)));
    auto overLimit = std::make_shared<bool>(false);
    capBody(reply.get(), limit, overLimit);
    if (!reply->isFinished()) {
        SignalWait finished(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }
    // Its manager went first.
    if (!reply)
        co_return std::unexpected(RemoteFetchError::transport);
    // Tested first, since the abort also leaves a network error that would otherwise be reported
    // as transport.
    if (*overLimit || reply->bytesAvailable() > limit)
        co_return std::unexpected(RemoteFetchError::tooLarge);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::unexpected(RemoteFetchError::transport);
    // Tested before the error because Qt reports an answer such as 404 as an error too. A 200 that
    // breaks off halfway passes here and becomes transport below.
    if (status.toInt() < 200 || status.toInt() > 299)
        co_return std::unexpected(RemoteFetchError::httpStatus);
    if (reply->error() != QNetworkReply::NoError)
        co_return std::unexpected(RemoteFetchError::transport);
    // The type alone, as players and file names want it: no parameters.
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().section(u';', 0, 0).trimmed();
    // A header of "audio/ogg; codecs=opus" gives "audio/ogg"; without the header the type is
    // empty.
    co_return RemoteData{reply->readAll(), type};
}

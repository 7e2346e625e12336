/*
 * Loads the picture behind an address and publishes it as a state with an image. Local files are
 * checked against the private folder and decoded on a worker thread, while other addresses go to
 * the shared loader. Both paths end in setState, and each carries the generation it was started
 * with, so an answer overtaken by a newer reload is dropped.
 */
#include "chat/platform/WARemoteImage.h"

#include "chat/WATempFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > RemoteImages::maxEdge || size.height() > RemoteImages::maxEdge))
        reader.setScaledSize(size.scaled(RemoteImages::maxEdge, RemoteImages::maxEdge, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

WARemoteImage::WARemoteImage(RemoteImages &loader, QObject *parent)
    : QObject(parent)
    , m_loader(loader)
{
}

bool WARemoteImage::isPrivateFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString base = wa::temporaryDirectory();
    if (base.isEmpty())
        return false;
    // Links resolved on both sides: a link inside cannot lead outside.
    const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
    const QString root = QFileInfo(base).canonicalFilePath();
    // The added slash keeps a sibling such as "/tmp/chat-old" from passing for "/tmp/chat". A file
    // that does not exist has an empty canonical path and is refused.
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

void WARemoteImage::setUrl(const QUrl &url)
{
    // Before the first load m_url is empty, so an empty address would look unchanged; the
    // generation test lets that first call through.
    if (url == m_url && m_generation > 0)
        return;
    m_url = url;
    reload();
}

void WARemoteImage::reload()
{
    const quint64 generation = ++m_generation;
    // Also clears the previous picture, since the image argument defaults to null.
    setState(State::loading);
    if (m_url.isLocalFile()) {
        if (!isPrivateFileURL(m_url)) {
            setState(State::failed);
            return;
        }
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture, so that a read that finishes at once is not missed.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            if (generation != m_generation)
                return;
            const QImage picture = watcher->result();
            setState(picture.isNull() ? State::failed : State::loaded, picture);
        });
        watcher->setFuture(QtConcurrent::run(readPicture, m_url.toLocalFile()));
        return;
    }
    m_loader.load(m_url, this, [this, generation](const QImage &picture) {
        if (generation != m_generation)
            return;
        setState(picture.isNull() ? State::failed : State::loaded, picture);
    });
}

void WARemoteImage::setState(State state, QImage image)
{
    // The cache key tells a new picture apart even when the state stays the same, without
    // comparing pixels.
    const bool changed = state != m_state || image.cacheKey() != m_image.cacheKey();
    m_state = state;
    m_image = std::move(image);
    if (changed)
        Q_EMIT stateChanged();
}

QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetchRemoteData(RemoteImages &loader, QUrl url)
{
    auto fetching = loader.fetch(std::move(url), remoteDataLimit);
    std::expected<RemoteData, RemoteFetchError> result = co_await fetching;
    co_return result;
}

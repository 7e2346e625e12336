/*
 * Loads a picture from a file or through the shared loader and shows the view that fits the state.
 * Every reload takes a new generation number, and an answer carrying an older one is dropped.
 * Answers end in setState, which rebuilds the shown view and signals only when the state or the
 * picture changed.
 */
#include "chat/views/WARemoteImage.h"

#include "chat/WATempFiles.h"
#include "platform/BackgroundJobs.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Runs on a background thread, so it works with QImage only and touches no widget. A failed read
// gives a null image, which the caller takes as failure.
QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked for before decoding, so a large picture is scaled while it is read. The
    // box is square, so a rotation by the auto transform keeps both sides within maxEdge.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > RemoteImages::maxEdge || size.height() > RemoteImages::maxEdge))
        reader.setScaledSize(size.scaled(RemoteImages::maxEdge, RemoteImages::maxEdge, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

WARemoteImage::WARemoteImage(RemoteImages &loader, Views views, QWidget *parent)
    : QWidget(parent)
    , m_loader(loader)
    , m_views(std::move(views))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins({});
    m_layout->setSpacing(0);
    showState();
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
    // A missing file has an empty canonical path and is refused. The slash keeps out siblings:
    // with root /tmp/a, /tmp/ab/x does not pass.
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

void WARemoteImage::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    // While hidden only the state is reset; showEvent starts the load.
    if (isVisible())
        reload();
    else
        setState(State::loading);
}

void WARemoteImage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shown anew (not a window coming back from being minimised): a new load.
    if (!event->spontaneous())
        reload();
}

void WARemoteImage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The load belongs to the showing; a later answer is dropped.
    if (!event->spontaneous())
        ++m_generation;
}

void WARemoteImage::reload()
{
    // Counted up before anything else, so an earlier load is outdated even when the new address is
    // empty.
    const quint64 generation = ++m_generation;
    setState(State::loading);
    // No address yet: the placeholder until one comes.
    if (m_url.isEmpty())
        return;
    if (m_url.isLocalFile()) {
        if (!isPrivateFileURL(m_url)) {
            setState(State::failed);
            return;
        }
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture, so a quick finish is not missed.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
            // Comes before the generation check, so the watcher is freed for a dropped answer too.
            watcher->deleteLater();
            if (generation != m_generation)
                return;
            const QImage picture = watcher->result();
            setState(picture.isNull() ? State::failed : State::loaded, picture);
        });
        watcher->setFuture(QtConcurrent::run(&background::jobs(), readPicture, m_url.toLocalFile()));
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
    // Null images share the cache key 0, so loading set twice keeps the placeholder it has.
    const bool changed = state != m_state || image.cacheKey() != m_image.cacheKey();
    m_state = state;
    m_image = std::move(image);
    if (!changed)
        return;
    showState();
    Q_EMIT stateChanged();
}

void WARemoteImage::showState()
{
    // Deleting the old view also takes it out of the layout.
    delete m_shown;
    QWidget *view = nullptr;
    switch (m_state) {
    case State::loading:
        view = m_views.placeholder ? m_views.placeholder() : nullptr;
        break;
    case State::failed:
        view = m_views.failure ? m_views.failure() : nullptr;
        break;
    case State::loaded:
        view = m_views.content ? m_views.content(m_image) : nullptr;
        break;
    }
    m_shown = view;
    // Adding it to the layout makes this widget its parent and so its owner.
    if (view)
        m_layout->addWidget(view);
}

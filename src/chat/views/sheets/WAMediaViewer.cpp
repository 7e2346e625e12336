/*
 * Shows one message's photo in a sheet and offers to open or copy it. The constructor notes the
 * possible sources, builds the pages and starts the local attempt: bytes held by the message win
 * over a private file, and either is decoded in a background job. The result comes back to the UI
 * thread in localDone(), which shows it, or falls back to the remote address, or to a notice that
 * there is no photo. Each outcome passes through display(), which picks the page and recomputes
 * the buttons from m_local, m_remote and m_localFile, so those must be set before it is called.
 */
#include "chat/views/sheets/WAMediaViewer.h"

#include "chat/data/WAChatDisplay.h"
#include "chat/views/WARemoteImage.h"
#include "chat/views/sheets/WASheetStyle.h"
#include "platform/BackgroundJobs.h"
#include "platform/Clock.h"
#include "platform/DesktopOpener.h"
#include "platform/Required.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/SheetKit.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The sheet opens at the ideal size and can be shrunk down to the minimum.
constexpr int kMinWidth = 640;
constexpr int kMinHeight = 480;
constexpr int kIdealWidth = 860;
constexpr int kIdealHeight = 640;
// Texts on the dark photo area.
constexpr qreal kOnDarkOpacity = 0.85;

// Runs in a background job, so it touches no widget. Bytes that are no readable picture give a
// null image, which localDone() treats as having no local picture.
QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Turns the picture as its orientation metadata asks; the reader does not do so by default.
    // size() still reports the unturned size, which is harmless below because the limit is a
    // square.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling is asked of the reader before the read, so the result never exceeds the limit:
    // 8000×6000 comes out as 4096×3072. Smaller pictures skip this, since scaled() would enlarge
    // them to fill the square.
    if (size.isValid() && (size.width() > WAMediaViewer::maxEdge || size.height() > WAMediaViewer::maxEdge))
        reader.setScaledSize(size.scaled(WAMediaViewer::maxEdge, WAMediaViewer::maxEdge, Qt::KeepAspectRatio));
    return reader.read();
}

// Off the UI thread: only a regular file of the chat's private folder, and
// no more than the cap.
QImage readPicture(const QString &path)
{
    // Checks folder and suffix here, in the background job, because the constructor only noted
    // that the address is a local file.
    if (!WAMediaViewer::isPrivatePictureURL(QUrl::fromLocalFile(path)))
        return {};
    const QFileInfo info(path);
    // Refuses a file that is too large before any of it is read into memory.
    if (!info.isFile() || info.size() > WAMediaViewer::maxLocalBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Asks for one byte more than the cap so that a file which grew after the size check is
    // noticed: 16,777,217 bytes read means it is over the 16,777,216 allowed, and it is refused
    // rather than cut short.
    const QByteArray bytes = file.read(WAMediaViewer::maxLocalBytes + 1);
    if (bytes.size() > WAMediaViewer::maxLocalBytes)
        return {};
    return decodePicture(bytes);
}

// The picture scaled to fit, its proportions kept, centred.
class FitImage final : public QWidget {
public:
    // The Ignored policy keeps the picture's size out of the layout: the widget takes whatever
    // room the area has, and a large photo cannot push the sheet wider.
    FitImage(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image))
    {
        setObjectName(QStringLiteral("photo"));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    // A repaint is enough, as the widget's geometry does not depend on the picture.
    void setImage(QImage image)
    {
        m_image = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The viewer creates its page with a null image and fills it later, so there may be
        // nothing to draw yet.
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits by the tighter side: a 4096×3072 picture in an 860×500 widget becomes about
        // 667×500, with some 97 pixels free on the left and right. Pictures smaller than the
        // widget are enlarged the same way.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// Lower case and without the dot, the form isPrivatePictureURL() compares against. It is asked for
// from both the background job and the UI thread; a function's static is initialised once even
// then.
const QStringList &pictureSuffixes()
{
    static const QStringList suffixes{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp"),
                                      QStringLiteral("heic"), QStringLiteral("heif")};
    return suffixes;
}

} // namespace

WAMediaViewer::WAMediaViewer(const ConversationMessage &message, const WAChatScreenServices &services,
                             QWidget *parent)
    : QDialog(parent)
    , m_message(message)
    , m_services(services)
    , m_opener([](const QUrl &url) { return desktop::openWithDefaultApplication(url); })
{
    setObjectName(QStringLiteral("waMediaViewer"));
    ui::makeSheet(this, m_message.senderName.value_or(QStringLiteral("Foto")));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kIdealWidth, kIdealHeight);

    // The services may come without a backendURL function; an empty base is then handed on.
    const QUrl base = m_services.backendURL ? m_services.backendURL() : QUrl();
    m_remote = m_message.directMediaURL(base);
    // With the message's own bytes at hand the file is not even noted, so such a photo can be
    // opened outside only through its remote address.
    if (!m_message.localMediaData && m_message.mediaURL) {
        const QUrl url(*m_message.mediaURL);
        // Whether it is one of our pictures is read from the disk, with the picture.
        if (m_message.mediaURL->startsWith(QLatin1String("file:")) && url.isLocalFile())
            m_localFile = url;
    }

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    // The sender with the time beside it, then the photo's own buttons.
    SheetHeader::Look look = wa::chatHeaderLook();
    look.titleFont = ui::systemFont(ui::FontSize::f13_5, QFont::DemiBold);
    look.padding = ui::margins(ui::Space::s12);
    look.subtitleBeside = true;
    m_header = new SheetHeader(m_message.senderName.value_or(QStringLiteral("Foto")), std::nullopt, QColor(),
                               QStringLiteral("Cerrar"), [this] { reject(); }, look, this);
    m_header->setSubtitle(timeLine());
    // Visibility of this button and of the copy button is decided in display(), not here.
    m_open = new PillButton(QStringLiteral("Abrir"), ui::WAPalette::teal(), false, true, this);
    m_open->setObjectName(QStringLiteral("open"));
    m_open->setSymbol(QStringLiteral("arrow.up.forward.app"));
    connect(m_open, &QAbstractButton::clicked, this, &WAMediaViewer::openExternally);
    m_header->addControl(m_open);
    m_copy = new PillButton(QStringLiteral("Copiar"), ui::WAPalette::teal(), false, true, this);
    m_copy->setObjectName(QStringLiteral("copy"));
    m_copy->setSymbol(QStringLiteral("doc.on.doc"));
    connect(m_copy, &QAbstractButton::clicked, this, &WAMediaViewer::copy);
    m_header->addControl(m_copy);
    wa::neutralClose(*m_header);
    m_close = m_header->closeButton();
    col->addWidget(m_header);
    // Under the bar, where it has the sheet's whole width.
    m_openFailed = ui::plainLabel(
        QStringLiteral("Ninguna aplicación de este equipo abre la foto. Con «Copiar» puedes pegarla en otro programa."),
        ui::systemFont(ui::FontSize::f12), ui::Color::alert(), this);
    m_openFailed->setObjectName(QStringLiteral("openFailed"));
    m_openFailed->setWordWrap(true);
    m_openFailed->setContentsMargins(ui::margins(ui::Space::s12, ui::Space::s10));
    // Only openExternally() shows or hides this line afterwards.
    m_openFailed->hide();
    col->addWidget(m_openFailed);

    m_area = new QStackedWidget(this);
    m_area->setObjectName(QStringLiteral("photoArea"));
    ui::setFill(m_area, ui::WAPalette::photoBackdrop());
    // The photo area takes all the spare height; the header, the failure line and the caption keep
    // their own.
    col->addWidget(m_area, 1);

    if (m_message.content && !m_message.content->isEmpty()) {
        auto *caption = ui::plainLabel(*m_message.content, ui::systemFont(ui::FontSize::f13),
                                       ui::WAPalette::textPrimary(), this);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setWordWrap(true);
        caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
        caption->setContentsMargins(ui::margins(ui::Space::s10));
        col->addWidget(caption);
    }

    // This page exists from the start, still empty, so localDone() only has to hand it the
    // picture.
    m_imagePage = new FitImage(QImage(), m_area);
    m_area->addWidget(m_imagePage);
    m_loadingPage = new QWidget(m_area);
    auto *loading = new QVBoxLayout(m_loadingPage);
    loading->addWidget(new Spinner(ui::Size::icon22, Spinner::tinted(Qt::white), m_loadingPage), 0, Qt::AlignCenter);
    m_area->addWidget(m_loadingPage);
    m_close->setFocus();
    // Must stay last: without a local source it runs through localDone() and display() at once,
    // and those use the area, its pages and both buttons. shownChanged() is then emitted before a
    // caller can connect, so the first state has to be read from shown().
    startLocal();
}

// The day is judged against the services' clock, which must be set, while the hour is the
// message's own time in the local zone.
QString WAMediaViewer::timeLine() const
{
    const QDateTime at = m_message.createdAt.toLocalTime();
    const QDateTime now = required(m_services.clock, "WAMediaViewer: clock").now();
    return wa::dayTitle(m_message.createdAt, now) + QStringLiteral(" · ") + at.toString(QStringLiteral("HH:mm"));
}

// Judges by folder and name alone, without reading the content: "IMG.JPG" in the private folder
// passes as "jpg", a name without a suffix does not. Whether it really is a picture shows when it
// is decoded.
bool WAMediaViewer::isPrivatePictureURL(const QUrl &url)
{
    if (!WARemoteImage::isPrivateFileURL(url))
        return false;
    return pictureSuffixes().contains(QFileInfo(url.toLocalFile()).suffix().toLower());
}

// The remote address comes first even while a local picture is on screen. A file counts only once
// it has been decoded into m_local, so one still loading or unreadable is not offered.
std::optional<QUrl> WAMediaViewer::openableURL() const
{
    if (m_remote)
        return m_remote;
    if (m_localFile && !m_local.isNull())
        return m_localFile;
    return std::nullopt;
}

void WAMediaViewer::startLocal()
{
    // Nothing to decode: goes straight on to the remote picture or the notice, without passing
    // through the loading page.
    if (!m_message.localMediaData && !m_localFile) {
        localDone(QImage());
        return;
    }
    display(Shown::loading);
    // The watcher belongs to the sheet: if the sheet is destroyed first, the watcher goes with it
    // and no result is delivered, while the job finishes on its own copy of the arguments. The
    // signal is connected before setFuture() so that a quick job is not missed.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        // Deferred because this runs inside the watcher's own signal; its result is still read on
        // the next line.
        watcher->deleteLater();
        localDone(watcher->result());
    });
    if (m_message.localMediaData)
        watcher->setFuture(QtConcurrent::run(&background::jobs(), decodePicture, *m_message.localMediaData));
    else
        watcher->setFuture(QtConcurrent::run(&background::jobs(), readPicture, m_localFile->toLocalFile()));
}

// Runs on the UI thread. A null image stands for no local source, a refused file or undecodable
// bytes alike, and all of them fall through to the remote address.
void WAMediaViewer::localDone(const QImage &image)
{
    m_local = image;
    if (!m_local.isNull()) {
        // The header knows this page only as a QWidget, since FitImage is private to this source;
        // the constructor always puts a FitImage there, which makes the cast valid.
        static_cast<FitImage *>(m_imagePage)->setImage(m_local);
        display(Shown::localImage);
        return;
    }
    // Needs both an address and the shared loader; lacking either, the notice is shown.
    if (m_remote && m_services.images) {
        WARemoteImage::Views views;
        views.placeholder = [] {
            auto *w = new QWidget;
            auto *l = new QVBoxLayout(w);
            l->addWidget(new Spinner(ui::Size::icon22, Spinner::tinted(Qt::white), w), 0, Qt::AlignCenter);
            return w;
        };
        views.failure = [this] {
            return messageView(QStringLiteral("photo.badge.exclamationmark"),
                               QStringLiteral("No se pudo cargar la foto"), nullptr);
        };
        views.content = [](const QImage &picture) { return new FitImage(picture, nullptr); };
        m_remoteView = new WARemoteImage(*m_services.images, std::move(views), m_area);
        m_remoteView->setObjectName(QStringLiteral("remotePhoto"));
        m_remoteView->setUrl(*m_remote);
        m_area->addWidget(m_remoteView);
        // Comes after m_remoteView is set and added, because display() can only switch to a page
        // that is already in the stack.
        display(Shown::remote);
        return;
    }
    auto *unavailable = messageView(QStringLiteral("photo"), QStringLiteral("Foto no disponible"), m_area);
    m_area->addWidget(unavailable);
    // Made current here because display() has no page of its own for this state.
    m_area->setCurrentWidget(unavailable);
    display(Shown::unavailable);
}

QWidget *WAMediaViewer::messageView(const QString &symbol, const QString &text, QWidget *parent) const
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setSpacing(ui::Space::s8);
    // The stretch here and the one at the end keep the symbol and text together in the middle.
    l->addStretch(1);
    const QColor onDark = ui::withOpacity(Qt::white, kOnDarkOpacity);
    l->addWidget(new SymbolView(symbol, onDark, ui::Size::icon16, w));
    l->addWidget(ui::plainLabel(text, ui::systemFont(ui::FontSize::f13), onDark, w));
    l->addStretch(1);
    return w;
}

void WAMediaViewer::display(Shown shown)
{
    m_shown = shown;
    if (shown == Shown::loading)
        m_area->setCurrentWidget(m_loadingPage);
    else if (shown == Shown::localImage)
        m_area->setCurrentWidget(m_imagePage);
    else if (shown == Shown::remote && m_remoteView)
        m_area->setCurrentWidget(m_remoteView);
    // Both buttons follow the data rather than the page: a picture shown from the remote address
    // can be opened but not copied, because m_local is null then.
    m_open->setVisible(openableURL().has_value());
    m_copy->setVisible(!m_local.isNull());
    Q_EMIT shownChanged();
}

// Returns true only when the opener took the address. With nothing to open, or an address that is
// refused, it returns false without showing the failure line or emitting openFailed().
bool WAMediaViewer::openExternally()
{
    const std::optional<QUrl> url = openableURL();
    if (!url)
        return false;
    // Checked again at the door: https with a host, or a private picture.
    const bool web = url->scheme() == QLatin1String("https") && !url->host().isEmpty();
    if (!web && !isPrivatePictureURL(*url))
        return false;
    const bool opened = m_opener && m_opener(*url);
    // Also hides the line left by an earlier failure once a later try succeeds.
    m_openFailed->setVisible(!opened);
    if (!opened)
        Q_EMIT openFailed(*url);
    return opened;
}

// Copies the decoded picture, not the file: one that was scaled down goes to the clipboard at its
// reduced size.
void WAMediaViewer::copy()
{
    if (m_local.isNull())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(m_local);
}

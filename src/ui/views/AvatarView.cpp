#include "ui/views/AvatarView.h"

#include "ui/RemoteImages.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace {

QString firstGrapheme(const QString &s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = finder.toNextBoundary();
    return s.left(end > 0 ? end : 1);
}

} // namespace

AvatarView::AvatarView(const QString &name, const std::optional<QString> &imageURL, int size,
                       const QColor &backgroundColor, RemoteImages *images, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_imageURL(imageURL)
    , m_size(size)
    , m_color(backgroundColor)
{
    setFixedSize(size, size);
    if (images && hasLoadableURL()) {
        images->load(QUrl(*m_imageURL, QUrl::StrictMode), this, [this](const QImage &picture) { setPicture(picture); });
    }
}

QString AvatarView::initials(const QString &name)
{
    const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    QString out = firstGrapheme(pieces[0]).toUpper();
    if (pieces.size() >= 2)
        out += firstGrapheme(pieces[1]).toUpper();
    return out;
}

QString AvatarView::shownText() const
{
    const QString i = initials(m_name);
    return i.isEmpty() ? QStringLiteral("?") : i;
}

bool AvatarView::hasLoadableURL() const
{
    if (!m_imageURL)
        return false;
    return RemoteImages::isLoadable(QUrl(*m_imageURL, QUrl::StrictMode));
}

void AvatarView::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(0, 0, m_size, m_size);
    if (!m_picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(r);
        p.setClipPath(clip);
        // Scaled to fill, centred.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(r.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), m_picture);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_color, 0.2));
    p.drawEllipse(r);
    p.setFont(ui::systemFont(m_size * 0.38, QFont::DemiBold));
    p.setPen(m_color);
    p.drawText(r, Qt::AlignCenter, shownText());
}

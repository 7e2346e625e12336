/*
 * Paints a picture or video cell in layers: the cropped picture or a placeholder, then the play
 * mark, spinner, status badge and time. The small functions derive each layer's state from the
 * input and store nothing; paint() asks them in that order, and later layers cover earlier ones.
 * An attachment, when there is one, decides over the message on the kind and on whether the media
 * is available. The message must be set in any case, because paint() reads it for the busy state.
 */
#include "chat/views/messages/WAMediaThumb.h"

#include "chat/views/messages/WAMeta.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/TextLines.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Past these the badge's last line ends in "…": the picture stays in sight.
constexpr int kBadgeLines = 3;

const QFont &badgeFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f11_5, QFont::Medium);
    return font;
}

// The arc turns as the list repaints busy cells with a new angle.
void paintSpinner(QPainter &painter, const QPointF &centre, int angle)
{
    // The disc keeps the white arc readable on a bright picture.
    constexpr qreal kDisc = 44;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::WAPalette::mediaScrim());
    painter.drawEllipse(centre, kDisc / 2, kDisc / 2);
    QPen pen(Qt::white, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Sixteenths of a degree, anticlockwise from three o'clock: angle 0 starts at the top, and the
    // negative span runs 100 degrees clockwise.
    painter.drawArc(QRectF(centre - QPointF(8, 8), QSizeF(16, 16)), (90 - angle) * 16, -100 * 16);
}

} // namespace

// The attachment's own kind wins; the message's type counts only when there is none.
bool WAMediaThumb::isVideo(const Input &in)
{
    if (in.attachment)
        return in.attachment->kind == QLatin1String("video");
    return in.message->messageType == ConversationMessageType::video;
}

// An explicit choice by the caller wins, even a false one. Otherwise the time goes on the picture
// only when the message has no text.
bool WAMediaThumb::effectiveShowMeta(const Input &in)
{
    if (in.showMeta)
        return *in.showMeta;
    return !in.message->content || in.message->content->isEmpty();
}

// An attachment makes the proxy flag irrelevant: its presence alone rules this text out.
std::optional<QString> WAMediaThumb::unavailableText(const Input &in)
{
    if (!in.attachment && in.needsMediaProxy)
        return QStringLiteral("No disponible en la app");
    return std::nullopt;
}

// One reason is enough: a local message still queued, a file being opened, or an attachment still
// pending.
bool WAMediaThumb::isBusy(const Input &in)
{
    return (in.message->isLocal() && in.message->deliveryStatus == MessageDeliveryStatus::queued) || in.opening
        || (in.attachment && in.attachment->status == QLatin1String("pending"));
}

// The status is part of the key, so "12-pending" and "12-stored" differ and a picture kept for the
// first is not taken for the second.
std::optional<QString> WAMediaThumb::thumbnailKey(const Input &in)
{
    if (!in.attachment)
        return std::nullopt;
    return QString::number(in.attachment->id) + QLatin1Char('-') + in.attachment->status;
}

// Error first, then the attachment's status, then the unavailable notice. No value at all means
// that paint() draws no badge.
std::optional<QString> WAMediaThumb::badgeText(const Input &in)
{
    if (in.errorText)
        return in.errorText;
    if (in.attachment) {
        if (auto text = in.attachment->statusText())
            return text;
    }
    return unavailableText(in);
}

QString WAMediaThumb::tooltip(const Input &in)
{
    return isVideo(in) ? QStringLiteral("Abrir el vídeo") : QStringLiteral("Ver la foto");
}

QPixmap WAMediaThumb::placeholder(const QString &systemName, QSize size, qreal devicePixelRatio)
{
    // Sized in device pixels: 300 × 225 at a ratio of 2 makes 600 × 450. Once the ratio is set on
    // the pixmap, the painter works in logical units again, so it must be set before the painter
    // is made.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintPlaceholder(p, QRectF(QPointF(0, 0), QSizeF(size)), systemName);
    return pixmap;
}

// Fills square corners; in the cell, the rounding comes from the clip that paint() has set. The
// ratio is read from the device, so this serves a pixmap as well as a widget.
void WAMediaThumb::paintPlaceholder(QPainter &painter, const QRectF &rect, const QString &systemName)
{
    painter.fillRect(rect, ui::WAPalette::mediaPlaceholder());
    const qreal ratio = painter.device()->devicePixelRatioF();
    constexpr int kSymbol = ui::Size::icon30;
    painter.drawPixmap(QPointF(rect.center().x() - kSymbol / 2.0, rect.center().y() - kSymbol / 2.0),
                       ui::icon(systemName, Qt::white, kSymbol, ratio));
}

void WAMediaThumb::paint(QPainter &painter, const QRectF &rect, const Input &in, const Picture &picture)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    if (!picture.image.isNull()) {
        // Fill the frame, keeping the proportions, cropping what overflows.
        const QSizeF source = picture.image.size();
        // The larger ratio leaves no bare strip. For a 1000 × 1000 picture in 300 × 225 it is
        // max(0.3, 0.225) = 0.3, so 1000 × 750 of the source shows, starting 125 down.
        const qreal scale = std::max(rect.width() / source.width(), rect.height() / source.height());
        const QSizeF shown(rect.width() / scale, rect.height() / scale);
        const QRectF from(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
                          shown);
        painter.drawImage(rect, picture.image, from);
    } else {
        paintPlaceholder(painter, rect, picture.placeholder);
    }
    // The clip was for the picture alone. This also switches off a clip set by the caller, until
    // restore() brings it back.
    painter.setClipping(false);
    const qreal ratio = painter.device()->devicePixelRatioF();

    // Without an attachment there is no status to wait for, so it counts as stored. An attachment
    // in another state gets no play mark.
    const bool stored = !in.attachment || in.attachment->status == QLatin1String("stored");
    if (isVideo(in) && stored) {
        constexpr int kPlay = ui::Size::icon40 + ui::Space::s4;
        const QPointF at(rect.center().x() - kPlay / 2.0, rect.center().y() - kPlay / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::WAPalette::faintShadow());
        painter.drawEllipse(QRectF(at, QSizeF(kPlay, kPlay)).adjusted(6, 6, -6, -6));
        painter.drawPixmap(at, ui::icon(QStringLiteral("play.circle.fill"), ui::withOpacity(Qt::white, 0.92), kPlay,
                                        ratio));
    }
    // Comes after the play mark because both share the centre: on a video being opened, the disc
    // covers the mark.
    if (isBusy(in) || picture.loading)
        paintSpinner(painter, rect.center(), in.spinAngle);

    if (const auto badge = badgeText(in)) {
        // Whole, on more lines when it must: a capsule for one, a rounded
        // card with the capsule's ends for more.
        const QFontMetricsF fm(badgeFont());
        // Leaves 8 px outside and 8 px inside the pill on both sides: 300 - 32 = 268 for the text.
        const qreal maxText = rect.width() - 2 * ui::Space::s8 - 2 * ui::Space::s8;
        const QStringList lines = ui::wrappedLines(*badge, badgeFont(), maxText, kBadgeLines).lines;
        qreal textW = 0;
        for (const QString &line : lines)
            textW = std::max(textW, fm.horizontalAdvance(line));
        // The widest line sets the width, rounded up so that a fraction of a pixel does not cut
        // it.
        const qreal w = std::ceil(textW) + 2 * ui::Space::s8;
        const qreal lineH = std::ceil(fm.height());
        const qreal h = lineH * std::max<qsizetype>(1, lines.size()) + 2 * ui::Space::s4;
        const QRectF pill(rect.center().x() - w / 2, rect.top() + ui::Space::s8, w, h);
        const qreal round = (lineH + 2 * ui::Space::s4) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::WAPalette::mediaBadge());
        painter.drawRoundedRect(pill, round, round);
        painter.setFont(badgeFont());
        painter.setPen(Qt::white);
        qreal y = pill.top() + ui::Space::s4;
        for (const QString &line : lines) {
            painter.drawText(QRectF(pill.left(), y, pill.width(), lineH), Qt::AlignCenter, line);
            y += lineH;
        }
    }

    if (effectiveShowMeta(in)) {
        const QSizeF meta = WAMeta::size(*in.message);
        // Built back from the bottom right corner: 4 px off both edges, with 6 px of padding at
        // the sides and 3 above and below. Text of 50 × 12 gives a box of 62 × 18.
        const QRectF box(rect.right() - ui::Space::s4 - meta.width() - 2 * ui::Space::s6,
                         rect.bottom() - ui::Space::s4 - meta.height() - 2 * ui::Space::s3,
                         meta.width() + 2 * ui::Space::s6, meta.height() + 2 * ui::Space::s3);
        // Darkens downwards, so the time stands out without a hard upper edge across the picture.
        QLinearGradient shade(box.topLeft(), box.bottomLeft());
        shade.setColorAt(0, Qt::transparent);
        shade.setColorAt(1, ui::WAPalette::mediaScrim());
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(box, radius, radius);
        WAMeta::paint(painter, box.topLeft() + QPointF(ui::Space::s6, ui::Space::s3), *in.message, true);
    }
    painter.restore();
}

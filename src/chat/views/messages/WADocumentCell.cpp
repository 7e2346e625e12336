/*
 * Measures and paints a file as a card: type badge on the left, name and status line in the
 * middle, a download mark or spinner on the right. The functions keep no state; title() feeds
 * typeLabel(), which in turn feeds subtitle(). Height and drawing are worked out apart,
 * heightFor() from the cell's width and paint() from the finished rectangle, so both have to wrap
 * the same texts in the same fonts and width. The input's message must be set, since isBusy()
 * reads it without a check.
 */
#include "chat/views/messages/WADocumentCell.h"

#include "chat/data/AttachmentFiles.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/TextLines.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

namespace {

// Built on the first call and then shared, so measuring and painting use the very same font.
const QFont &titleFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f13_5);
    return font;
}

const QFont &subtitleFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f11);
    return font;
}

const QFont &badgeFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f8_5, QFont::Bold);
    return font;
}

constexpr qreal kBadgeW = 32;
constexpr qreal kBadgeH = 38;

// At most two lines of the name, the second elided.
QStringList titleLines(const QString &text, qreal width)
{
    return ui::wrappedLines(text, titleFont(), width, 2).lines;
}

// The status line, or the error that replaces it, whole: on as many lines
// as it takes, the card growing with them.
QStringList subtitleLines(const QString &text, qreal width)
{
    return ui::wrappedLines(text, subtitleFont(), width).lines;
}

// What is left between badge and mark after the padding and both gaps: with the spacings at their
// named sizes, 270 - 16 - 32 - 20 - 18 = 184. paint() reaches the same width from its rectangles;
// change one and the other must follow, or the lines drawn no longer match the height reserved.
qreal textWidthFor(qreal cellWidth)
{
    return cellWidth - 2 * ui::Space::s8 - kBadgeW - ui::Space::s10 - ui::Space::s10 - ui::Size::icon18;
}

} // namespace

// The text block or the badge, whichever is taller, rounded up to whole pixels, plus the padding.
// An empty status still counts as one line, as it does in paint().
qreal WADocumentCell::heightFor(const Input &in, qreal cellWidth)
{
    const qreal width = textWidthFor(cellWidth);
    const qreal lines = titleLines(title(in), width).size();
    const qreal subtitles = std::max<qsizetype>(1, subtitleLines(subtitle(in), width).size());
    const qreal block = lines * QFontMetricsF(titleFont()).height() + ui::Space::s2
        + subtitles * QFontMetricsF(subtitleFont()).height();
    return std::ceil(std::max(kBadgeH, block)) + 2 * ui::Space::s8;
}

// The first source that applies wins. An attachment's name is returned even when empty, while an
// empty local name or last path segment of the address is passed over.
QString WADocumentCell::title(const Input &in)
{
    if (in.attachment)
        return in.attachment->name;
    if (in.message->localFileName && !in.message->localFileName->isEmpty())
        return *in.message->localFileName;
    if (in.directMediaURL) {
        const QString last = in.directMediaURL->fileName();
        if (!last.isEmpty())
            return last;
    }
    return QStringLiteral("Documento");
}

// Works on whatever title() chose: "factura.pdf" gives PDF, a name without an extension gives DOC.
QString WADocumentCell::typeLabel(const Input &in)
{
    const QString extension = pathExtension(title(in));
    return extension.isEmpty() ? QStringLiteral("DOC") : extension.toUpper();
}

// An error hides everything else. Without an attachment there is no size to show; with one, its
// own status text goes before type and size. Sizes count in thousands, without decimals: a PDF of
// 1,234,567 bytes reads "PDF · 1 MB".
QString WADocumentCell::subtitle(const Input &in)
{
    if (in.errorText)
        return *in.errorText;
    if (!in.attachment)
        return in.needsMediaProxy ? QStringLiteral("No disponible en la app") : typeLabel(in);
    if (auto status = in.attachment->statusText())
        return *status;
    return typeLabel(in) + QStringLiteral(" · ")
        + QLocale(QLocale::Spanish, QLocale::Spain).formattedDataSize(in.attachment->size, 0,
                                                                       QLocale::DataSizeSIFormat);
}

bool WADocumentCell::isBusy(const Input &in)
{
    return (in.message->isLocal() && in.message->deliveryStatus == MessageDeliveryStatus::queued) || in.opening
        || (in.attachment && in.attachment->status == QLatin1String("pending"));
}

QString WADocumentCell::tooltip(const Input &in)
{
    if (!in.attachment)
        return QStringLiteral("Abrir «") + title(in) + QStringLiteral("»");
    return QStringLiteral("Vista rápida de «") + title(in) + QStringLiteral("» (clic derecho: Guardar…)");
}

void WADocumentCell::paint(QPainter &painter, const QRectF &rect, const Input &in)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::WAPalette::documentCard());
    painter.drawRoundedRect(rect, ui::Radius::r6, ui::Radius::r6);

    const QRectF inner = rect.adjusted(ui::Space::s8, ui::Space::s8, -ui::Space::s8, -ui::Space::s8);
    const QString label = typeLabel(in);
    const QRectF badge(inner.left(), inner.center().y() - kBadgeH / 2, kBadgeW, kBadgeH);
    painter.setBrush(label == QLatin1String("PDF") ? ui::WAPalette::pdfBadge() : ui::WAPalette::documentBadge());
    painter.drawRoundedRect(badge, ui::Radius::r4, ui::Radius::r4);
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    // Four characters at most, to stay within the narrow badge: DOCX shows whole, NUMBERS as NUMB.
    painter.drawText(badge.adjusted(0, 0, 0, -ui::Space::s5), Qt::AlignHCenter | Qt::AlignBottom, label.left(4));

    const qreal ratio = painter.device()->devicePixelRatioF();
    constexpr int kMark = ui::Size::icon18;
    const QRectF mark(inner.right() - kMark, inner.center().y() - kMark / 2.0, kMark, kMark);
    if (isBusy(in)) {
        QPen pen(ui::WAPalette::textTertiary(), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. A spinAngle
        // of 0 starts at the top and 90 at the right; the negative span sweeps 100 degrees
        // clockwise, so a growing angle turns the arc clockwise.
        painter.drawArc(mark.adjusted(2, 2, -2, -2), (90 - in.spinAngle) * 16, -100 * 16);
    } else {
        painter.drawPixmap(mark.topLeft(), ui::icon(QStringLiteral("arrow.down.circle"), ui::WAPalette::textTertiary(), kMark,
                                                    ratio));
    }

    const qreal textLeft = badge.right() + ui::Space::s10;
    const qreal textWidth = mark.left() - ui::Space::s10 - textLeft;
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subMetrics(subtitleFont());
    const QStringList lines = titleLines(title(in), textWidth);
    const QStringList subtitles = subtitleLines(subtitle(in), textWidth);
    // Has to add up as in heightFor(), which reserved the room for this block.
    const qreal blockH = lines.size() * titleMetrics.height() + ui::Space::s2
        + std::max<qsizetype>(1, subtitles.size()) * subMetrics.height();
    qreal y = inner.center().y() - blockH / 2;
    painter.setFont(titleFont());
    painter.setPen(ui::WAPalette::textPrimary());
    for (const QString &line : lines) {
        painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line.trimmed());
        y += titleMetrics.height();
    }
    y += ui::Space::s2;
    painter.setFont(subtitleFont());
    // subtitle() returns the error before anything else, so the alert colour and the error's text
    // go together.
    painter.setPen(in.errorText ? ui::Color::alert() : ui::WAPalette::textSecondary());
    for (const QString &line : subtitles) {
        painter.drawText(QRectF(textLeft, y, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subMetrics.height();
    }
    painter.restore();
}

#include "chat/views/messages/WAChatPills.h"

#include "chat/views/messages/WAMessageRows.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

const QFont &pillFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f12, QFont::Medium);
    return font;
}

const QFont &systemFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f12);
    return font;
}

constexpr qreal kDateH = ui::Space::s10;
constexpr qreal kDateV = ui::Space::s5;
constexpr qreal kSysH = ui::Space::s12;
constexpr qreal kSysV = ui::Space::s6;
constexpr int kSysIcon = ui::Size::icon10;
constexpr qreal kSysIconGap = ui::Space::s5;
constexpr qreal kUnreadH = ui::Space::s12;
constexpr qreal kUnreadV = ui::Space::s4;
constexpr qreal kBandPad = ui::Space::s5;
constexpr qreal kBandOuter = ui::Space::s6;

QRectF textBounds(const QString &text, qreal width)
{
    const QFontMetricsF fm(systemFont());
    return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
}

} // namespace

QSizeF WADatePill::pillSize(const QString &text)
{
    const QFontMetricsF fm(pillFont());
    return {std::ceil(fm.horizontalAdvance(text)) + 2 * kDateH, std::ceil(fm.height()) + 2 * kDateV};
}

void WADatePill::paintPill(QPainter &painter, const QRectF &pill, const QString &text)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal r = pill.height() / 2;
    painter.setBrush(ui::WAPalette::pillShadow());
    painter.drawRoundedRect(pill.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), r, r);
    painter.setBrush(ui::withOpacity(Qt::white, 0.95));
    painter.drawRoundedRect(pill, r, r);
    painter.setFont(pillFont());
    painter.setPen(ui::WAPalette::pillText());
    painter.drawText(pill, Qt::AlignCenter, text);
}

void WADatePill::paint(QPainter &painter, const QRectF &row, const QString &text)
{
    const QSizeF size = pillSize(text);
    const QRectF pill(row.center().x() - size.width() / 2, row.top() + rowPadding, size.width(), size.height());
    paintPill(painter, pill, text);
}

QRectF WASystemPill::pillRect(const QString &text, const QString &icon, const QRectF &row, qreal maxWidth,
                              qreal above)
{
    const qreal iconRoom = icon.isEmpty() ? 0 : kSysIcon + kSysIconGap;
    const qreal widest = std::max<qreal>(std::min(maxWidth, row.width() - 2 * sideRoom), 2 * kSysH + iconRoom + 20);
    const qreal textWidth = widest - 2 * kSysH - iconRoom;
    const QRectF bounds = textBounds(text, textWidth);
    const qreal w = std::ceil(bounds.width()) + 2 * kSysH + iconRoom;
    const qreal h = std::ceil(bounds.height()) + 2 * kSysV;
    return {row.center().x() - w / 2, row.top() + above, w, h};
}

qreal WASystemPill::rowHeight(const QString &text, const QString &icon, qreal width, qreal maxWidth, qreal above,
                              qreal below)
{
    return std::ceil(pillRect(text, icon, QRectF(0, 0, width, 0), maxWidth, above).bottom() + below);
}

void WASystemPill::paint(QPainter &painter, const QRectF &row, const QString &text, const QString &icon,
                         qreal maxWidth, qreal above)
{
    const QRectF pill = pillRect(text, icon, row, maxWidth, above);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::WAPalette::systemPillFill());
    painter.drawRoundedRect(pill, ui::Radius::r8, ui::Radius::r8);
    QRectF inner = pill.adjusted(kSysH, kSysV, -kSysH, -kSysV);
    if (!icon.isEmpty()) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        painter.drawPixmap(QPointF(inner.left(), inner.top() + ui::Space::s2),
                           ui::icon(icon, ui::WAPalette::pillText(), kSysIcon, ratio));
        inner.setLeft(inner.left() + kSysIcon + kSysIconGap);
    }
    painter.setFont(systemFont());
    painter.setPen(ui::WAPalette::pillText());
    painter.drawText(inner, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

qreal WAUnreadDivider::rowHeight()
{
    return std::ceil(QFontMetricsF(pillFont()).height()) + 2 * kUnreadV + 2 * kBandPad + 2 * kBandOuter;
}

void WAUnreadDivider::paint(QPainter &painter, const QRectF &row, qint64 count)
{
    // The row already spans the list's whole width, margins included.
    const QRectF band = row.adjusted(0, kBandOuter, 0, -kBandOuter);
    painter.fillRect(band, ui::WAPalette::unreadBand());
    const QString text = wa::unreadText(count);
    const QFontMetricsF fm(pillFont());
    const qreal w = std::ceil(fm.horizontalAdvance(text)) + 2 * kUnreadH;
    const qreal h = std::ceil(fm.height()) + 2 * kUnreadV;
    const QRectF pill(band.center().x() - w / 2, band.top() + kBandPad, w, h);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(pill, h / 2, h / 2);
    painter.setFont(pillFont());
    painter.setPen(ui::WAPalette::pillText());
    painter.drawText(pill, Qt::AlignCenter, text);
}

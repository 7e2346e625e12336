/*
 * Paints a rounded wash with a dashed border and, centred in it, a column of icon, title and note.
 * The title is the one piece of state: setTitle stores it and schedules a repaint, and paintEvent
 * works out the rest anew from the widget's current size.
 */
#include "chat/views/conversation/WADropHighlight.h"

#include "chat/views/conversation/WAConversationStyle.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kInset = 16;
constexpr qreal kBorder = 2.5;
} // namespace

WADropHighlight::WADropHighlight(QWidget *parent) : QWidget(parent)
{
    // Pointer events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WADropHighlight::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void WADropHighlight::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    p.setPen(Qt::NoPen);
    p.setBrush(wa::pane::dropWash());
    p.drawRoundedRect(box, ui::Radius::r14, ui::Radius::r14);
    QPen dash(wa::pane::accentGreen(), kBorder);
    // Qt counts dash lengths in pen widths, so dividing by 2.5 gives dashes of 9 px (3.6 widths)
    // and gaps of 6 px (2.4 widths).
    dash.setDashPattern({9 / kBorder, 6 / kBorder});
    dash.setMiterLimit(10);
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    // A stroke straddles its path. Moving the path in by 1.25 px, and shrinking the radius as
    // much, keeps the whole border on the wash.
    const qreal half = kBorder / 2;
    p.drawRoundedRect(box.adjusted(half, half, -half, -half), ui::Radius::r14 - half, ui::Radius::r14 - half);

    const QFont titleFont = ui::systemFont(ui::FontSize::f15, QFont::DemiBold);
    const QFont noteFont = ui::systemFont(ui::FontSize::f12);
    const int titleH = QFontMetrics(titleFont).height();
    const int noteH = QFontMetrics(noteFont).height();
    const int gap = ui::Space::s8;
    // The column's full height, so that starting half of it above the centre centres the three
    // parts as one block.
    const qreal total = ui::Size::icon40 + gap + titleH + gap + noteH;
    qreal y = box.center().y() - total / 2;
    const QPixmap clip = ui::icon(QStringLiteral("paperclip.circle.fill"), wa::pane::accentGreen(), ui::Size::icon40,
                                  devicePixelRatioF());
    p.drawPixmap(QPointF(box.center().x() - ui::Size::icon40 / 2.0, y), clip);
    y += ui::Size::icon40 + gap;
    p.setFont(titleFont);
    p.setPen(wa::pane::text());
    p.drawText(QRectF(box.left(), y, box.width(), titleH), Qt::AlignCenter | Qt::TextSingleLine, m_title);
    y += titleH + gap;
    p.setFont(noteFont);
    p.setPen(wa::pane::secondaryText());
    p.drawText(QRectF(box.left(), y, box.width(), noteH), Qt::AlignCenter | Qt::TextSingleLine, note());
}

/*
 * Measures and paints a message's time with its delivery mark to the right. markFor picks the
 * mark, markWidth gives its width and size adds both to a box; paint goes through the same
 * functions, so what it draws fits the box that a caller reserved with size. The font and the
 * time's width are worked out once, on first use, and then shared.
 */
#include "chat/views/messages/WAMeta.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Built on the first call and not during static initialisation, when there is no QGuiApplication
// for fonts yet.
const QFont &timeFont()
{
    static const QFont font = ui::systemFont(ui::FontSize::f10_5);
    return font;
}

constexpr qreal kTick = ui::Size::icon12;
// The second tick overlaps the first.
constexpr qreal kTickShift = 5;
constexpr qreal kMarkGap = ui::Space::s3;
constexpr qreal kHeight = 14;

// These widths must match the icons that paint draws, or the mark would leave its box.
qreal markWidth(WAMeta::Mark mark)
{
    switch (mark) {
    case WAMeta::Mark::none:
        return 0;
    case WAMeta::Mark::failed:
        return ui::Size::icon12;
    case WAMeta::Mark::clock:
        return ui::Size::icon10;
    case WAMeta::Mark::single:
        return kTick;
    // The second tick starts 5 to the right of the first, so a pair is only 5 wider than one tick.
    case WAMeta::Mark::twice:
    case WAMeta::Mark::read:
        return kTick + kTickShift;
    }
    return 0;
}

} // namespace

WAMeta::Mark WAMeta::markFor(const ConversationMessage &m)
{
    if (!m.isOutgoing())
        return Mark::none;
    // A local error outranks the delivery status: a message marked as sent that has a localError
    // still shows as failed.
    if (m.localError || m.deliveryStatus == MessageDeliveryStatus::failed)
        return Mark::failed;
    // An outgoing message without a status gets one tick. This must come before the switch, which
    // reads the optional's value.
    if (!m.deliveryStatus)
        return Mark::single;
    switch (*m.deliveryStatus) {
    case MessageDeliveryStatus::queued:
        return Mark::clock;
    case MessageDeliveryStatus::sent:
        return Mark::single;
    case MessageDeliveryStatus::delivered:
        return Mark::twice;
    case MessageDeliveryStatus::read:
        return Mark::read;
    case MessageDeliveryStatus::failed:
        return Mark::failed;
    }
    return Mark::single;
}

QString WAMeta::timeText(const ConversationMessage &m)
{
    return m.createdAt.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QSizeF WAMeta::size(const ConversationMessage &m)
{
    // Each time takes the width of "00:00", so the box does not depend on the digits, and 11:11
    // gets as much room as 20:08.
    static const qreal timeWidth = QFontMetricsF(timeFont()).horizontalAdvance(QStringLiteral("00:00"));
    const qreal mark = markWidth(markFor(m));
    // The gap counts only when there is a mark; an incoming message is as wide as its time.
    return {timeWidth + (mark > 0 ? kMarkGap + mark : 0), kHeight};
}

void WAMeta::paintTicks(QPainter &painter, const QPointF &topLeft, bool twice, const QColor &color)
{
    // The icon is asked for at the device's pixel ratio, so it stays sharp on dense screens.
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QPixmap tick = ui::icon(QStringLiteral("checkmark"), color, int(kTick), ratio);
    painter.drawPixmap(topLeft, tick);
    if (twice)
        painter.drawPixmap(topLeft + QPointF(kTickShift, 0), tick);
}

void WAMeta::paint(QPainter &painter, const QPointF &topLeft, const ConversationMessage &m, bool onMedia)
{
    const QSizeF box = size(m);
    const QColor grey = onMedia ? QColor(Qt::white) : ui::WAPalette::textSecondary();
    painter.setFont(timeFont());
    painter.setPen(grey);
    const Mark mark = markFor(m);
    const qreal markW = markWidth(mark);
    // Takes the mark and gap off again to get the time's width. The sum mirrors the one in size,
    // so the two must change together.
    const qreal timeWidth = box.width() - (markW > 0 ? kMarkGap + markW : 0);
    painter.drawText(QRectF(topLeft, QSizeF(timeWidth, kHeight)), Qt::AlignLeft | Qt::AlignVCenter, timeText(m));
    if (mark == Mark::none)
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Over a picture the clock and the unread ticks turn white; the failed mark and the read ticks
    // keep their own colours.
    const QColor tickGrey = onMedia ? QColor(Qt::white) : ui::WAPalette::textTertiary();
    const QPointF at(topLeft.x() + timeWidth + kMarkGap, topLeft.y() + (kHeight - markW) / 2);
    switch (mark) {
    // Each case centres its icon by the icon's own size, since a pair of ticks is wider than it is
    // high.
    case Mark::failed:
        painter.drawPixmap(QPointF(at.x(), topLeft.y() + (kHeight - ui::Size::icon12) / 2),
                           ui::icon(QStringLiteral("exclamationmark.circle"), ui::WAPalette::destructive(), ui::Size::icon12,
                                    ratio));
        break;
    case Mark::clock:
        painter.drawPixmap(QPointF(at.x(), topLeft.y() + (kHeight - ui::Size::icon10) / 2),
                           ui::icon(QStringLiteral("clock"), tickGrey, ui::Size::icon10, ratio));
        break;
    case Mark::single:
        paintTicks(painter, QPointF(at.x(), topLeft.y() + (kHeight - kTick) / 2), false, tickGrey);
        break;
    case Mark::twice:
        paintTicks(painter, QPointF(at.x(), topLeft.y() + (kHeight - kTick) / 2), true, tickGrey);
        break;
    case Mark::read:
        paintTicks(painter, QPointF(at.x(), topLeft.y() + (kHeight - kTick) / 2), true, ui::WAPalette::readTick());
        break;
    case Mark::none:
        break;
    }
}

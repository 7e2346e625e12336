/*
 * Draws a round button with a chevron and, once the count reaches 1, a badge over its top-left
 * edge. The widget is larger than the circle, because badge and shadow must fit inside its bounds.
 * setCount just stores the number and repaints; clicks are reported through QAbstractButton's own
 * signals.
 */
#include "chat/views/conversation/WAJumpButton.h"

#include "chat/views/conversation/WAConversationStyle.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Room around the circle for the badge (6 up and left) and the shadow.
constexpr int kBadgeShift = 6;
constexpr int kBadgeMin = 18;
constexpr int kShadowRoom = 4;

QFont badgeFont()
{
    return ui::systemFont(ui::FontSize::f10, QFont::Bold);
}
} // namespace

WAJumpButton::WAJumpButton(QWidget *parent) : QAbstractButton(parent)
{
    setToolTip(QStringLiteral("Ir al último mensaje"));
    setAccessibleName(QStringLiteral("Ir al último mensaje"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    // Gives the button its full size at once, so it also works where no layout sizes it.
    resize(sizeHint());
}

void WAJumpButton::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    update();
}

QString WAJumpButton::badgeText() const
{
    // Zero and negative counts give an empty text, which paintEvent takes as "no badge".
    return m_count >= 1 ? QString::number(m_count) : QString();
}

QSize WAJumpButton::sizeHint() const
{
    // 6 px before the circle for the badge and 4 px after it for the shadow, so each side is 10 px
    // longer than the diameter.
    return {wa::pane::jumpButton + kBadgeShift + kShadowRoom, wa::pane::jumpButton + kBadgeShift + kShadowRoom};
}

void WAJumpButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = wa::pane::jumpButton;
    const QRectF circle(kBadgeShift, kBadgeShift, d, d);
    // The painter stays scaled for the rest of the paint, so the chevron, focus ring and badge
    // shrink with the circle.
    if (isDown())
        ui::scaleAbout(p, circle, 0.94);
    ui::paintSoftShadow(p, circle, d / 2, wa::pane::jumpShadow(), 3, QPointF(0, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(wa::pane::white());
    p.drawEllipse(circle);
    const QPixmap chevron = ui::icon(QStringLiteral("chevron.down"), wa::pane::secondaryText(), ui::Size::icon14,
                                     devicePixelRatioF());
    p.drawPixmap(QPointF(circle.center().x() - ui::Size::icon14 / 2.0, circle.center().y() - ui::Size::icon14 / 2.0),
                 chevron);
    if (hasFocus())
        ui::paintFocusRing(p, circle, ui::RingShape::circle);

    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    const QFont font = badgeFont();
    const QFontMetrics fm(font);
    // One digit keeps the 18 px minimum while its text and padding fit; a longer number widens the
    // pill to the right, since its left edge is fixed.
    const qreal w = std::max<qreal>(kBadgeMin, fm.horizontalAdvance(badge) + 2 * ui::Space::s5);
    // The shift cancels the circle's own offset (6 - 6 = 0), which puts the pill in the widget's
    // top-left corner.
    const QRectF pill(circle.left() - kBadgeShift, circle.top() - kBadgeShift, w, kBadgeMin);
    p.setBrush(wa::pane::badgeGreen());
    p.drawPath(ui::capsulePath(pill));
    p.setFont(font);
    p.setPen(wa::pane::white());
    p.drawText(pill, Qt::AlignCenter, badge);
}

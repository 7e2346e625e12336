/*
 * Draws a round button with a count badge and animates its coming and going. m_shown holds the
 * state last asked for, which differs from the widget's real visibility while it fades out. Count
 * and keyboard focus only change what paintEvent() draws.
 */
#include "chat/views/messages/WAJumpButton.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ScaleFade.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

WAJumpButton::WAJumpButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Room for the badge, which sits 6 px left of and above the circle, and for the shadow.
    setFixedSize(diameter + ui::Space::s6 + 2, diameter + ui::Space::s6 + 2);
    // The fixed size is 36 + 6 + 2 = 44 px a side; the wider shadow reaches exactly to 44 at the
    // bottom.
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Ir al último mensaje"));
    setAccessibleName(QStringLiteral("Ir al último mensaje"));
    // Reached with Tab; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void WAJumpButton::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Set before the animation starts, because its closing callback reads it.
    m_shown = shown;
    // About the circle's centre: the badge sits outside it, up and left.
    const QPointF centre(ui::Space::s6 + diameter / 2.0, ui::Space::s6 + diameter / 2.0);
    if (shown) {
        // A hidden widget paints nothing, so it has to be visible before it can grow.
        show();
        ui::scaleFade(this, ui::kVanishedScale, 0, 1, 1, transitionMs, QEasingCurve::OutCubic, {}, centre);
        return;
    }
    ui::scaleFade(this, ui::kVanishedScale, 0, transitionMs, QEasingCurve::OutCubic, [this] {
        // Hiding waits for the end of the fade. If the button was asked back in the meantime,
        // m_shown is true again and it stays.
        if (!m_shown)
            hide();
    }, centre);
}

// Without a scale effect in place there is no size in between: visible counts as 1, hidden as 0.
qreal WAJumpButton::scale() const
{
    if (const auto *effect = qobject_cast<const ui::ScaleFadeEffect *>(graphicsEffect()))
        return effect->scale();
    return isVisible() ? 1.0 : 0.0;
}

void WAJumpButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    update();
}

void WAJumpButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The badge sits 6 px left of and above the circle.
    const QRectF circle(ui::Space::s6, ui::Space::s6, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::WAPalette::pillShadow());
    p.drawEllipse(circle.translated(0, 1).adjusted(-1, -1, 1, 1));
    p.setBrush(ui::WAPalette::faintShadow());
    p.drawEllipse(circle.translated(0, 1));
    p.setBrush(isDown() ? ui::WAPalette::mediaPlaceholder() : QColor(Qt::white));
    p.drawEllipse(circle);
    if (m_keyboardFocus) {
        p.setPen(QPen(ui::WAPalette::teal(), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 2 px pen, so the ring stays inside the circle.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const int symbol = ui::Size::icon14;
    p.drawPixmap(QPointF(circle.center().x() - symbol / 2.0, circle.center().y() - symbol / 2.0),
                 ui::icon(QStringLiteral("chevron.down"), ui::WAPalette::textSecondary(), symbol, devicePixelRatioF()));
    if (m_count < 1)
        return;
    const QFont font = ui::systemFont(ui::FontSize::f10, QFont::Bold);
    const QString text = QString::number(m_count);
    // Never narrower than it is high: one digit gives an 18 px circle, while a text 20 px wide
    // gives a capsule of 30.
    const qreal w = std::max<qreal>(18, QFontMetricsF(font).horizontalAdvance(text) + 2 * ui::Space::s5);
    const QRectF badge(0, 0, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::WAPalette::brandGreen());
    p.drawRoundedRect(badge, 9, 9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

void WAJumpButton::focusInEvent(QFocusEvent *event)
{
    // The ring is for the keyboard: a click or the window's activation shows none.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // The base class asks for the repaint that brings the ring into view; focusOutEvent() relies
    // on the same to remove it.
    QAbstractButton::focusInEvent(event);
}

void WAJumpButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

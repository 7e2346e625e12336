/*
 * Turns a press, drag and release into two signals, and draws the circle that follows the drag.
 * WAVoiceButton holds just the press point and whether the left button is down; it records nothing
 * itself. Its receiver hears moved with a zero offset first, then further offsets, then released.
 * WAVoiceKnob is a separate widget that takes the drag through place and paints from it.
 */
#include "chat/views/conversation/WAVoiceButton.h"

#include "chat/views/conversation/WAConversationStyle.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/views/KitSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The lock hint: a 12 px glyph padded 7 on every side.
constexpr int kLockGlyph = 12;
constexpr int kLockPad = 7;
constexpr int kLockCircle = kLockGlyph + 2 * kLockPad;
// 52 + 8 = 60 px wide, which leaves 4 px on either side of the circle.
constexpr int kKnobWidth = wa::pane::recordingCircle + 8;
// 52 + 48 + 30 = 130 px high: the circle, the distance up to the lock hint and some room for the
// hint to rise.
constexpr int kKnobHeight = wa::pane::recordingCircle + wa::pane::lockLift + 30;
} // namespace

WAVoiceButton::WAVoiceButton(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Nota de voz: mantén pulsado para grabar y suelta para enviar (arrastra a la izquierda "
                              "para cancelar, hacia arriba para bloquear). Un clic graba sin mantener."));
    setAccessibleName(QStringLiteral("Grabar una nota de voz"));
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);
}

QSize WAVoiceButton::sizeHint() const
{
    return {wa::pane::voiceButtonWidth, wa::pane::composerButtonHeight};
}

void WAVoiceButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap glyph = ui::icon(QStringLiteral("mic"), ui::WAPalette::textSecondary(), ui::Size::icon18,
                                   devicePixelRatioF());
    p.drawPixmap(QPointF((width() - ui::Size::icon18) / 2.0, (height() - ui::Size::icon18) / 2.0), glyph);
}

void WAVoiceButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressAt = event->position();
    // The zero offset is what marks the press for the receiver, as there is no separate signal for
    // it.
    Q_EMIT moved(QPointF());
}

void WAVoiceButton::mouseMoveEvent(QMouseEvent *event)
{
    // Offsets are measured from the press point, not from the last move, so a receiver can use
    // each one as it stands.
    if (m_pressed)
        Q_EMIT moved(event->position() - m_pressAt);
}

void WAVoiceButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the signal, so code run by released already finds the button up.
    m_pressed = false;
    Q_EMIT released();
}

void WAVoiceButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A held key repeats; without this check each repeat would count as another click.
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        Q_EMIT moved(QPointF());
        Q_EMIT released();
        return;
    }
    QWidget::keyPressEvent(event);
}

WAVoiceKnob::WAVoiceKnob(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kKnobWidth, kKnobHeight);
}

void WAVoiceKnob::place(QPointF centre, QPointF drag)
{
    m_drag = drag;
    // Rightward and downward parts are dropped: a drag of (-30, 20) shifts the circle by (-30, 0).
    const QPointF offset(std::min(drag.x(), 0.0), std::min(drag.y(), 0.0));
    const QPointF c = centre + offset;
    // The circle sits at the bottom of the knob; the hint rises above it.
    move(int(c.x() - kKnobWidth / 2.0), int(c.y() + wa::pane::recordingCircle / 2.0 + 4 - kKnobHeight));
    update();
}

void WAVoiceKnob::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = wa::pane::recordingCircle;
    // In a 130 px high knob the circle spans y 74 to 126, so its centre is at 100. That matches
    // place, which puts the widget's top 100 px above the wanted centre (26 + 4 - 130).
    const QRectF circle((width() - d) / 2.0, height() - 4 - d, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::WAPalette::green());
    p.drawEllipse(circle);
    const QPixmap mic = ui::icon(QStringLiteral("mic.fill"), ui::Color::surface(), ui::Size::icon20, devicePixelRatioF());
    p.drawPixmap(QPointF(circle.center().x() - ui::Size::icon20 / 2.0, circle.center().y() - ui::Size::icon20 / 2.0),
                 mic);

    // The stack is aligned to its top: the hint's top starts 48 above the circle's, rising with 30 % of the drag.
    const qreal lift = std::min(m_drag.y(), 0.0) * 0.3;
    // At rest the hint's top is at 74 - 48 = 26. A drag 50 px upwards gives a lift of -15 and
    // moves it to 11, in addition to the knob's own movement.
    const QRectF lock(circle.center().x() - kLockCircle / 2.0, circle.top() - wa::pane::lockLift + lift, kLockCircle,
                      kLockCircle);
    ui::paintSoftShadow(p, lock, kLockCircle / 2.0, ui::WAPalette::lockShadow(), 2, QPointF());
    p.setBrush(ui::Color::surface());
    p.drawEllipse(lock);
    const QPixmap padlock = ui::icon(QStringLiteral("lock.fill"), ui::WAPalette::textSecondary(), kLockGlyph,
                                     devicePixelRatioF());
    p.drawPixmap(QPointF(lock.center().x() - kLockGlyph / 2.0, lock.center().y() - kLockGlyph / 2.0), padlock);
}

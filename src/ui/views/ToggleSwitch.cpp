/*
 * Paints a switch whose knob position and track colour come from one Fader value, and decides by
 * mode whether a click changes the checked state or only asks for it.
 */
#include "ui/views/ToggleSwitch.h"

#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

ToggleSwitch::ToggleSwitch(const QColor &tint, QWidget *parent, Mode mode)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_knob(new ui::Fader(this, 150))
    , m_mode(mode)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
}

void ToggleSwitch::nextCheckState()
{
    if (m_mode == Mode::flips) {
        QAbstractButton::nextCheckState();
        return;
    }
    // isChecked() still holds the old value: clicking a switch that is off emits
    // toggleRequested(true) and leaves it off until the owner answers.
    Q_EMIT toggleRequested(!isChecked());
}

void ToggleSwitch::setOnQuietly(bool on)
{
    const QSignalBlocker block(this);
    setChecked(on);
    // Qt skips checkStateSet() while a click is inside nextCheckState(), so the knob is moved here
    // as well.
    m_knob->setOn(on);
}

void ToggleSwitch::checkStateSet()
{
    m_knob->setOn(isChecked());
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const qreal t = m_knob->value();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor off = ui::Color::border();
    p.setPen(Qt::NoPen);
    p.setBrush(ui::mix(off, m_tint, t));
    p.drawPath(ui::capsulePath(track));
    // At 38 by 22 the track is 36 by 20 and the knob 16 wide, going from x = 3 to x = 19.
    const qreal d = track.height() - 4;
    const qreal x = ui::mix(track.left() + 2, track.right() - 2 - d, t);
    const QRectF knob(x, track.top() + 2, d, d);
    ui::paintSoftShadow(p, knob, d / 2, ui::Color::cardShadow(), 3, QPointF(0, 1));
    p.setBrush(ui::Color::surface());
    p.drawEllipse(knob);
    if (isDown()) {
        p.setBrush(ui::withOpacity(ui::Color::textPrimary(), 0.06));
        p.drawEllipse(knob);
    }
}

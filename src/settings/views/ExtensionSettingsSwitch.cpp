/*
 * Paints a switch whose knob position and track colour both follow one fader value. A user's click
 * reaches the fader through toggled(); setOnQuietly() blocks that signal and therefore has to move
 * the fader itself.
 */
#include "settings/views/ExtensionSettingsSwitch.h"

#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QSignalBlocker>

ExtensionSettingsSwitch::ExtensionSettingsSwitch(const QColor &tint, QWidget *parent)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_knob(new ui::Fader(this, 150))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) { m_knob->setOn(on); });
}

void ExtensionSettingsSwitch::setOnQuietly(bool on)
{
    // The blocker also silences the constructor's own connection, so without the setOn() below the
    // knob would stay where it was.
    const QSignalBlocker block(this);
    setChecked(on);
    m_knob->setOn(on);
}

void ExtensionSettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const qreal t = m_knob->value();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::mix(ui::Color::textTertiary(), m_tint, t));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // At 38 by 22 the track is 36 by 20 and the knob 16 wide: x runs from 3 at t = 0 to 19 at t =
    // 1, leaving 2 on either side.
    const qreal x = track.left() + 2 + t * (track.width() - 4 - d);
    // The shadow is the same circle half a unit lower, painted first so that the knob covers the
    // rest of it.
    p.setBrush(ui::Color::cardShadow());
    p.drawEllipse(QRectF(x, track.top() + 2.5, d, d));
    p.setBrush(ui::Color::surface());
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

/*
 * Paints a horizontal slider by hand and leaves value, mouse and key handling to QSlider, asking
 * the style for the handle's position so that drawing and input agree.
 */
#include "settings/views/GainSlider.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionSlider>

GainSlider::GainSlider(int minimum, int maximum, const QColor &tint, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_tint(tint)
{
    setRange(minimum, maximum);
    setSingleStep(1);
    // Arrow keys move by 1, Page Up and Page Down by 3.
    setPageStep(3);
    setTracking(true);
    setFixedWidth(180);
    setFixedHeight(22);
    setFocusPolicy(Qt::StrongFocus);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);
}

void GainSlider::showValue(int value)
{
    // Silences valueChanged for all listeners; the slider still repaints, as QSlider learns of the
    // change through a virtual call and not a signal.
    const QSignalBlocker block(this);
    setValue(value);
}

void GainSlider::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The knob sits where the style takes clicks for it.
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const qreal d = 16;
    const QPointF centre(handle.center().x() + 0.5, height() / 2.0);
    // Inset by half a knob at each end: at 180 by 22 the track runs from 8 to 172 and from 9 to 13
    // in height.
    const QRectF track(d / 2, height() / 2.0 - 2, width() - d, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::border());
    p.drawRoundedRect(track, ui::Radius::r2, ui::Radius::r2);
    p.setBrush(m_tint);
    // The fill ends at the knob's centre, where the knob painted next covers its edge.
    p.drawRoundedRect(QRectF(track.left(), track.top(), centre.x() - track.left(), track.height()), ui::Radius::r2,
                      ui::Radius::r2);
    const QRectF knob(centre.x() - d / 2, centre.y() - d / 2, d, d);
    ui::paintSoftShadow(p, knob, d / 2, ui::Color::cardShadow(), 3, QPointF(0, 1));
    p.setBrush(ui::Color::surface());
    p.setPen(QPen(ui::Color::borderSoft(), 1));
    p.drawEllipse(knob);
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint);
    p.drawEllipse(knob.center(), 3, 3);
}

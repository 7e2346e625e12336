/*
 * Draws a ring whose arc follows a looping animation from 0 to 360 degrees, one turn in 900 ms,
 * started on show and stopped on hide.
 */
#include "ui/views/Spinner.h"

#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

Spinner::Spinner(int size, Look look, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_look(std::move(look))
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("En curso"));
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(360.0);
    m_spin.setDuration(900);
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
}

Spinner::Look Spinner::tinted(const QColor &tint, qreal penWidth)
{
    return Look{tint, ui::withOpacity(tint, 0.2), penWidth, 100};
}

void Spinner::showEvent(QShowEvent *)
{
    if (ui::animationsEnabled())
        m_spin.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_spin.stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen plus 0.5 keeps the stroke inside the widget: a pen of 2 gives an inset of 1.5.
    const qreal in = m_look.penWidth / 2 + 0.5;
    const QRectF r = QRectF(rect()).adjusted(in, in, -in, -in);
    if (m_look.track) {
        p.setPen(QPen(*m_look.track, m_look.penWidth));
        p.drawEllipse(r);
    }
    p.setPen(QPen(m_look.arc, m_look.penWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts sixteenths of a degree anticlockwise from three o'clock, so 90 is the top and the
    // minus signs turn clockwise.
    p.drawArc(r, int((90 - m_angle) * 16), -m_look.span * 16);
}

/*
 * Draws a round button from its symbol, tint and enabled, pressed and hover state. Pointer and
 * enabled changes only switch the hover fader, and backgroundOpacity() reads its value when
 * painting. The symbol and tint setters repaint only on a real change.
 */
#include "ui/views/CircleIconButton.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QEvent>
#include <QPainter>

CircleIconButton::CircleIconButton(const QString &symbol, const QColor &tint, int size, bool filled, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_size(size)
    , m_filled(filled)
    , m_hover(new ui::Fader(this))
{
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(size, size);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::circle);
}

void CircleIconButton::setSymbol(const QString &symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void CircleIconButton::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

bool CircleIconButton::isHovering() const
{
    return m_hover->isOn();
}

qreal CircleIconButton::backgroundOpacity() const
{
    // A filled disc stays opaque, so the hover fade shows only on an unfilled one.
    return m_filled ? 1.0 : ui::mix(0.11, 0.20, m_hover->value());
}

void CircleIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(paintOpacity());
    const QRectF r(0, 0, m_size, m_size);
    // Scaling comes before any drawing so that disc and glyph shrink together.
    if (isDown())
        ui::scaleAbout(p, r, 0.92);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_tint, backgroundOpacity()));
    p.drawEllipse(r);
    // A size of 40 gives 16.8, rounded to a 17 glyph.
    const int glyph = qRound(m_size * 0.42);
    const QPixmap pm = ui::icon(m_symbol, m_filled ? QColor(Qt::white) : m_tint, glyph, devicePixelRatioF());
    if (!pm.isNull())
        p.drawPixmap(QPointF(r.center().x() - glyph / 2.0, r.center().y() - glyph / 2.0), pm);
}

void CircleIconButton::enterEvent(QEnterEvent *event)
{
    m_hover->setOn(isEnabled());
    QAbstractButton::enterEvent(event);
}

void CircleIconButton::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void CircleIconButton::changeEvent(QEvent *event)
{
    // Enabling or disabling under a resting pointer brings no enter or leave event, so the hover
    // state is worked out again here.
    if (event->type() == QEvent::EnabledChange)
        m_hover->setOn(isEnabled() && underMouse());
    QAbstractButton::changeEvent(event);
}

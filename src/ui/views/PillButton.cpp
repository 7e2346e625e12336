#include "ui/views/PillButton.h"

#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QEvent>
#include <QPainter>

PillButton::PillButton(const QString &text, const QColor &tint, bool filled, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_tint(tint)
    , m_filled(filled)
    , m_compact(compact)
    , m_hover(new ui::Fader(this))
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
}

void PillButton::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void PillButton::setFilled(bool filled)
{
    m_filled = filled;
    update();
}

bool PillButton::isHovering() const
{
    return m_hover->isOn();
}

QFont PillButton::labelFont() const
{
    return ui::poppinsFont(QFont::DemiBold, m_compact ? 11 : 12);
}

QSize PillButton::sizeHint() const
{
    const int pad = m_compact ? 9 : 12;
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    return {textWidth + 2 * pad, m_compact ? 24 : 30};
}

qreal PillButton::backgroundOpacity() const
{
    const qreal h = m_hover->value();
    return m_filled ? ui::mix(1.0, 0.88, h) : ui::mix(0.10, 0.16, h);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(paintOpacity());
    const QRectF r = QRectF(rect());
    if (isDown())
        ui::scaleAbout(p, r, 0.97);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_tint, backgroundOpacity()));
    p.drawPath(ui::capsulePath(r));
    p.setFont(labelFont());
    p.setPen(m_filled ? QColor(Qt::white) : m_tint);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PillButton::enterEvent(QEnterEvent *event)
{
    // A disabled button never shows hover.
    m_hover->setOn(isEnabled());
    QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void PillButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_hover->setOn(isEnabled() && underMouse());
    QAbstractButton::changeEvent(event);
}

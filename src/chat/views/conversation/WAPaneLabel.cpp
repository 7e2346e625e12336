/*
 * Paints one line of text, cut to the current width at paint time. The full text stays in m_text,
 * so a wider label shows more again and the tooltip can give all of it.
 */
#include "chat/views/conversation/WAPaneLabel.h"

#include "ui/views/KitSupport.h"

#include <QFontMetrics>
#include <QPainter>

WAPaneLabel::WAPaneLabel(const QFont &font, const QColor &color, QWidget *parent)
    : QWidget(parent), m_font(font), m_color(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WAPaneLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setToolTip(ui::plainToolTip(text));
    // The size hint depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
}

void WAPaneLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize WAPaneLabel::sizeHint() const
{
    const QFontMetrics fm(m_font);
    return {fm.horizontalAdvance(m_text) + 1, fm.height()};
}

QSize WAPaneLabel::minimumSizeHint() const
{
    const QFontMetrics fm(m_font);
    // A layout may squeeze the label down to about one wide letter and the ellipsis.
    return {fm.horizontalAdvance(QStringLiteral("W…")), fm.height()};
}

void WAPaneLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    const QFontMetrics fm(m_font);
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

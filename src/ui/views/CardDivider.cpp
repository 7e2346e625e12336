/*
 * Paints a strip of fixed hairline height that widens with the column it sits in.
 */
#include "ui/views/CardDivider.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QPainter>

CardDivider::CardDivider(int inset, QWidget *parent) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(ui::Size::hairline);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // At or below the inset's width the strip clamps to 0 instead of going negative.
    p.fillRect(QRect(m_inset, 0, std::max(0, width() - m_inset), ui::Size::hairline), ui::Color::divider());
}

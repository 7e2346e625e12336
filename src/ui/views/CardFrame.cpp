/*
 * Lays its content inside margins equal to the shadow's reach and paints the card in that same
 * inner rectangle, so rows and card edges coincide.
 */
#include "ui/views/CardFrame.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

CardFrame::CardFrame(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(shadowMargins());
    m_layout->setSpacing(ui::Space::none);
}

// Top is 12 - 4 = 8, bottom 12 + 4 = 16.
QMargins CardFrame::shadowMargins()
{
    // Blur 12 around, moved 4 down.
    return {12, 8, 12, 16};
}

QRect CardFrame::cardRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintCard(p, QRectF(cardRect()), m_radius);
}

/*
 * Paints one tinted icon at a fixed size, asking for it anew on each paint so that a change of
 * screen scale is picked up.
 */
#include "ui/views/SymbolView.h"

#include "ui/Icons.h"

#include <QPainter>

SymbolView::SymbolView(const QString &symbol, const QColor &color, int size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(color), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(const QString &symbol)
{
    // Setting the same symbol again causes no repaint.
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, ui::icon(m_symbol, m_color, m_size, devicePixelRatioF()));
}

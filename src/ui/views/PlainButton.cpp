/*
 * Draws a button that shows either a symbol or a text, on a capsule fill if one is set. The two
 * factories are the way to make one, and whether the symbol is empty decides which form is both
 * measured and painted. Setters that can change the size also ask the layout again.
 */
#include "ui/views/PlainButton.h"

#include "ui/Icons.h"
#include "ui/views/KitSupport.h"

#include <QPainter>

PlainButton::PlainButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
}

// With no parent given, the caller owns the button until it is put under one.
PlainButton *PlainButton::withSymbol(const QString &symbol, const QColor &color, int size, QWidget *parent)
{
    auto *b = new PlainButton(parent);
    b->m_symbol = symbol;
    b->m_size = size;
    b->m_color = color;
    return b;
}

PlainButton *PlainButton::withText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *b = new PlainButton(parent);
    b->setText(text);
    b->m_font = font;
    b->m_color = color;
    return b;
}

void PlainButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PlainButton::setUnderline(bool underline)
{
    m_font.setUnderline(underline);
    updateGeometry();
    update();
}

void PlainButton::setBackground(const QColor &fill, QMargins padding)
{
    m_fill = fill;
    m_padding = padding;
    updateGeometry();
    update();
}

void PlainButton::setGlyphOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QSize PlainButton::sizeHint() const
{
    QSize content;
    if (!m_symbol.isEmpty()) {
        content = QSize(m_size, m_size);
    } else {
        const QFontMetrics fm(m_font);
        content = QSize(fm.horizontalAdvance(text()), fm.height());
    }
    // Painting takes the same padding off again: a symbol of 16 with 4 on each side asks for 24,
    // and its content area is 16.
    return content.grownBy(m_padding);
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The factors multiply and cover the capsule as well as the label: a glyph opacity of 0.8
    // becomes 0.36 when disabled and 0.56 while pressed.
    p.setOpacity(isEnabled() ? m_opacity : m_opacity * 0.45);
    if (isDown())
        p.setOpacity(p.opacity() * 0.7);
    const QRectF r(rect());
    if (m_fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawPath(ui::capsulePath(r));
    }
    const QRectF content = r.marginsRemoved(m_padding.toMarginsF());
    if (!m_symbol.isEmpty()) {
        const QPixmap pm = ui::icon(m_symbol, m_color, m_size, devicePixelRatioF());
        p.drawPixmap(QPointF(content.center().x() - m_size / 2.0, content.center().y() - m_size / 2.0), pm);
    } else {
        p.setFont(m_font);
        p.setPen(m_color);
        p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

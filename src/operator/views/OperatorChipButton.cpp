/*
 * Paints a button from a text and a Look value, without child widgets. The text lives in
 * QAbstractButton and the rest in m_look; sizeHint() and paintEvent() add up the same padding,
 * glyph and spacing, so a change to one has to be matched in the other. Clicks and the pressed
 * state come from the base class, and just the hover flag is kept here.
 */
#include "operator/views/OperatorChipButton.h"

#include "ui/Icons.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QPainterPath>

OperatorChipButton::OperatorChipButton(const QString &text, Look look, QWidget *parent)
    : QAbstractButton(parent), m_look(std::move(look))
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    ui::setPointerCursor(this);
    // The ring's shape is chosen once, here: a later setLook() that changes the radius repaints
    // the button but does not install the ring again.
    ui::FocusRing::install(this, m_look.radius < 0 ? ui::RingShape::capsule : ui::RingShape::roundedRect,
                           std::max<qreal>(0, m_look.radius));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OperatorChipButton::setLook(Look look)
{
    // An equal look costs neither a new layout nor a repaint, so callers can set it on every
    // refresh.
    if (look == m_look)
        return;
    m_look = std::move(look);
    updateGeometry();
    update();
}

void OperatorChipButton::setLabel(const QString &text, const QString &symbol)
{
    setText(text);
    m_look.symbol = symbol;
    updateGeometry();
    update();
}

int OperatorChipButton::glyph() const
{
    // A font of 12 pixels gives a symbol of 13. The font has to be sized in pixels, since
    // pixelSize() is -1 for one sized in points.
    return m_look.symbolSize > 0 ? m_look.symbolSize : m_look.font.pixelSize() + 1;
}

QSize OperatorChipButton::sizeHint() const
{
    const QFontMetrics fm(m_look.font);
    // A little slack: elision measures a hair wider than the advance.
    int w = fm.horizontalAdvance(text()) + 2;
    if (!m_look.symbol.isEmpty())
        w += glyph() + m_look.spacing;
    if (!m_look.trailingSymbol.isEmpty())
        w += m_look.trailingSize + m_look.spacing;
    const int h = std::max(fm.height(), glyph());
    return {w + m_look.padding.left() + m_look.padding.right(), h + m_look.padding.top() + m_look.padding.bottom()};
}

void OperatorChipButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OperatorChipButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void OperatorChipButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QRectF r = QRectF(rect());
    const qreal radius = m_look.radius < 0 ? r.height() / 2 : m_look.radius;
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, m_look.fill);
    if (isEnabled() && (isDown() || m_hover))
        p.fillPath(shape, isDown() ? QColor(0, 0, 0, 28) : QColor(255, 255, 255, 36));

    const QRect content = rect().marginsRemoved(m_look.padding);
    const QFontMetrics fm(m_look.font);
    const qreal dpr = devicePixelRatioF();
    const int trailing = m_look.trailingSymbol.isEmpty() ? 0 : m_look.trailingSize + m_look.spacing;
    const int lead = m_look.symbol.isEmpty() ? 0 : glyph() + m_look.spacing;
    // With content 80 wide, a 13-pixel symbol, spacing 5 and no trailing symbol, lead is 18 and
    // room 62. A title 40 wide is then moved right by 11 when centred, and its symbol moves with
    // it; the trailing symbol stays at the right edge.
    const int room = std::max(0, content.width() - lead - trailing);
    const QString shown = fm.elidedText(text(), Qt::ElideRight, room);
    int x = content.left();
    // A stretched button keeps its symbol and title together in the middle.
    if (m_look.centred)
        x += std::max(0, (room - fm.horizontalAdvance(shown)) / 2);
    const auto drawSymbol = [&](const QString &name, int size, int left) {
        // QRect::center() rounds down, hence the + 1: content rows 4 to 17 centre on 10, so a
        // 14-pixel symbol starts at 10 - 7 + 1 = 4.
        p.drawPixmap(QRect(left, content.center().y() - size / 2 + 1, size, size),
                     ui::icon(name, m_look.foreground, size, dpr));
    };
    if (lead) {
        drawSymbol(m_look.symbol, glyph(), x);
        x += lead;
    }
    p.setFont(m_look.font);
    p.setPen(m_look.foreground);
    p.drawText(QRect(x, content.top(), room, content.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (trailing)
        drawSymbol(m_look.trailingSymbol, m_look.trailingSize, content.right() - m_look.trailingSize + 1);
}

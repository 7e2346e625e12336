/*
 * Draws a capsule button by hand on top of QAbstractButton, which supplies the title, the icon,
 * and the press and click handling. Enter, leave and enabled changes switch one hover fader, and
 * its value sets the fill opacity at the next paint. The size hint and the painting both work from
 * the same font, glyph size and gap, so a change to the content's layout has to be made in both.
 */
#include "ui/views/PillButton.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QEvent>
#include <QIcon>
#include <QPainter>

namespace {
constexpr int kGlyphGap = ui::Space::s6;
}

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

void PillButton::setSymbol(const QString &symbol)
{
    if (m_symbol == symbol)
        return;
    // A symbol can change the content's width, so the layout is asked again; tint and fill leave
    // the size alone and only repaint.
    m_symbol = symbol;
    updateGeometry();
    update();
}

qreal PillButton::paintOpacity() const
{
    return ui::enabledOpacity(this);
}

bool PillButton::isHovering() const
{
    return m_hover->isOn();
}

QFont PillButton::labelFont() const
{
    return ui::poppinsFont(QFont::DemiBold, m_compact ? ui::FontSize::f11 : ui::FontSize::f12);
}

QSize PillButton::sizeHint() const
{
    const int pad = m_compact ? ui::Space::s9 : ui::Space::s12;
    int contentWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    if (hasGlyph())
        contentWidth += glyphSize() + (text().isEmpty() ? 0 : kGlyphGap);
    return {contentWidth + 2 * pad, m_compact ? ui::Size::compactButtonHeight : ui::Size::buttonHeight};
}

qreal PillButton::backgroundOpacity() const
{
    // Hover works in opposite directions: a filled pill drops from 1.0 to 0.88, while a faint one
    // rises from 0.10 to 0.16.
    const qreal h = m_hover->value();
    return m_filled ? ui::mix(1.0, 0.88, h) : ui::mix(0.10, 0.16, h);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(paintOpacity());
    const QRectF r = QRectF(rect());
    // Applied before anything is drawn, so capsule, glyph and title shrink together.
    if (isDown())
        ui::scaleAbout(p, r, 0.97);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_tint, backgroundOpacity()));
    p.drawPath(ui::capsulePath(r));
    const QColor ink = m_filled ? QColor(Qt::white) : m_tint;
    p.setFont(labelFont());
    p.setPen(ink);
    if (!hasGlyph()) {
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // Glyph and title centred together as one group.
    const int g = glyphSize();
    // An empty title drops the gap too, which leaves the glyph alone in the centre. For example, a
    // glyph of 10, a gap of 6 and a title of 44 make a group of 60, which starts at x = 20 in a
    // button 100 wide.
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(labelFont()).horizontalAdvance(text());
    const qreal groupWidth = g + (textWidth ? kGlyphGap + textWidth : 0);
    const qreal x = r.center().x() - groupWidth / 2;
    const QRectF glyphRect(x, r.center().y() - g / 2.0, g, g);
    const qreal dpr = devicePixelRatioF();
    // The symbol wins over a QIcon and takes the ink colour; the icon is asked for its own
    // disabled look instead.
    const QPixmap glyph = !m_symbol.isEmpty() ? ui::icon(m_symbol, ink, g, dpr)
                                              : icon().pixmap(QSize(g, g), dpr, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    p.drawPixmap(QPointF(qRound(glyphRect.left()), qRound(glyphRect.top())), glyph);
    if (textWidth)
        p.drawText(QRectF(glyphRect.right() + kGlyphGap, r.top(), textWidth + 1, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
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
    // Enabling or disabling under a resting pointer brings no enter or leave event, so hover is
    // worked out again here.
    if (event->type() == QEvent::EnabledChange)
        m_hover->setOn(isEnabled() && underMouse());
    QAbstractButton::changeEvent(event);
}

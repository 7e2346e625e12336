/*
 * Draws two kinds of button for the call bar: a disc with an optional title under it, and a
 * capsule with a symbol, a text or both. Clicking is left to QAbstractButton; the classes add
 * size, look and hover. Enter and leave events, and for the capsule the pressed and released
 * signals, switch faders whose values paintEvent() mixes into opacity or scale. Each sizeHint()
 * repeats the measures its paintEvent() uses, so the two have to change together.
 */
#include "operator/views/callbar/CallBarAction.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>

namespace {

constexpr int kDisc = 34;
constexpr int kTitleGap = ui::Space::s3;
constexpr int kIconSize = ui::Size::icon15;
constexpr int kSymbolGap = ui::Space::s6;

QColor darkSymbol()
{
    return ui::Hue::navy();
}

// The keyboard focus on the dark bar: a light blue ring on the control's
// edge (the kit's brand ring would vanish on the bar's blue).
QPen focusPen()
{
    return QPen(ui::Color::sky(), 2);
}

} // namespace

// ------------------------------------------------------------ CallBarAction

CallBarAction::CallBarAction(const QString &title, const QString &icon, bool active, bool showsTitle,
                             const QString &help, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_active(active)
    , m_showsTitle(showsTitle)
    , m_hover(new ui::Fader(this))
{
    setText(title);
    // Without a help text the title serves as the tooltip, which also names an action drawn as a
    // bare disc.
    setToolTip(ui::plainToolTip(help.isEmpty() ? title : help));
    setAccessibleName(title);
    // A toggle that is on reads as selected.
    setCheckable(active);
    // Has to follow setCheckable(), as a button that is not checkable ignores setChecked(). The
    // painting reads m_active, which is set only at construction, so a click by itself does not
    // change the disc's colours.
    setChecked(active);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui::setPointerCursor(this);
    setAttribute(Qt::WA_Hover);
}

bool CallBarAction::isHovering() const
{
    return m_hover->isOn();
}

QSize CallBarAction::sizeHint() const
{
    if (!m_showsTitle)
        return {kDisc, kDisc};
    const QFont font = ui::poppinsFont(QFont::Medium, ui::FontSize::f10);
    // Short titles share a width of 66, which keeps neighbouring actions evenly spaced; a title of
    // 80 pixels gets 84.
    const int width = std::max(66, QFontMetrics(font).horizontalAdvance(text()) + 4);
    return {width, kDisc + kTitleGap + QFontMetrics(font).height()};
}

void CallBarAction::enterEvent(QEnterEvent *event)
{
    m_hover->setOn(true);
    QAbstractButton::enterEvent(event);
}

void CallBarAction::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void CallBarAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across the width but fixed to the top, leaving the space below for the title: at a
    // width of 66 the disc starts at 16.
    const QRectF disc((width() - kDisc) / 2.0, 0, kDisc, kDisc);
    QColor fill = Qt::white;
    // An active disc stays solid white, so hovering changes only the inactive one, from 0.12 to
    // 0.20 opacity.
    if (!m_active)
        fill.setAlphaF(ui::mix(0.12, 0.20, m_hover->value()));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(disc);
    const QColor symbolColor = m_active ? darkSymbol() : QColor(Qt::white);
    const QPixmap pm = ui::icon(m_icon, symbolColor, kIconSize, devicePixelRatioF());
    p.drawPixmap(QPointF(disc.center().x() - kIconSize / 2.0, disc.center().y() - kIconSize / 2.0), pm);
    if (hasFocus()) {
        p.setPen(focusPen());
        p.setBrush(Qt::NoBrush);
        // A pen draws half its width on each side of the path. Moving the path in by 1 keeps the
        // 2-pixel ring inside the disc; an untitled action is no larger than its disc and would
        // cut the outer half off.
        p.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    if (m_showsTitle) {
        p.setFont(ui::poppinsFont(QFont::Medium, ui::FontSize::f10));
        p.setPen(ui::withOpacity(Qt::white, 0.8));
        p.drawText(QRectF(0, kDisc + kTitleGap, width(), height() - kDisc - kTitleGap),
                   Qt::AlignHCenter | Qt::AlignTop, text());
    }
}

// -------------------------------------------------------- CallBarPillButton

CallBarPillButton::CallBarPillButton(const QString &title, const QString &symbol, const QColor &background,
                                     const QColor &foreground, bool compact, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_background(background)
    , m_foreground(foreground)
    , m_compact(compact)
    , m_hover(new ui::Fader(this))
    , m_press(new ui::Fader(this))
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    ui::setPointerCursor(this);
    // Following the signals rather than mouse events makes the capsule shrink for a press with the
    // space bar too.
    connect(this, &QAbstractButton::pressed, this, [this] { m_press->setOn(true); });
    connect(this, &QAbstractButton::released, this, [this] { m_press->setOn(false); });
}

QFont CallBarPillButton::labelFont() const
{
    return m_compact ? ui::poppinsFont(QFont::Bold, ui::FontSize::f11)
                     : ui::poppinsFont(QFont::DemiBold, ui::FontSize::f13);
}

qreal CallBarPillButton::fillOpacity() const
{
    // Disabled is decided first, so a hover value still fading out cannot affect the opacity.
    if (!isEnabled())
        return 0.4;
    return ui::mix(1.0, 0.88, m_hover->value());
}

QSize CallBarPillButton::sizeHint() const
{
    const int pad = m_compact ? ui::Space::s12 : ui::Space::s18;
    const int glyph = m_compact ? 11 : 13;
    int content = 0;
    if (!m_symbol.isEmpty())
        content += glyph;
    // The gap counts only between a symbol and a text; a button with one of them gets no gap.
    // paintEvent() adds up its content the same way.
    if (!text().isEmpty())
        content += (content ? kSymbolGap : 0) + QFontMetrics(labelFont()).horizontalAdvance(text());
    // An icon-only button is a circle.
    const int height = m_compact ? 28 : 38;
    return {std::max(height, content + 2 * pad), height};
}

void CallBarPillButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A button can be disabled while the pointer is inside it, so hover is switched off here
        // instead of waiting for leaveEvent().
        if (!isEnabled())
            m_hover->setOn(false);
        update();
    }
    QAbstractButton::changeEvent(event);
}

// Hover shows only on an enabled button.
void CallBarPillButton::enterEvent(QEnterEvent *event)
{
    m_hover->setOn(isEnabled());
    QAbstractButton::enterEvent(event);
}

void CallBarPillButton::leaveEvent(QEvent *event)
{
    m_hover->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void CallBarPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Set before anything is drawn, so capsule, focus ring, symbol and text shrink together; the
    // widget's own size and click area stay as they are.
    ui::scaleAbout(p, r, ui::mix(1.0, 0.96, m_press->value()));
    QColor fill = m_background;
    // Multiplied rather than replaced, so a translucent background keeps its proportion: 0.5
    // becomes 0.5 * 0.4 = 0.2 while disabled.
    fill.setAlphaF(m_background.alphaF() * fillOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(ui::capsulePath(r));
    if (hasFocus()) {
        p.setPen(focusPen());
        p.setBrush(Qt::NoBrush);
        p.drawPath(ui::capsulePath(r.adjusted(1, 1, -1, -1)));
    }

    const QFont font = labelFont();
    const int glyph = m_compact ? 11 : 13;
    const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text());
    const int content = (m_symbol.isEmpty() ? 0 : glyph) + (textWidth && !m_symbol.isEmpty() ? kSymbolGap : 0) + textWidth;
    // Centres symbol, gap and text as one block; x then moves past the symbol to where the text
    // starts.
    qreal x = r.center().x() - content / 2.0;
    QColor fg = m_foreground;
    // The label fades less than the capsule, 0.7 against 0.4, which keeps it readable on a
    // disabled button.
    if (!isEnabled())
        fg.setAlphaF(fg.alphaF() * 0.7);
    if (!m_symbol.isEmpty()) {
        p.drawPixmap(QPointF(x, r.center().y() - glyph / 2.0), ui::icon(m_symbol, fg, glyph, devicePixelRatioF()));
        x += glyph + kSymbolGap;
    }
    if (textWidth) {
        p.setFont(font);
        p.setPen(fg);
        // The extra pixel leaves room at the right edge when x falls on a fraction.
        p.drawText(QRectF(x, 0, textWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

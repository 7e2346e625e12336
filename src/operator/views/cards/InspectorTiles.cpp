/*
 * Paints the inspector's buttons, its running call timer and its tinted background box by hand.
 * The three buttons follow one pattern: the enter and leave events flip a hover flag and ask for a
 * repaint, and paintEvent() picks the fill's opacity from the pressed and hover states. The action
 * tile adds an armed state that changes its texts at once and its colours through a fader, while
 * the timer re-arms itself from the clock after each tick. The size hints repeat the fonts, gaps
 * and symbol sizes used in painting, so a change to one has to be made in the other.
 */
#include "operator/views/cards/InspectorTiles.h"

#include "operator/views/cards/InspectorText.h"
#include "platform/Clock.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSymbolTile = 13;
constexpr int kTileRadius = ui::Radius::r9;

void paintSymbol(QPainter &p, const QString &symbol, const QColor &color, const QRect &where, qreal dpr)
{
    // Only the width sets the icon's size, so callers pass a square. The device pixel ratio goes
    // along so that the icon can be rendered for the screen's real resolution.
    p.drawPixmap(where, ui::icon(symbol, color, where.width(), dpr));
}

void setupPlain(QAbstractButton *b)
{
    b->setFocusPolicy(Qt::StrongFocus);
    ui::setPointerCursor(b);
}

} // namespace

// ---- InspectorActionTile ----------------------------------------------------

InspectorActionTile::InspectorActionTile(const QString &symbol, const QString &title, const QColor &color,
                                         QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_title(title), m_color(color),
      m_armFade(new ui::Fader(this, 120, QEasingCurve::OutCubic))
{
    setupPlain(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, kTileRadius);
    // No key is set yet, so this gives the tile its title as accessible name and no tooltip.
    // makeConfirmable() runs it again with the longer texts.
    updateTexts();
}

void InspectorActionTile::makeConfirmable(const QString &key, const QString &description)
{
    // The key and the description have to be stored before updateTexts(), which takes an empty key
    // to mean a one-press tile.
    m_key = key;
    m_description = description;
    updateTexts();
}

void InspectorActionTile::setArmed(bool armed)
{
    // Setting the same state again does nothing, so a caller may pass it on every refresh without
    // touching the fader or the texts.
    if (armed == m_armed)
        return;
    m_armed = armed;
    m_armFade->setOn(armed);
    updateTexts();
    // The title and its weight follow m_armed directly rather than the fader, so they need a
    // repaint of their own.
    update();
}

QString InspectorActionTile::shownTitle() const
{
    return m_armed ? QStringLiteral("Confirmar") : m_title;
}

void InspectorActionTile::updateTexts()
{
    if (m_key.isEmpty()) {
        setAccessibleName(m_title);
        return;
    }
    const inspector::ConfirmTexts t = inspector::confirmTexts(m_title, m_description, m_armed);
    setToolTip(ui::plainToolTip(t.help));
    setAccessibleName(t.accessibleName);
}

QSize InspectorActionTile::sizeHint() const
{
    const QFontMetrics fm(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f10));
    // Takes the wider of the two titles, measured in the heavier armed weight, so arming the tile
    // never changes its hint and the row does not shift under the pointer before the second press.
    const int w = std::max(fm.horizontalAdvance(m_title), fm.horizontalAdvance(QStringLiteral("Confirmar"))) + 12;
    return {w, 8 + kSymbolTile + 3 + fm.height() + 8};
}

QSize InspectorActionTile::minimumSizeHint() const
{
    // The width may shrink to 40 px because the title is elided when painted. The height may not,
    // since symbol and text are stacked at fixed sizes.
    return {40, sizeHint().height()};
}

void InspectorActionTile::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InspectorActionTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void InspectorActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const qreal armed = m_armFade->value();
    // Pressed wins over hover. This opacity matters only while the tile is not fully armed,
    // because the mix below ends at 1.0.
    const qreal faint = (isDown() ? 0.22 : m_hover ? 0.18 : 0.12);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    p.fillPath(shape, ui::withOpacity(m_color, ui::mix(faint, 1.0, armed)));
    // A solid tile can't show a press through its opacity, so a thin black layer darkens it
    // instead.
    if (armed > 0 && isDown())
        p.fillPath(shape, QColor(0, 0, 0, 28));

    // The ink moves from the tile's colour to white in step with the fill; on a solid tile of the
    // same colour it would otherwise vanish.
    const QColor ink = ui::mix(m_color, QColor(Qt::white), armed);
    const QFont font = ui::poppinsFont(m_armed ? QFont::DemiBold : QFont::Normal, ui::FontSize::f10);
    const QFontMetrics fm(font);
    // Centres symbol, 3 px gap and text as one block. With a 16 px text line the block is 13 + 3 +
    // 16 = 32 px, so a 48 px tile starts it at 8.
    const int top = (height() - (kSymbolTile + 3 + fm.height())) / 2;
    paintSymbol(p, m_symbol, ink, QRect((width() - kSymbolTile) / 2, top, kSymbolTile, kSymbolTile), devicePixelRatioF());
    p.setFont(font);
    p.setPen(ink);
    const QRect line(2, top + kSymbolTile + 3, width() - 4, fm.height());
    p.drawText(line, Qt::AlignCenter, fm.elidedText(shownTitle(), Qt::ElideRight, line.width()));
}

// ---- InspectorQuickTile -----------------------------------------------------

namespace {
constexpr int kCircle = 38;
constexpr int kQuickSymbol = ui::Size::icon15;
constexpr int kQuickGap = ui::Space::s5;

QFont quickFont()
{
    return ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
}
} // namespace

InspectorQuickTile::InspectorQuickTile(const QString &symbol, const QString &title, const QColor &color, bool wraps,
                                       QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color), m_wraps(wraps)
{
    setText(title);
    setAccessibleName(title);
    setupPlain(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Has to agree with hasHeightForWidth(), which also follows the wraps flag, so that a layout
    // asks for a height by width only where the title can wrap.
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, ui::Radius::r8);
}

QSize InspectorQuickTile::sizeHint() const
{
    const QFontMetrics fm(quickFont());
    // Measures the title on one line. A wrapping tile gets its real height from heightForWidth().
    return {std::max(kCircle, fm.horizontalAdvance(text())) + 4, kCircle + kQuickGap + fm.height() + 2};
}

QSize InspectorQuickTile::minimumSizeHint() const
{
    return {kCircle + 4, sizeHint().height()};
}

int InspectorQuickTile::heightForWidth(int width) const
{
    const QFontMetrics fm(quickFont());
    // The 4 px are the side margins that paintEvent() leaves, so the title breaks at the same
    // places in both. The width is held at 1 or more for very narrow tiles, and 1000 is merely
    // ample height for the wrapped lines.
    const QRect text = fm.boundingRect(QRect(0, 0, std::max(1, width - 4), 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                       this->text());
    return kCircle + kQuickGap + text.height() + 2;
}

void InspectorQuickTile::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InspectorQuickTile::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void InspectorQuickTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    // Pinned to the top rather than centred, so circles in a row stay level when one title takes
    // more lines than its neighbours.
    const QRect circle((width() - kCircle) / 2, 0, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_color, isDown() ? 0.24 : m_hover ? 0.18 : 0.12));
    p.drawEllipse(circle);
    // QRect::center() rounds down for an even size: the 38 px circle covers rows 0 to 37 and
    // reports 18. The + 1 brings that to 19, the true middle.
    paintSymbol(p, m_symbol, m_color,
                QRect(circle.center().x() - kQuickSymbol / 2 + 1, circle.center().y() - kQuickSymbol / 2 + 1,
                      kQuickSymbol, kQuickSymbol),
                devicePixelRatioF());
    const QFont font = quickFont();
    const QFontMetrics fm(font);
    p.setFont(font);
    p.setPen(ui::Color::textSecondary());
    const QRect below(2, kCircle + kQuickGap, width() - 4, height() - kCircle - kQuickGap);
    // A wrapping title runs on to further lines below the circle, while the other kind stays on
    // one line and ends in an ellipsis when too long.
    if (m_wraps)
        p.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    else
        p.drawText(below, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(text(), Qt::ElideRight, below.width()));
}

// ---- InspectorTransferButton ------------------------------------------------

namespace {
constexpr int kTransferSymbol = ui::Size::icon12;
}

InspectorTransferButton::InspectorTransferButton(QWidget *parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("Transferir a…"));
    setToolTip(QStringLiteral("Elegir destino en la paleta de transferencia"));
    setAccessibleName(QStringLiteral("Transferir a…"));
    setupPlain(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui::FocusRing::install(this, ui::RingShape::roundedRect, kTileRadius);
}

QString InspectorTransferButton::hint()
{
    // The palette's keys: Return transfers at once, Ctrl+Return after consulting.
    return QStringLiteral("↩ directa · ") + QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText)
        + QStringLiteral("↩ con consulta");
}

QSize InspectorTransferButton::sizeHint() const
{
    const QFontMetrics t(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11));
    const QFontMetrics h(ui::poppinsFont(QFont::Normal, ui::FontSize::f10));
    // The 2 px are the same rounding slack that paintEvent() adds. The 24 px of padding exceed the
    // 16 px it holds back, so at this width the hint is shown in full.
    return {kTransferSymbol + 6 + t.horizontalAdvance(text()) + 6 + h.horizontalAdvance(hint()) + 2 + 24, 8 + t.height() + 8};
}

QSize InspectorTransferButton::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void InspectorTransferButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InspectorTransferButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void InspectorTransferButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const QColor brand = ui::Color::brand();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
    p.fillPath(shape, ui::withOpacity(brand, isDown() ? 0.2 : m_hover ? 0.15 : 0.1));

    const QFont tf = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    const QFont hf = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
    const QFontMetrics t(tf), h(hf);
    const int textW = t.horizontalAdvance(text());
    int hintW = h.horizontalAdvance(hint()) + 2; // rounding slack: a fitting hint is never elided
    int total = kTransferSymbol + 6 + textW + 6 + hintW;
    // The hint gives way first when the pane is narrow.
    const int room = width() - 16;
    // The whole shortfall comes out of the hint. At a width of 200 the room is 184; a total of 210
    // is 26 too much, so a 100 px hint shrinks to 74 and is elided. The title keeps its full
    // width, and the hint stops at zero.
    if (total > room) {
        hintW = std::max(0, hintW - (total - room));
        total = room;
    }
    int x = (width() - total) / 2;
    paintSymbol(p, QStringLiteral("arrow.uturn.right"), brand,
                QRect(x, (height() - kTransferSymbol) / 2, kTransferSymbol, kTransferSymbol), devicePixelRatioF());
    x += kTransferSymbol + 6;
    p.setPen(brand);
    p.setFont(tf);
    p.drawText(QRect(x, 0, textW, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textW + 6;
    // With no width left the hint is dropped altogether.
    if (hintW > 0) {
        p.setFont(hf);
        p.setPen(ui::withOpacity(brand, 0.7));
        p.drawText(QRect(x, 0, hintW, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   h.elidedText(hint(), Qt::ElideRight, hintW));
    }
}

// ---- InspectorCallTimer -----------------------------------------------------

namespace {
QFont timerFont()
{
    // Digits of equal width keep the time from jittering as it counts, and let tick() judge a
    // change of width by the number of characters.
    return ui::withTabularDigits(ui::systemFont(ui::FontSize::f16, QFont::Medium));
}
} // namespace

// The clock is held by reference and must outlive the widget. The start is fixed here, with no
// setter to change it later.
InspectorCallTimer::InspectorCallTimer(std::optional<QDateTime> startedAt, const QColor &color, Clock &clock,
                                       QWidget *parent)
    : QWidget(parent), m_startedAt(std::move(startedAt)), m_color(color), m_clock(clock)
{
    setAccessibleName(QStringLiteral("Duración de la llamada"));
    // Fills the text before a layout first asks for a size, and starts the chain of ticks.
    tick();
}

QString InspectorCallTimer::text() const
{
    return m_text;
}

void InspectorCallTimer::tick()
{
    const QString next = inspector::callTimerText(m_startedAt, m_clock.now());
    if (next != m_text) {
        // True for any change of length, shorter as well as longer; the first tick, from the empty
        // text to "0:00", is one case. At the same length the size hint stays as it was, so a
        // repaint is enough and the layout is left alone.
        const bool wider = next.size() != m_text.size();
        m_text = next;
        if (wider)
            updateGeometry();
        update();
    }
    // On the next whole wall-clock second, as the cards' shared ticker does,
    // so the inspector and the card turn together.
    const qint64 ms = m_clock.now().time().msec();
    // At .250 of a second the wait is 750 ms, and at exactly .000 it is the full 1000, so the
    // delay is never zero. Reading the clock anew at each tick keeps a late one from pushing back
    // those that follow.
    m_clock.after(std::chrono::milliseconds(1000 - ms), this, [this] { tick(); });
}

QSize InspectorCallTimer::sizeHint() const
{
    const QFontMetrics fm(timerFont());
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

void InspectorCallTimer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(timerFont());
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_text);
}

// ---- InspectorTintedBox -----------------------------------------------------

InspectorTintedBox::InspectorTintedBox(const QColor &fill, const QColor &stroke, qreal radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_stroke(stroke), m_radius(radius)
{
}

void InspectorTintedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the 1 px pen on pixel centres, so the outline is
    // crisp and is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(m_fill);
    // A fully transparent stroke means no outline.
    p.setPen(m_stroke.alpha() > 0 ? QPen(m_stroke, 1) : QPen(Qt::NoPen));
    p.drawRoundedRect(r, m_radius, m_radius);
}

/*
 * Paints one extension as a capsule and turns clicks, drops and right clicks on it into requests
 * to the console. The chip holds its own copy of the extension and an optional key; setContent()
 * replaces both, and describe() then brings the object name, tooltip and accessible name in line.
 * sizeHint() measures the same sequence that paintEvent() draws (key box, symbol, name, word) with
 * the same constants and fonts, so a change to one has to be made in the other. The hover and
 * target flags change the painting and leave the size alone.
 */
#include "operator/views/panel/FavoriteChip.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/cards/ExtensionContextMenu.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kPadX = ui::Space::s8;
constexpr int kPadY = ui::Space::s4;
constexpr int kSpacing = ui::Space::s6;
constexpr int kKeyBox = 15;
constexpr int kGlyph = ui::Size::icon10;

QFont keyFont()
{
    return ui::systemFont(ui::FontSize::f9_5, QFont::Bold);
}
// Measured in sizeHint() and drawn in paintEvent(); both must use this font or the name no longer
// fits its room.
QFont nameFont()
{
    return ui::poppinsFont(QFont::Medium, ui::FontSize::f11);
}
QFont wordFont()
{
    return ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
}

} // namespace

FavoriteChip::FavoriteChip(Services services, const OperatorExtensionDTO &ext, std::optional<int> key, QWidget *parent)
    : QAbstractButton(parent)
    , m_s(services)
    , m_ext(ext)
    , m_key(key)
{
    // Tab reaches the chip, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAcceptDrops(true);
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::capsule);
    connect(this, &QAbstractButton::clicked, this, &FavoriteChip::select);
    describe();
}

bool FavoriteChip::setContent(const OperatorExtensionDTO &ext, std::optional<int> key)
{
    // The whole extension is compared, so an equal one with the same key costs neither a relayout
    // nor a repaint.
    if (ext == m_ext && key == m_key)
        return false;
    m_ext = ext;
    m_key = key;
    describe();
    // The size policy is fixed to sizeHint(), so the layout has to ask again: a longer name,
    // another presence word or a gained key changes the width.
    updateGeometry();
    update();
    return true;
}

// Derives the texts from m_ext and m_key, so it has to run after both are set. Number 101 gives
// the object name "favoriteChip-101"; label "Ana" with key 3 gives the tooltip "Ana · tecla 3".
void FavoriteChip::describe()
{
    setObjectName(QStringLiteral("favoriteChip-") + m_ext.number);
    QString tip = m_ext.displayLabel();
    if (m_key)
        tip += QStringLiteral(" · tecla ") + QString::number(*m_key);
    setToolTip(ui::plainToolTip(tip));
    setAccessibleName(accessibilityLabel(m_ext));
}

QColor FavoriteChip::presenceColor(const OperatorExtensionDTO &ext)
{
    // Ringing, talking and held share one colour; the symbol and the word tell them apart. The
    // return after the switch answers for a value outside the listed states.
    switch (ext.effectivePresence()) {
    case PresenceState::available: return ui::Color::success();
    case PresenceState::ringing:
    case PresenceState::talking:
    case PresenceState::held: return ui::Color::alert();
    case PresenceState::dnd: return ui::Hue::purple();
    case PresenceState::offline: return ui::Color::textTertiary();
    }
    return ui::Color::textTertiary();
}

QString FavoriteChip::presenceSymbol(const OperatorExtensionDTO &ext)
{
    // Ringing is asked first and wins over the effective presence; presenceWord() keeps the same
    // order, so the bell and "Sonando" appear together.
    if (ext.isRinging())
        return QStringLiteral("bell.fill");
    switch (ext.effectivePresence()) {
    case PresenceState::available: return QStringLiteral("checkmark.circle.fill");
    case PresenceState::talking: return QStringLiteral("phone.fill");
    case PresenceState::held: return QStringLiteral("pause.circle.fill");
    case PresenceState::dnd: return QStringLiteral("minus.circle.fill");
    case PresenceState::offline: return QStringLiteral("moon.zzz.fill");
    case PresenceState::ringing: return QStringLiteral("bell.fill");
    }
    return {};
}

QString FavoriteChip::presenceWord(const OperatorExtensionDTO &ext)
{
    if (ext.isRinging())
        return QStringLiteral("Sonando");
    switch (ext.effectivePresence()) {
    case PresenceState::available: return QStringLiteral("Disponible");
    case PresenceState::talking: return QStringLiteral("En llamada");
    case PresenceState::held: return QStringLiteral("En espera");
    case PresenceState::dnd: return QStringLiteral("No molestar");
    case PresenceState::offline: return QStringLiteral("Desconectado");
    case PresenceState::ringing: return QStringLiteral("Sonando");
    }
    return {};
}

QString FavoriteChip::nameOf(const OperatorExtensionDTO &ext)
{
    // A name that does not look like one gives way to the short number: 12 becomes "Ext. 12".
    return looksLikeName(ext.name) ? ext.name : QStringLiteral("Ext. ") + ext.shortNumber();
}

QSize FavoriteChip::sizeHint() const
{
    // Adds up the parts from left to right, with one spare pixel at the end.
    int w = 2 * kPadX + kGlyph + kSpacing + QFontMetrics(nameFont()).horizontalAdvance(nameOf(m_ext)) + kSpacing
            + QFontMetrics(wordFont()).horizontalAdvance(presenceWord(m_ext)) + 1;
    // The same step by which paintEvent() moves x past the key box.
    if (m_key)
        w += kKeyBox + kSpacing;
    const int h = std::max({QFontMetrics(nameFont()).height(), QFontMetrics(wordFont()).height(), kKeyBox}) + 2 * kPadY;
    return {w, h};
}

void FavoriteChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = presenceColor(m_ext);
    // Inset by 1 because the target outline is 2 wide and centred on the path: it reaches 1 beyond
    // it and would be cut at the widget's edge.
    const QPainterPath shape = ui::capsulePath(QRectF(rect()).adjusted(1, 1, -1, -1));
    // Being a drop target comes first, then hover or press, then rest: a targeted chip under the
    // mouse gets 0.12, not 0.16.
    const qreal fillOpacity = m_targeted ? 0.12 : (m_hover || isDown()) ? 0.16 : 0.08;
    p.fillPath(shape, ui::withOpacity(m_targeted ? ui::Color::brand() : colour, fillOpacity));
    p.setPen(m_targeted ? QPen(ui::Color::brand(), 2) : QPen(ui::withOpacity(colour, 0.35), 1));
    p.drawPath(shape);

    const qreal dpr = devicePixelRatioF();
    const int cy = height() / 2;
    int x = kPadX;
    if (m_key) {
        // The box is 14 wide and starts at x + 0.5, so its 1-pixel stroke covers x to x + 15, just
        // the width of kKeyBox.
        const QRectF box(x + 0.5, cy - kKeyBox / 2.0 + 0.5, kKeyBox - 1, kKeyBox - 1);
        p.setPen(QPen(ui::Color::border(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, ui::Radius::r3, ui::Radius::r3);
        p.setPen(ui::Color::textSecondary());
        p.setFont(keyFont());
        p.drawText(box, Qt::AlignCenter, QString::number(*m_key));
        x += kKeyBox + kSpacing;
    }
    p.drawPixmap(QPointF(x, cy - kGlyph / 2.0), ui::icon(presenceSymbol(m_ext), colour, kGlyph, dpr));
    x += kGlyph + kSpacing;
    const QString name = nameOf(m_ext);
    const int nameWidth = QFontMetrics(nameFont()).horizontalAdvance(name);
    p.setFont(nameFont());
    p.setPen(ui::Color::textPrimary());
    p.drawText(QRect(x, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameWidth + kSpacing;
    p.setFont(wordFont());
    p.setPen(colour);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, presenceWord(m_ext));
}

void FavoriteChip::select()
{
    // Without a console the chip still draws itself, but a click does nothing.
    if (!m_s.console)
        return;
    m_s.console->revealExtension(m_ext.number);
}

void FavoriteChip::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    ExtensionContextMenu::populate(*menu, m_ext, {m_s.console, m_s.store, m_s.service});
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. An
    // empty one is never opened and so never closes; it is deleted here.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

void FavoriteChip::setTargeted(bool on)
{
    if (on == m_targeted)
        return;
    m_targeted = on;
    update();
}

void FavoriteChip::dragEnterEvent(QDragEnterEvent *event)
{
    // An ignored enter keeps the drop from this chip, so the highlight is set only for payloads
    // the chip may take.
    if (!m_s.console || !operatordrag::extensionTargetAccepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void FavoriteChip::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QAbstractButton::dragLeaveEvent(event);
}

void FavoriteChip::dropEvent(QDropEvent *event)
{
    // A drop is not followed by a drag leave, so the highlight has to be cleared here too.
    setTargeted(false);
    // The payload is judged again by what the drop achieves: acceptOperatorDrop() returning false
    // leaves the event ignored.
    if (m_s.console && acceptOperatorDrop(*event->mimeData(), m_ext.number, *m_s.console))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FavoriteChip::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FavoriteChip::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

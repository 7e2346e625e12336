/*
 * Turns the state of one extension into a painted tile, and mouse and drag events on it into
 * console actions. The WallTileInputs methods derive the colour, words and symbols from the stored
 * values; setInputs() replaces those values and paintEvent() reads them, together with the pulse
 * opacity and the drag-target flag. The pulse depends on both ringing and visibility, so
 * setInputs() and the show and hide events each call syncPulse().
 */
#include "operator/views/wallboard/WallTileView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorDisplay.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/cards/ExtensionContextMenu.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHash>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The two faces of a tile at one scale; made once per scale, since a wall
// of tiles paints them hundreds of times.
struct TileFonts {
    QFont number;
    QFont line;
    qreal numberHeight;
    qreal lineHeight;
};

// Looks the fonts up by the scale in thousandths, so 1.25 is stored under 1250 and scales that
// round to the same thousandth share an entry. Use the returned reference before asking for
// another scale: an insert can move the entries of the hash.
const TileFonts &tileFonts(qreal scale)
{
    static QHash<qint64, TileFonts> cache;
    const qint64 key = qRound64(scale * 1000);
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        TileFonts f;
        f.number = ui::withTabularDigits(ui::systemFont(ui::FontSize::f16 * scale, QFont::Bold));
        f.line = ui::systemFont(ui::FontSize::f11 * scale, QFont::Medium);
        f.numberHeight = QFontMetricsF(f.number).height();
        f.lineHeight = QFontMetricsF(f.line).height();
        found = cache.insert(key, f);
    }
    return *found;
}

} // namespace

bool WallTileInputs::showsAsService() const
{
    // Ringing is asked for on its own, besides the effective presence. Once the line rings or has
    // a call, its colour, symbol and words follow the call like any other extension's.
    const PresenceState p = ext.effectivePresence();
    return isService && p != PresenceState::talking && p != PresenceState::held && !ext.isRinging();
}

bool WallTileInputs::dimmed() const
{
    // This reads the plain presence, not the effective one, so do-not-disturb has to be ruled out
    // separately.
    return ext.presence == PresenceState::offline && !ext.dnd && !showsAsService();
}

const QColor &WallTileInputs::accentColor() const
{
    // Comes before the switch so that a free service line stays purple whatever its presence, even
    // available or offline.
    if (showsAsService())
        return ui::Hue::purple();
    switch (ext.effectivePresence()) {
    case PresenceState::available:
        return ui::Color::success();
    case PresenceState::ringing:
    case PresenceState::talking:
    case PresenceState::held:
        return ui::Color::alert();
    case PresenceState::dnd:
        return ui::Hue::purple();
    // Offline leaves the switch for the shared return below. With no default label, the compiler
    // can warn here when a presence state is added.
    case PresenceState::offline:
        break;
    }
    return ui::Color::textTertiary();
}

QString WallTileInputs::stateWord() const
{
    switch (ext.effectivePresence()) {
    case PresenceState::available:
        return QStringLiteral("Disponible");
    case PresenceState::ringing:
        return QStringLiteral("Sonando");
    case PresenceState::talking:
        return QStringLiteral("En llamada");
    case PresenceState::held:
        return QStringLiteral("En espera");
    case PresenceState::dnd:
        return QStringLiteral("No molestar");
    case PresenceState::offline:
        break;
    }
    return QStringLiteral("Desconectado");
}

QString WallTileInputs::stateSymbol() const
{
    // Ringing is tested first, so the bell shows whatever the effective presence says.
    if (ext.isRinging())
        return QStringLiteral("bell.fill");
    if (showsAsService())
        return QStringLiteral("cpu");
    switch (ext.effectivePresence()) {
    case PresenceState::available:
        return QStringLiteral("checkmark.circle.fill");
    case PresenceState::ringing:
        return QStringLiteral("bell.fill");
    case PresenceState::talking:
        return QStringLiteral("phone.fill");
    case PresenceState::held:
        return QStringLiteral("pause.circle.fill");
    case PresenceState::dnd:
        return QStringLiteral("minus.circle.fill");
    case PresenceState::offline:
        break;
    }
    return QStringLiteral("moon.zzz.fill");
}

QString WallTileInputs::secondLine() const
{
    if (looksLikeName(ext.name))
        return ext.name;
    // Without a usable name, a free service line reads "Servicio"; while its effective presence is
    // talking it reads "En llamada".
    return showsAsService() ? QStringLiteral("Servicio") : stateWord();
}

QString WallTileInputs::callSymbol() const
{
    // A ringing extension gets no call symbol, because stateSymbol() already shows the bell at the
    // other end of the row.
    const std::optional<LiveCall> call = ext.primaryCall();
    if (!call || ext.isRinging())
        return {};
    return call->state == LiveCallState::held ? QStringLiteral("pause.fill") : QStringLiteral("phone.fill");
}

QString WallTileInputs::toolTip() const
{
    return ext.displayLabel() + QStringLiteral(" · ") + stateWord();
}

std::optional<DraggableCall> WallTileInputs::dragPayload() const
{
    const std::optional<LiveCall> call = ext.primaryCall();
    if (!call)
        return std::nullopt;
    DraggableCall payload;
    payload.callId = call->id;
    payload.fromNumber = ext.number;
    payload.fromName = ext.displayName();
    // The peer's number stands in when the call carries no peer name.
    payload.peerName = call->peerName.value_or(call->peerNumber);
    return payload;
}

WallTileView::WallTileView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
{
    setAcceptDrops(true);
    // The rounded corners leave part of the widget unpainted, so Qt must go on drawing what lies
    // behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

int WallTileView::minimumHeightFor(double scale)
{
    // Rounds up so the height is never short of the scaled value: scale 1.25 gives 55, and 1.1
    // gives 49 for 48.4.
    return int(std::ceil(44 * scale));
}

qreal WallTileView::widthFor(const WallTileInputs &inputs)
{
    // The line runs between the box's 1.5-point edge and its 7.5-point inset,
    // on each side.
    return std::ceil(QFontMetricsF(tileFonts(inputs.scale).line).horizontalAdvance(inputs.secondLine())) + 2 * 9 + 1;
}

bool WallTileView::setInputs(const WallTileInputs &inputs)
{
    if (inputs == m_in)
        return false;
    // Has to be worked out before m_in is overwritten. The tooltip and accessible name depend on
    // the extension alone, so a change of only scale or selection leaves them as they are.
    const bool labelChanged = inputs.ext != m_in.ext;
    m_in = inputs;
    if (labelChanged) {
        setToolTip(ui::plainToolTip(m_in.toolTip()));
        setAccessibleName(accessibilityLabel(m_in.ext));
    }
    // Must follow the assignment to m_in, since it reads the ringing state from there.
    syncPulse();
    update();
    return true;
}

bool WallTileView::pulsing() const
{
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

// Creates the animation when the tile rings and is visible, and deletes it otherwise. Repeated
// calls with nothing changed do nothing, so an update during ringing does not restart the pulse.
void WallTileView::syncPulse()
{
    const bool want = m_in.ext.isRinging() && isVisible();
    if (want && !m_pulse) {
        // White over the tile, 0 to 0.4 and back every second.
        m_pulse = new QVariantAnimation(this);
        m_pulse->setStartValue(0.0);
        m_pulse->setEndValue(1.0);
        m_pulse->setDuration(1000);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            // One cosine wave per loop: progress 0 gives 0, 0.25 gives 0.2, 0.5 gives the peak 0.4
            // and 1 gives 0 again, so the loop restarts without a jump.
            m_pulseOpacity = 0.4 * (1 - std::cos(2 * M_PI * v.toDouble())) / 2;
            // Scrolled out of sight: nothing to draw.
            if (!visibleRegion().isEmpty())
                update();
        });
        m_pulse->start();
    } else if (!want && m_pulse) {
        delete m_pulse;
        m_pulse = nullptr;
        // Without this reset the last tint would stay on the tile, as paintEvent() draws the
        // overlay for any opacity above 0.
        m_pulseOpacity = 0;
    }
}

void WallTileView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncPulse();
}

void WallTileView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncPulse();
}

// Paints from back to front: block, symbols and text, pulse, outline. The pulse therefore whitens
// the text too, while the outline stays clear on top.
void WallTileView::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = m_in.scale;
    // The inset is half the 3-wide outline pen, whose stroke is centred on this edge; with less,
    // the outline would be cut off at the widget's border.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const bool dim = m_in.dimmed();
    QColor accent = m_in.accentColor();
    if (dim)
        accent.setAlphaF(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(box, cornerRadius, cornerRadius);

    const qreal dpr = devicePixelRatioF();
    // The margins count from the widget's edge, so the 1.5 already in the box is taken off: 9 at
    // the sides and 7 times the scale above and below. The side margin does not scale, and
    // widthFor() relies on that. A tile 100 wide has 82 left for text.
    const QRectF content = box.adjusted(9 - 1.5, 7 * s - 1.5, -(9 - 1.5), -(7 * s - 1.5));
    // Top row: state symbol, short number, the call's symbol at the trailing edge.
    const TileFonts &fonts = tileFonts(s);
    const QFontMetricsF nm(fonts.number);
    const qreal rowH = fonts.numberHeight;
    // Small scales stop at 8: a scale of 0.5 would otherwise give 5.
    const int symbolSize = std::max(8, int(std::round(10 * s)));
    qreal x = content.left();
    const qreal rowTop = content.top();
    const QPixmap state = ui::icon(m_in.stateSymbol(), ui::withOpacity(Qt::white, dim ? 0.6 : 0.95), symbolSize, dpr);
    // With no pixmap, x stays put and the number starts at the left edge.
    if (!state.isNull()) {
        p.drawPixmap(QPointF(x, rowTop + (rowH - symbolSize) / 2), state);
        x += symbolSize + 4;
    }
    // The number gets what is left between x and this edge, so a call symbol shortens the number
    // instead of overlapping it.
    qreal trailing = content.right();
    const QString callSymbol = m_in.callSymbol();
    if (!callSymbol.isEmpty()) {
        const int callSize = std::max(8, int(std::round(10.5 * s)));
        const QPixmap call = ui::icon(callSymbol, ui::withOpacity(Qt::white, 0.9), callSize, dpr);
        trailing -= callSize;
        p.drawPixmap(QPointF(trailing, rowTop + (rowH - callSize) / 2), call);
        trailing -= 4;
    }
    p.setFont(fonts.number);
    p.setPen(Qt::white);
    // On a very narrow tile the trailing edge can fall left of x; the width then stops at 0
    // instead of going negative.
    const QRectF numberRect(x, rowTop, std::max<qreal>(0, trailing - x), rowH);
    p.drawText(numberRect, Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(m_in.ext.shortNumber(), Qt::ElideRight, numberRect.width()));

    // Second line across the full width.
    const QFontMetricsF lm(fonts.line);
    p.setFont(fonts.line);
    p.setPen(ui::withOpacity(Qt::white, 0.88));
    const QRectF lineRect(content.left(), rowTop + rowH + 3, content.width(), fonts.lineHeight);
    p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
               lm.elidedText(m_in.secondLine(), Qt::ElideRight, lineRect.width()));

    if (m_pulseOpacity > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(Qt::white, m_pulseOpacity));
        p.drawRoundedRect(box, cornerRadius, cornerRadius);
    }
    // Outline: a drag over it, else the selection.
    if (m_targeted || m_in.isSelected) {
        p.setPen(QPen(m_targeted ? ui::Color::accent() : ui::Color::brand(), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, cornerRadius, cornerRadius);
    }
}

void WallTileView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void WallTileView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    // Smaller movements leave the press pending, so a slightly shaky click still counts as one.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so one press starts at most one drag and its release is not
    // taken as a click. This also holds when there is no call to drag.
    m_pressed = false;
    if (const std::optional<DraggableCall> payload = m_in.dragPayload())
        operatordrag::exec(this, payload->toMimeData(), m_pressPos);
}

void WallTileView::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before m_pressed is cleared. Letting go outside the tile cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_s.console) {
        m_s.console->revealExtension(m_in.ext.number);
    }
    QWidget::mouseReleaseEvent(event);
}

void WallTileView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    ExtensionContextMenu::populate(menu, m_in.ext, {m_s.console, m_s.store, m_s.service});
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void WallTileView::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

void WallTileView::dragEnterEvent(QDragEnterEvent *event)
{
    // A refused drag is never marked as targeted, so the outline appears only for data the tile
    // takes.
    if (event->mimeData() && operatordrag::extensionTargetAccepts(*event->mimeData())) {
        event->acceptProposedAction();
        setTargeted(true);
    } else {
        event->ignore();
    }
}

void WallTileView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void WallTileView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the outline has to be cleared here as well.
    setTargeted(false);
    if (!m_s.console || !event->mimeData()) {
        event->ignore();
        return;
    }
    // The result decides what the drag's source is told: the proposed action is accepted only when
    // the drop was taken.
    if (acceptOperatorDrop(*event->mimeData(), m_in.ext.number, *m_s.console))
        event->acceptProposedAction();
    else
        event->ignore();
}

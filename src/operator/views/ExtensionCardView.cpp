/*
 * Shows one extension as a self-painted card and turns mouse, drag and accessibility input into
 * actions on it. setInputs() takes new data, recomputes the geometry in m_g and the live state,
 * and asks for a repaint; painting and hit testing both read m_g, so it has to be refreshed
 * whenever inputs, hover or size change. Two drivers keep a visible card alive: the ticker for the
 * call clock and the ring level, the pulse for the ringing animation. A left press records a point
 * and a part, and then either a release activates that part or a long enough move starts a drag of
 * the call.
 */
#include "operator/views/ExtensionCardView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/ExtensionCardLook.h"
#include "operator/views/ExtensionContextMenu.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/ThresholdTimeline.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsDropShadowEffect>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QToolTip>

using extcard::Part;

// Adds nothing to extcard::Geometry. Being defined here, it lets the card own its geometry through
// m_g, which is why the destructor is also defined in this file, where the type is complete.
struct ExtensionCardView::Geometry : extcard::Geometry {};

namespace {

// Serves both as the name offered to assistive tools and as the key doAction() compares with.
const QString kCallAction = QStringLiteral("Llamar");

// The card reads as one button whose named action calls the extension.
class CardAccessible final : public QAccessibleWidget {
public:
    explicit CardAccessible(ExtensionCardView *card) : QAccessibleWidget(card, QAccessible::Button) {}

    ExtensionCardView *card() const { return static_cast<ExtensionCardView *>(object()); }

    // Replaces the base class's list, so these two are the actions on offer; doAction() handles
    // the same two and ignores other names.
    QStringList actionNames() const override { return QStringList{pressAction(), kCallAction}; }

    void doAction(const QString &name) override
    {
        if (name == kCallAction)
            card()->callExtension();
        else if (name == pressAction())
            card()->select();
    }
};

// Qt asks the installed factories by class name; a null result lets it go on to other interfaces.
// The string must match the class's name exactly, and the cast relies on that match.
QAccessibleInterface *cardAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ExtensionCardView") && object && object->isWidgetType())
        return new CardAccessible(static_cast<ExtensionCardView *>(object));
    return nullptr;
}

} // namespace

ExtensionCardView::Services ExtensionCardView::Services::production()
{
    Services s;
    s.console = &OperatorConsole::shared();
    s.store = &OperatorLayoutStore::shared();
    s.service = &OperatorService::shared();
    return s;
}

ExtensionCardView::ExtensionCardView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_g(std::make_unique<Geometry>())
{
    // Moves must arrive with no button held, since mouseMoveEvent() sets the cursor for the part
    // under the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Hover is handled in enterEvent() and leaveEvent(); with this attribute on, Qt would add
    // repaints of its own.
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The static makes the factory register once per process, with the first card, however many
    // cards follow.
    static const bool accessible = [] {
        QAccessible::installFactory(cardAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    relayout();
}

// Shared by the call button and the accessible action; without a console it does nothing.
void ExtensionCardView::callExtension()
{
    if (m_s.console)
        m_s.console->dial(m_in.ext.number);
}

void ExtensionCardView::select()
{
    if (m_s.console)
        ExtensionContextMenu::showDetail(*m_s.console, m_in.ext.number);
}

// Leaves both drivers, so that no tick or pulse reaches a destroyed card.
ExtensionCardView::~ExtensionCardView()
{
    ticker().unsubscribe(this);
    pulse().unsubscribe(this);
}

LiveTicker &ExtensionCardView::ticker() const
{
    return m_s.ticker ? *m_s.ticker : LiveTicker::shared();
}

PulseDriver &ExtensionCardView::pulse() const
{
    return m_s.pulse ? *m_s.pulse : PulseDriver::shared();
}

// Reads the ticker's own clock, so that painting, ring levels and ticks agree on the time, also
// with a ticker passed in through the services.
QDateTime ExtensionCardView::now() const
{
    return ticker().clock().now();
}

// Equal inputs return early, with no layout or repaint. Otherwise m_in is replaced first, because
// each step after it reads the new inputs.
bool ExtensionCardView::setInputs(const ExtensionCardInputs &inputs)
{
    if (inputs == m_in)
        return false;
    const bool wasOwn = m_in.isOwn;
    m_in = inputs;
    // The own extension takes no drops, so a highlight left from before the change is cleared.
    if (m_in.isOwn && !wasOwn)
        setDropTargeted(false);
    setToolTip(extcard::toolTip(m_in));
    setAccessibleName(extcard::accessibleName(m_in));
    relayout();
    refreshLiveness();
    updateGeometry();
    update();
    return true;
}

// Static, so a height can be asked for without creating a card.
int ExtensionCardView::preferredHeight(const ExtensionCardInputs &inputs, int width)
{
    return extcard::height(inputs, width);
}

// Empty without a call and while the line rings, although refreshLiveness() fills m_clockText for
// a ringing call too.
QString ExtensionCardView::clockText() const
{
    const std::optional<LiveCall> call = m_in.ext.primaryCall();
    if (!call || m_in.ext.isRinging())
        return {};
    return m_clockText;
}

bool ExtensionCardView::isTicking() const
{
    return ticker().isSubscribed(this);
}

bool ExtensionCardView::isPulsing() const
{
    return pulse().isSubscribed(this);
}

// The layout depends on the inputs, the hover state and the size. The cast assigns the base part
// of m_g in place, so the object itself stays the same.
void ExtensionCardView::relayout()
{
    static_cast<extcard::Geometry &>(*m_g) = extcard::layout(m_in, m_hovering, QSizeF(size()));
}

int ExtensionCardView::computeRingLevel(const QDateTime &now) const
{
    // Read anew at each call, so changed alert limits take effect at the next tick; without a
    // store the defaults apply.
    const OperatorAlertSettings alerts = m_s.store ? m_s.store->layout().alerts : OperatorAlertSettings{};
    return extcard::ringLevel(m_in, alerts, now);
}

// A clock runs for a call that is not ringing; a ringing call needs the
// ticks only until its last ring threshold has passed.
bool ExtensionCardView::needsTicks(const QDateTime &now) const
{
    const std::optional<LiveCall> call = m_in.ext.primaryCall();
    if (!call)
        return false;
    if (!m_in.ext.isRinging())
        return true;
    // The line can ring while its primary call is in another state. clockText() is empty then, and
    // no ticks are asked for.
    if (call->state != LiveCallState::ringing)
        return false;
    const OperatorAlertSettings alerts = m_s.store ? m_s.store->layout().alerts : OperatorAlertSettings{};
    // With limits of 10 and 20 seconds, a call ringing for 12 still has the second ahead and keeps
    // its ticks; past 20 none is left and the card stops ticking.
    return ThresholdTimeline::nextRefresh(call->startedAt, {alerts.ringWarnSeconds, alerts.ringCriticalSeconds}, now)
        .has_value();
}

// Brings ring level, clock text, both subscriptions, the pulse and the shadow into line with the
// inputs and visibility. It may run at any time, since each part is set from the current state
// rather than toggled.
void ExtensionCardView::refreshLiveness()
{
    const QDateTime t = now();
    m_ringLevel = computeRingLevel(t);
    if (const auto call = m_in.ext.primaryCall())
        m_clockText = LiveClock::text(call->startedAt, t);
    else
        m_clockText.clear();
    // A hidden card holds no subscription. Its text and level may grow old meanwhile; showEvent()
    // comes back here to renew them.
    const bool shown = isVisible() && window() && window()->isVisible();
    if (shown && needsTicks(t))
        ticker().subscribe(this);
    else
        ticker().unsubscribe(this);

    const bool ringing = m_in.ext.isRinging();
    if (ringing) {
        // The start is noted only when no pulse runs, so new inputs in the middle of a ring carry
        // on the animation instead of jumping back to its beginning.
        if (!m_pulse.isAnimating())
            m_pulseStartMs = pulse().elapsedMs();
        m_pulse.apply(Qt::white, extcard::cornerRadius(m_in), 0.38f, 0.5);
    } else {
        m_pulse.stop();
    }
    if (shown && ringing)
        pulse().subscribe(this);
    else
        pulse().unsubscribe(this);
    applyShadow();
}

// Runs on each tick and repaints as little as it can: the whole card when the ring level changes,
// just the clock's rectangle when its text changes, nothing otherwise.
void ExtensionCardView::liveTick(const QDateTime &now)
{
    const int level = computeRingLevel(now);
    if (level != m_ringLevel) {
        m_ringLevel = level;
        update();
    }
    if (const auto call = m_in.ext.primaryCall(); call && !m_in.ext.isRinging()) {
        const QString text = LiveClock::text(call->startedAt, now);
        if (text != m_clockText) {
            m_clockText = text;
            // A card scrolled out of view repaints nothing; it draws the
            // current time when it comes back.
            const QRect clock = m_g->clock.toAlignedRect();
            if (!visibleRegion().intersected(clock).isEmpty())
                update(clock);
        }
    }
    // Comes last, so the tick that passes the final ring threshold still updates the level before
    // the card leaves the ticker.
    if (!needsTicks(now))
        ticker().unsubscribe(this);
}

// Ringing decides the colour, hovering the size. A ringing card under the pointer gets its
// presence colour at half opacity with radius 18 and offset 4; ringing alone gives radius 12 and
// no offset; hovering alone gives faint black.
void ExtensionCardView::applyShadow()
{
    const bool ringing = m_in.ext.isRinging();
    if (!m_hovering && !ringing) {
        // An effect makes Qt draw the widget through an off-screen image, so a card at rest
        // carries none. The widget owns the effect, and setting null deletes it.
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    QColor color = ringing ? extcard::presence(m_in).color : QColor(Qt::black);
    color.setAlphaF(ringing ? 0.5f : 0.14f);
    effect->setColor(color);
    effect->setBlurRadius(m_hovering ? 18 : 12); // Qt's radius is about twice the spread of a 9 / 6 blur
    effect->setOffset(0, m_hovering ? 4 : 0);
}

void ExtensionCardView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect clock = m_g->clock.toAlignedRect();
    // True when the area to repaint lies wholly inside the clock, as after update(clock) in
    // liveTick(). Larger areas and drop-targeted cards take the full path below.
    if (!clock.isEmpty() && clock.contains(event->rect()) && !m_dropTargeted) {
        // A clock tick: only the running time changes.
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(event->rect());
        // The background has to be rebuilt under the text: the presence colour, then white at 0.2
        // on top. A channel of 100 becomes 100 × 0.8 + 255 × 0.2 = 131. These colours must match
        // what the full paint puts there, or the clock would stand out as a patch.
        QColor fill = extcard::presence(m_in).color;
        if (m_in.ext.presence == PresenceState::offline && !m_in.ext.dnd && !extcard::showsAsService(m_in))
            fill.setAlphaF(0.42f);
        p.fillRect(clock, fill);
        QColor pill(Qt::white);
        pill.setAlphaF(0.2f);
        p.fillRect(clock, pill);
        extcard::paintClock(p, m_in, *m_g, now());
        return;
    }
    extcard::PaintState state;
    state.hovering = m_hovering;
    state.dropTargeted = m_dropTargeted;
    state.now = now();
    state.ringLevel = m_ringLevel;
    if (m_pulse.isAnimating()) {
        state.pulse = &m_pulse;
        // The driver's time is shared by the cards, so each subtracts its own start: a driver at
        // 5400 ms and a ring begun at 5000 ms give 400 ms into the pulse.
        state.pulseMs = pulse().elapsedMs() - m_pulseStartMs;
    }
    extcard::paint(p, m_in, *m_g, state);
}

void ExtensionCardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ExtensionCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshLiveness();
}

void ExtensionCardView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Unsubscribes directly; showEvent() subscribes again if the card still needs it.
    ticker().unsubscribe(this);
    pulse().unsubscribe(this);
}

void ExtensionCardView::setHovering(bool hovering)
{
    // Set before the early return and not cleared on leaving: once the pointer has been on the
    // card, the "more" button stays active.
    if (hovering)
        m_moreArmed = true;
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    // The layout takes the hover state as an input, so parts may move or appear; m_g must be
    // current before the next hit test.
    relayout();
    applyShadow();
    update();
}

void ExtensionCardView::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    update();
}

void ExtensionCardView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void ExtensionCardView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
    // No more moves arrive once the pointer is outside, so a hand cursor set over a button is
    // undone here.
    unsetCursor();
}

// Whole-pixel rectangles, rounded outward so that they cover the part completely.
QRect ExtensionCardView::controlRect(Control control) const
{
    const extcard::Geometry &g = *m_g;
    switch (control) {
    case Control::call: return g.callButton.toAlignedRect();
    case Control::pickup: return g.pickupButton.toAlignedRect();
    case Control::star: return g.star.toAlignedRect();
    case Control::more: return g.more.toAlignedRect();
    case Control::keyBadge: return g.keyBadge.toAlignedRect();
    case Control::ownBadge: return g.ownBadge.toAlignedRect();
    case Control::noteIcon: return g.noteIcon.toAlignedRect();
    case Control::dndIcon: return g.dndIcon.toAlignedRect();
    case Control::noteRow: return g.noteRow.toAlignedRect();
    case Control::clock: return g.clock.toAlignedRect();
    case Control::pill: return g.pill.toAlignedRect();
    }
    return {};
}

QString ExtensionCardView::toolTipAt(QPoint pos) const
{
    const QString name = m_in.ext.displayName();
    switch (extcard::partAt(*m_g, pos)) {
    case Part::call: return QStringLiteral("Llamar a ") + name;
    case Part::pickup: return QStringLiteral("Capturar: la llamada sonará en tu teléfono");
    case Part::star:
        return m_in.isFavorite ? QStringLiteral("Quitar de favoritos")
                               : QStringLiteral("Marcar favorito (aparece arriba, teclas 1–9)");
    // Until armed, "more" behaves as plain card surface, here as in activate() and in the choice
    // of cursor.
    case Part::more: return m_moreArmed ? QStringLiteral("Más acciones de ") + name : toolTip();
    case Part::keyBadge:
        return QStringLiteral("Tecla ") + QString::number(m_in.favoriteKey.value_or(0))
               + QStringLiteral(": llamar (o pasar tu llamada en curso)");
    case Part::ownBadge: return QStringLiteral("Tu extensión");
    case Part::noteIcon: return QStringLiteral("Nota local: ") + m_in.note.value_or(QString());
    case Part::dndIcon: return QStringLiteral("No molestar activo");
    case Part::noteRow: return QStringLiteral("Nota local (solo en este equipo): ") + m_in.note.value_or(QString());
    case Part::none: break;
    }
    return toolTip();
}

bool ExtensionCardView::event(QEvent *event)
{
    // Each part has its own text, whereas Qt's default handling would show the single tooltip of
    // the widget. An empty text hides the tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this);
        return true;
    }
    return QWidget::event(event);
}

void ExtensionCardView::fillMenu(QMenu &menu) const
{
    ExtensionContextMenu::Services s;
    s.console = m_s.console;
    s.store = m_s.store;
    s.service = m_s.service;
    ExtensionContextMenu::populate(menu, m_in.ext, s);
}

QMenu *ExtensionCardView::openMenu() const
{
    return m_menu.data();
}

void ExtensionCardView::popupMenu(QPoint globalPos)
{
    // At most one menu per card is open: the earlier one is closed first and, through
    // WA_DeleteOnClose, deletes itself.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    m_menu = menu;
    // popup() returns at once, so menuOpened is emitted while the menu is on screen.
    menu->popup(globalPos);
    Q_EMIT menuOpened(menu);
}

void ExtensionCardView::contextMenuEvent(QContextMenuEvent *event)
{
    popupMenu(event->globalPos());
    event->accept();
}

void ExtensionCardView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing is activated yet. A set m_pressPos also means that a left press is in progress; a
    // drag or a release clears it.
    m_pressPos = event->position().toPoint();
    m_pressedPart = int(extcard::partAt(*m_g, event->position()));
    event->accept();
}

void ExtensionCardView::mouseMoveEvent(QMouseEvent *event)
{
    const Part over = extcard::partAt(*m_g, event->position());
    const bool button = over == Part::call || over == Part::pickup || over == Part::star
                        || (over == Part::more && m_moreArmed);
    if (button)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 5
    // down makes 11 and begins a drag.
    if (m_pressPos && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const QPoint from = *m_pressPos;
        // Cleared before the drag starts, so that the release that ends it does not count as a
        // click. This holds for a card without a call too: a long move cancels the click.
        m_pressPos.reset();
        startDrag(from);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ExtensionCardView::startDrag(QPoint pos)
{
    // The call is the thing dragged, so without one there is nothing to start. A caller without a
    // name is shown by number.
    const std::optional<LiveCall> call = m_in.ext.primaryCall();
    if (!call)
        return;
    DraggableCall payload;
    payload.callId = call->id;
    payload.fromNumber = m_in.ext.number;
    payload.fromName = m_in.ext.displayName();
    payload.peerName = call->peerName.value_or(call->peerNumber);
    operatordrag::exec(this, payload.toMimeData(), pos);
}

void ExtensionCardView::mouseReleaseEvent(QMouseEvent *event)
{
    // Without a recorded press the release belongs to a drag or to a press that was not taken
    // here.
    if (event->button() != Qt::LeftButton || !m_pressPos) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressPos.reset();
    const QPointF at = event->position();
    if (!rect().contains(at.toPoint()))
        return;
    const Part part = extcard::partAt(*m_g, at);
    // A button acts only if press and release hit the same part. Pressing the star and releasing
    // on it toggles the favourite; releasing on the pickup button instead counts as a click on the
    // card and opens the detail.
    activate(part == Part(m_pressedPart) ? int(part) : int(Part::none));
    event->accept();
}

// Takes an int because the press is stored as one. Parts without an action of their own, such as
// badges and note icons, end in select().
void ExtensionCardView::activate(int which)
{
    const Part part = Part(which);
    // A copy, so the number stays the same even if the action leads to new inputs for this card.
    const QString number = m_in.ext.number;
    switch (part) {
    case Part::call: callExtension(); return;
    case Part::pickup:
        if (m_s.console)
            m_s.console->pickup(number);
        return;
    case Part::star:
        if (m_s.store)
            m_s.store->toggleFavorite(number);
        return;
    case Part::more:
        // An inert image until the pointer has reached the card once.
        if (m_moreArmed) {
            // Opens the menu 2 pixels below the button's lower left corner.
            popupMenu(mapToGlobal(m_g->more.bottomLeft().toPoint() + QPoint(0, 2)));
            return;
        }
        break;
    default: break;
    }
    select();
}

void ExtensionCardView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_in.isOwn || !event->mimeData() || !operatordrag::extensionTargetAccepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void ExtensionCardView::dragMoveEvent(QDragMoveEvent *event)
{
    // The highlight carries the answer given on entering, so the payload is not examined again for
    // each move. If the card becomes the own extension during the drag, setInputs() clears the
    // highlight and further moves are refused.
    if (m_dropTargeted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ExtensionCardView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setDropTargeted(false);
}

void ExtensionCardView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be removed here. The
    // own-extension test is repeated because inputs can change between entering and dropping.
    setDropTargeted(false);
    if (m_in.isOwn || !m_s.console || !event->mimeData()) {
        event->ignore();
        return;
    }
    // The action is accepted only if the drop was taken, which tells the drag's source how it
    // ended.
    if (acceptOperatorDrop(*event->mimeData(), m_in.ext.number, *m_s.console))
        event->acceptProposedAction();
    else
        event->ignore();
}

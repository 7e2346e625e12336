/*
 * Shows one tray call as a card and turns clicks and drags on it into calls on the console. Inputs
 * arrive through the constructor or setInputs(); rebuild() writes the texts, icons and buttons
 * from them and ends in tick(), which shows the running time and sets up the next update. That
 * update comes from the shared ticker or from the card's own timer, and both end in showTime(),
 * where the stored ring level changes. Painting reads that stored level and never works it out
 * again. Rejecting goes through a separate button that hands a press on only once it is confirmed.
 */
#include "operator/views/tray/IncomingCallCard.h"

#include "operator/OperatorConsole.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "ui/ConfirmArming.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

void setIcon(SymbolView *view, const QString &symbol, const QColor &color)
{
    view->setSymbol(symbol);
    view->setColor(color);
}

} // namespace

// Each callback holds the console by reference, so the console must outlive every copy of the
// returned struct, including the one each card keeps.
IncomingCallActions IncomingCallActions::of(OperatorConsole &console)
{
    IncomingCallActions a;
    a.pickup = [&console](const QString &number) { console.pickup(number); };
    a.transfer = [&console](const PaletteTransferSource &source) {
        // The shortcuts are switched off before the palette is asked to open, so that both are not
        // called for at once.
        console.navigation().setShowShortcuts(false);
        console.openTransferPalette(source);
    };
    a.park = [&console](const QString &id, const QString &label) { console.park(id, label); };
    a.reject = [&console](const QString &id, const QString &label) { console.reject(id, label); };
    a.contactName = [&console](const QString &number) { return console.contactName(number); };
    return a;
}

// ---- TrayRejectButton ----

TrayRejectButton::TrayRejectButton(QString callId, QString peer, std::function<void()> reject, Clock &clock,
                                   QWidget *parent)
    : QWidget(parent)
    , m_callId(std::move(callId))
    , m_peer(std::move(peer))
    , m_reject(std::move(reject))
    , m_confirm(new ConfirmArming(clock, this))
    , m_button(new OperatorChipButton(QString(), OperatorChipButton::Look{}, this))
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins({});
    h->addWidget(m_button);
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QAbstractButton::clicked, this, &TrayRejectButton::press);
    // The look follows the arming state rather than the click, so it also changes back when the
    // state moves without a press.
    connect(m_confirm, &ConfirmArming::stateChanged, this, &TrayRejectButton::refresh);
    refresh();
}

bool TrayRejectButton::isArmed() const
{
    return m_confirm->isArmed(m_callId);
}

// The arming step runs before the callback is looked at, so a button without a callback still arms
// and disarms; the callback runs only when press() reports a confirmed click.
void TrayRejectButton::press()
{
    if (m_confirm->press(m_callId) && m_reject)
        m_reject();
}

// Builds the whole look afresh from the armed state. Unarmed, the button is a bare icon, so the
// tooltip and the accessible name are what tell its purpose and whose call it is.
void TrayRejectButton::refresh()
{
    const bool armed = isArmed();
    OperatorChipButton::Look look;
    look.symbol = QStringLiteral("phone.down.fill");
    look.font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    look.foreground = armed ? Qt::white : ui::Color::alert();
    look.fill = armed ? ui::Color::alert() : ui::withOpacity(ui::Color::alert(), 0.12);
    look.padding = armed ? ui::margins(ui::Space::s8, ui::Space::s6) : ui::margins(ui::Space::s7);
    look.symbolSize = ui::Size::icon12;
    look.spacing = ui::Space::s4;
    look.centred = true;
    m_button->setLook(look);
    m_button->setText(armed ? QStringLiteral("Confirmar") : QString());
    m_button->setMinimumSize(26, 26);
    m_button->setToolTip(armed ? QStringLiteral("Pulsa otra vez para rechazar la llamada")
                               : QStringLiteral("Rechazar la llamada (pide confirmación)"));
    m_button->setAccessibleName((armed ? QStringLiteral("Confirmar: rechazar la llamada de ")
                                       : QStringLiteral("Rechazar la llamada de ")) +
                                m_peer);
    // The word "Confirmar" comes and goes with the state, so the layout has to ask for the
    // button's size again.
    m_button->updateGeometry();
}

// ---- IncomingCallCard ----

IncomingCallCard::IncomingCallCard(TrayItem item, bool isOldest, OperatorAlertSettings alerts,
                                   IncomingCallActions actions, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_isOldest(isOldest)
    , m_alerts(alerts)
    , m_actions(std::move(actions))
    , m_clock(clock)
    , m_icon(new SymbolView(QStringLiteral("phone.fill"), ui::Color::success(), ui::Size::icon12, this))
    , m_title(opview::makeElidedLabel(QString(), ui::poppinsFont(QFont::DemiBold, ui::FontSize::f13),
                                      ui::Color::textPrimary(), this))
    , m_levelIcon(new SymbolView(levelSymbol(0), ui::Color::textSecondary(), ui::Size::icon11, this))
    , m_time(opview::makeClockLabel(ui::withTabularDigits(ui::systemFont(ui::FontSize::f12, QFont::Bold)),
                                    ui::Color::textSecondary(), this, ui::Color::surface()))
    , m_line(opview::makeElidedLabel(QString(), ui::poppinsFont(QFont::Medium, ui::FontSize::f11),
                                     ui::withOpacity(ui::Color::textPrimary(), 0.8), this))
    , m_subtitle(opview::makeElidedLabel(QString(), ui::poppinsFont(QFont::Normal, ui::FontSize::f10),
                                         ui::Color::textSecondary(), this))
    , m_pointerGuard(*this, clock, [this] { return m_item.call.id; })
{
    setObjectName(QStringLiteral("incomingCallCard"));
    // The same 104 is the floor in sizeHint() and the height the tray gives its row; change them
    // together.
    setMinimumHeight(104);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(ui::margins(ui::Space::s11, ui::Space::s9));
    v->setSpacing(ui::Space::s6);

    auto *first = new QHBoxLayout;
    first->setSpacing(ui::Space::s6);
    first->addWidget(m_icon);
    first->addWidget(m_title, 1);
    first->addSpacing(ui::Space::s4);
    first->addWidget(m_levelIcon);
    // The negative spacer pulls the time closer to its level icon than the row's own spacing would
    // leave it.
    first->addSpacing(-3);
    first->addWidget(m_time);
    v->addLayout(first);

    auto *second = new QVBoxLayout;
    second->setSpacing(ui::Space::s1);
    second->addWidget(m_line);
    second->addWidget(m_subtitle);
    v->addLayout(second);

    m_actionsRow = new QHBoxLayout;
    m_actionsRow->setSpacing(ui::Space::s6);
    OperatorChipButton::Look answer;
    answer.symbol = QStringLiteral("phone.arrow.down.left.fill");
    answer.font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    answer.foreground = Qt::white;
    answer.fill = ui::Color::success();
    answer.padding = ui::margins(ui::Space::s10, ui::Space::s5);
    answer.spacing = ui::Space::s4;
    m_answer = new OperatorChipButton(QStringLiteral("Atender"), answer, this);
    m_answer->setObjectName(QStringLiteral("answer"));
    OperatorChipButton::Look transfer;
    transfer.symbol = QStringLiteral("arrow.uturn.right");
    transfer.font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
    transfer.foreground = ui::Color::brand();
    transfer.fill = ui::withOpacity(ui::Color::brand(), 0.12);
    transfer.padding = ui::margins(ui::Space::s9, ui::Space::s5);
    transfer.spacing = ui::Space::s4;
    m_transfer = new OperatorChipButton(QStringLiteral("Transferir…"), transfer, this);
    m_transfer->setObjectName(QStringLiteral("transfer"));
    m_transfer->setToolTip(QStringLiteral("Elegir a quién pasar la llamada (paleta de transferencia)"));
    m_park = new CircleIconButton(QStringLiteral("parkingsign"), ui::Color::sky(), 26, false, this);
    m_park->setObjectName(QStringLiteral("park"));
    m_park->setToolTip(QStringLiteral("Aparcar la llamada"));
    m_park->setAccessibleName(QStringLiteral("Aparcar la llamada"));
    // The casts give the braced list one element type; without them the three different pointer
    // types would not compile here.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_answer), static_cast<QAbstractButton *>(m_transfer),
                               static_cast<QAbstractButton *>(m_park)})
        b->setCursor(Qt::PointingHandCursor);
    m_actionsRow->addWidget(m_answer);
    m_actionsRow->addWidget(m_transfer);
    m_actionsRow->addWidget(m_park);
    // The reject button is added later, behind this stretch, so it sits at the right edge, apart
    // from the other three.
    m_actionsRow->addStretch(1);
    v->addLayout(m_actionsRow);
    v->addStretch(1);

    // The three handlers read m_item when clicked, not when connected, so they act on the call the
    // card holds by then. Answering names the extension's number, while parking names the call's
    // id.
    connect(m_answer, &QAbstractButton::clicked, this, [this] {
        if (m_actions.pickup)
            m_actions.pickup(m_item.ext.number);
    });
    connect(m_transfer, &QAbstractButton::clicked, this, [this] {
        if (m_actions.transfer)
            m_actions.transfer(PaletteTransferSource::pbx(m_item.call, m_item.ext));
    });
    connect(m_park, &QAbstractButton::clicked, this, [this] {
        if (m_actions.park)
            m_actions.park(m_item.call.id, peerLabel());
    });
    // Comes last because it writes to all the widgets and may add the reject button to
    // m_actionsRow.
    rebuild();
}

void IncomingCallCard::setInputs(const TrayItem &item, bool isOldest, const OperatorAlertSettings &alerts)
{
    if (item == m_item && isOldest == m_isOldest && alerts == m_alerts)
        return;
    m_item = item;
    m_isOldest = isOldest;
    m_alerts = alerts;
    rebuild();
}

// A missing start, or one still ahead of now, counts as zero seconds. With a warning at 20 and
// critical at 40, 19 s gives 0, 20 s gives 1 and 40 s gives 2. Critical is tested first, so it
// wins when both thresholds are reached.
int IncomingCallCard::ringLevel(const TrayItem &item, const OperatorAlertSettings &alerts, const QDateTime &now)
{
    if (!item.isRinging())
        return 0;
    const qint64 elapsed = item.call.startedAt ? std::max<qint64>(0, item.call.startedAt->secsTo(now)) : 0;
    if (elapsed >= alerts.ringCriticalSeconds)
        return 2;
    if (elapsed >= alerts.ringWarnSeconds)
        return 1;
    return 0;
}

// The tray colours its longest wait with this and levelSymbol() too, so header and cards agree on
// what a level looks like.
QColor IncomingCallCard::levelColor(int level)
{
    return level >= 2 ? ui::Color::alert() : level == 1 ? ui::Color::warning() : ui::Color::success();
}

QString IncomingCallCard::levelSymbol(int level)
{
    return level >= 2   ? QStringLiteral("exclamationmark.triangle.fill")
           : level == 1 ? QStringLiteral("clock.badge.exclamationmark")
                        : QStringLiteral("clock");
}

// Leaves the contact lookup out, unlike title(), so the label given to park, reject and the drag
// can differ from the heading. A caller at 204 with no name on the call but known as the contact
// Lucía is titled "Lucía" and labelled "204".
QString IncomingCallCard::peerLabel() const
{
    return m_item.call.peerName.value_or(m_item.call.peerNumber);
}

namespace {

// The contact's name goes before the name on the call, and an empty contact name counts as none.
// An empty result means no name is known, which title() and subtitle() both rely on.
std::optional<QString> peerDisplayName(const TrayItem &item, const IncomingCallActions &actions)
{
    if (actions.contactName) {
        const std::optional<QString> contact = actions.contactName(item.call.peerNumber);
        if (contact && !contact->isEmpty())
            return contact;
    }
    return item.call.peerName;
}

} // namespace

QString IncomingCallCard::title() const
{
    return peerDisplayName(m_item, m_actions).value_or(m_item.call.peerNumber);
}

// The number appears here only when a name has taken its place in the title, so it is not shown
// twice. Lucía at 204 through the queue Ventas reads "204 · Vía Ventas"; a nameless direct call
// reads just "Directa".
QString IncomingCallCard::subtitle() const
{
    QStringList parts;
    if (peerDisplayName(m_item, m_actions))
        parts.append(m_item.call.peerNumber);
    parts.append(m_item.queueName ? QStringLiteral("Vía ") + *m_item.queueName : QStringLiteral("Directa"));
    return parts.join(QStringLiteral(" · "));
}

// There is no separate wording for a held call: whatever is not ringing is read out as "en curso".
QString IncomingCallCard::accessibleText() const
{
    return (m_item.isRinging() ? QStringLiteral("Llamada sonando") : QStringLiteral("Llamada en curso")) +
           QStringLiteral(" de ") + title() + QStringLiteral(", En ") + m_item.ext.displayName();
}

DraggableCall IncomingCallCard::dragPayload() const
{
    return DraggableCall{m_item.call.id, m_item.ext.number, m_item.ext.displayName(), peerLabel()};
}

// Rewrites all that depends on the call's state. Ringing is tested before held in each choice, so
// icon, line and tooltip tell the same state.
void IncomingCallCard::rebuild()
{
    const bool ringing = m_item.isRinging();
    const bool held = m_item.call.state == LiveCallState::held;
    setIcon(m_icon,
            ringing ? QStringLiteral("bell.fill") : held ? QStringLiteral("pause.circle.fill") : QStringLiteral("phone.fill"),
            ringing ? ui::Color::alert() : ui::Color::success());
    m_title->setText(title());
    m_line->setText((ringing ? QStringLiteral("Suena en") : held ? QStringLiteral("Retenida por") : QStringLiteral("Con")) +
                    QLatin1Char(' ') + m_item.ext.displayLabel());
    m_subtitle->setText(subtitle());
    m_time->setToolTip(ringing ? QStringLiteral("Tiempo sonando")
                               : held ? QStringLiteral("En espera") : QStringLiteral("Duración"));
    setAccessibleName(accessibleText());

    m_answer->setVisible(ringing);
    // The character U+2423 is the open box that stands for the Space key.
    m_answer->setText(m_isOldest ? QStringLiteral("Atender  \u2423") : QStringLiteral("Atender"));
    m_answer->setToolTip(m_isOldest ? QStringLiteral("Atender en tu extensión (Espacio)")
                                    : QStringLiteral("Atender en tu extensión"));
    m_answer->updateGeometry();

    const bool wantReject = ringing;
    // The object name, call id and peer joined by a bar, records what the button was made for. It
    // is replaced only when that changes, as from "17|Lucía" to "17|Ana"; otherwise the same
    // button stays, so a refresh between the two clicks does not lose its armed state.
    if (m_reject && (!wantReject || m_reject->objectName() != m_item.call.id + QLatin1Char('|') + peerLabel())) {
        // Deferred deletion keeps the button alive should this rebuild run inside its own click;
        // clearing the pointer lets the next block make a new one.
        m_reject->deleteLater();
        m_reject = nullptr;
    }
    if (wantReject && !m_reject) {
        // Copied rather than read from m_item on the click, so a confirmed reject goes to the call
        // the button was armed for.
        const QString id = m_item.call.id;
        const QString peer = peerLabel();
        m_reject = new TrayRejectButton(id, peer, [this, id, peer] {
            if (m_actions.reject)
                m_actions.reject(id, peer);
        }, m_clock, this);
        m_reject->setObjectName(id + QLatin1Char('|') + peer);
        m_actionsRow->addWidget(m_reject);
    }
    // showTime() repaints the card only when the level moves. A call that goes from ringing at
    // level 0 to answered keeps level 0, yet its border changes, so the repaint is asked for here.
    update();
    tick();
}

// The ticker must not keep a card that is gone. It is used here, so it has to live at least as
// long as the card, or be taken away first with setTicker(nullptr).
IncomingCallCard::~IncomingCallCard()
{
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

void IncomingCallCard::setTicker(LiveTicker *ticker)
{
    if (ticker == m_ticker)
        return;
    // Must come before the pointer is replaced, since it unsubscribes from the ticker still
    // stored; the old one would otherwise go on calling the card.
    stopTicking();
    m_ticker = ticker;
    tick();
}

bool IncomingCallCard::isTicking() const
{
    return m_ticker ? m_ticker->isSubscribed(this) : !m_tick.isNull();
}

// The time runs on each second; the level is read again with it.
void IncomingCallCard::tick()
{
    // One reading of the clock serves both the shown time and the wait for the next second, so the
    // two cannot disagree.
    const QDateTime now = m_clock.now();
    showTime(now);
    scheduleTick(now);
}

// Schedules nothing, as the subscription stays in place from one second to the next.
void IncomingCallCard::liveTick(const QDateTime &now)
{
    showTime(now);
}

// Only what the second changed is drawn again: the time label repaints
// itself, the card only when its level (border and tint) moves.
void IncomingCallCard::showTime(const QDateTime &now)
{
    const bool ringing = m_item.isRinging();
    const int level = ringLevel(m_item, m_alerts, now);
    // The level is stored before the colours are chosen, because the time's colour and the level
    // icon below read m_level.
    if (level != m_level) {
        m_level = level;
        update();
    }
    const qint64 elapsed = m_item.call.startedAt ? std::max<qint64>(0, m_item.call.startedAt->secsTo(now)) : 0;
    opview::setClockText(m_time, opview::formatCallDuration(elapsed));
    const QColor timeColor =
        ringing ? (m_level > 0 ? levelColor(m_level) : ui::Color::textSecondary()) : ui::Color::success();
    // m_timeColor starts as an invalid colour, so the first pass sets the label's colour whatever
    // it is.
    if (timeColor != m_timeColor) {
        m_timeColor = timeColor;
        opview::setTextColor(m_time, timeColor);
    }
    m_levelIcon->setVisible(ringing);
    if (ringing)
        setIcon(m_levelIcon, levelSymbol(m_level), timeColor);
}

// On the shared ticker only while shown: a hidden card reads the time
// again when it comes back.
void IncomingCallCard::scheduleTick(const QDateTime &now)
{
    // Dropping the pending timer first means there is never more than one, and none is left over
    // once a ticker takes over. The empty handle is also what isTicking() looks at.
    m_tick.cancel();
    m_tick = TimerHandle();
    if (m_ticker) {
        if (m_item.call.startedAt && isVisible())
            m_ticker->subscribe(this);
        else
            m_ticker->unsubscribe(this);
        return;
    }
    if (!m_item.call.startedAt)
        return;
    const qint64 ms = m_item.call.startedAt->msecsTo(now);
    // Waits for the next whole second of the call, not of the clock. At 12,345 ms the wait is 655
    // ms; at exactly 13,000 ms it is a full 1,000; with a start 250 ms ahead it is 250, the moment
    // the call begins.
    const qint64 toNext = ms < 0 ? -ms : 1000 - (ms % 1000);
    m_tick = m_clock.after(std::chrono::milliseconds(toNext), this, [this] { tick(); });
}

void IncomingCallCard::stopTicking()
{
    m_tick.cancel();
    m_tick = TimerHandle();
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

void IncomingCallCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible during its show event, so this call subscribes to the
    // ticker and catches up on the time missed while hidden.
    tick();
}

// Only the shared ticker is left here; a card without one keeps its own timer running while
// hidden.
void IncomingCallCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

QSize IncomingCallCard::sizeHint() const
{
    return {300, std::max(104, QWidget::sizeHint().height())};
}

void IncomingCallCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool ringing = m_item.isRinging();
    const QColor accent = ringing ? levelColor(m_level) : ui::Color::success();
    const qreal opacity = !ringing ? 0.35 : m_level == 0 ? 0.45 : 0.9;
    const qreal line = ringing && m_level > 0 ? 2.0 : 1.2;
    // A pen draws centred on its path, so the rectangle is drawn in by half the line's width. A
    // 2.0 line moves in by 1 on each side and is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.setBrush(ui::Color::surface());
    p.setPen(QPen(ui::withOpacity(accent, opacity), line));
    p.drawRoundedRect(r, ui::Radius::r12, ui::Radius::r12);
}

void IncomingCallCard::mousePressEvent(QMouseEvent *event)
{
    // A press with another button clears the flag, so only a left press can lead to a drag.
    m_dragArmed = event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void IncomingCallCard::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes. With a start distance of 10, a move of 6 across and 3
    // down is still a click, and 6 and 4 starts the drag.
    if (!m_dragArmed || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return QWidget::mouseMoveEvent(event);
    // Cleared before the drag begins, so later moves of the same press cannot start a second one.
    m_dragArmed = false;
    operatordrag::exec(this, dragPayload().toMimeData(), m_pressPos);
}

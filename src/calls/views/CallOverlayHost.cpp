/*
 * Keeps at most one card up, the ringing card or the call panel, in step with the active call and
 * the navigation's two switches. Call and navigation signals lead to refresh(), which turns the
 * call into a phase and then shows one card or clears both. The host never places itself: it emits
 * placementChanged(), placement() gives the rectangle to use, and resizeEvent() fits the panel
 * into the size it was given. The objects passed by reference are kept as references and must
 * outlive the host.
 */
#include "calls/views/CallOverlayHost.h"

#include "calls/views/ActiveCallView.h"
#include "calls/views/IncomingCallOverlay.h"
#include "model/ActiveCall.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QPainterPath>

CallOverlayHost::CallOverlayHost(SIPManager &sip, SilentRingManager &silent, ShellNavigation &navigation,
                                 OperatorService &operators, CallerNames &names, Clock &clock, QWidget *parent)
    : QWidget(parent), m_sip(sip), m_silent(silent), m_navigation(navigation), m_operators(operators),
      m_names(names), m_clock(clock)
{
    setObjectName(QStringLiteral("callOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // An explicit hide keeps the parent's show() from showing this child along with it, and lets
    // the first clear() return without a signal.
    hide();
    connect(&m_sip, &SIPManager::activeCallChanged, this, &CallOverlayHost::refresh);
    connect(&m_navigation, &ShellNavigation::tvModeChanged, this, &CallOverlayHost::refresh);
    connect(&m_navigation, &ShellNavigation::callBarExpandedChanged, this, &CallOverlayHost::refresh);
    // Handled in place and not by refresh(), because showIncoming() returns early for a call whose
    // card is already up.
    connect(&m_silent, &SilentRingManager::isEnabledChanged, this, [this](bool on) {
        if (m_incoming) {
            m_incoming->setSilent(on);
            Q_EMIT placementChanged();
        }
    });
    // Picks up a call that was there before the connections were made.
    refresh();
}

CallOverlayHost::Phase CallOverlayHost::overlayPhase(const std::optional<ActiveCall> &call)
{
    if (!call)
        return Phase::none;
    if (call->direction != CallDirection::inbound)
        return Phase::call;
    // An inbound call counts as answered once it has a start time, whatever its state says.
    if (call->startTime)
        return Phase::call;
    // An inbound call that was never answered and no longer rings shows nothing.
    return call->state == ActiveCallState::ringing ? Phase::incoming : Phase::none;
}

CallOverlayHost::Phase CallOverlayHost::phase() const
{
    return overlayPhase(m_sip.activeCall());
}

void CallOverlayHost::refresh()
{
    const auto &call = m_sip.activeCall();
    // Any phase but none means the optional holds a call, so the cases below may dereference it.
    switch (overlayPhase(call)) {
    case Phase::none:
        clear();
        break;
    case Phase::incoming:
        if (m_navigation.tvMode())
            showIncoming(*call);
        else
            clear();
        break;
    case Phase::call: {
        // TV mode's board is a window of its own and never covers the call
        // bar: an answered call stays on the bar there too.
        const bool inboundVideo = call->hasRemoteVideo && call->direction == CallDirection::inbound;
        // Only inbound video opens the panel by itself: an outbound call with video and the bar
        // collapsed ends in clear().
        if (m_navigation.callBarExpanded() || inboundVideo)
            showPanel();
        else
            clear();
        break;
    }
    }
}

void CallOverlayHost::dropCards(bool incoming, bool panel)
{
    // Forgotten before they go, so nothing looks at a card half destroyed.
    if (panel && m_panel) {
        QWidget *p = m_panel.data();
        m_panel = nullptr;
        p->removeEventFilter(this);
        delete p;
    }
    if (incoming && m_incoming) {
        QWidget *c = m_incoming.data();
        m_incoming = nullptr;
        delete c;
    }
}

void CallOverlayHost::showIncoming(const ActiveCall &call)
{
    dropCards(false, true);
    // Repeated refreshes for the same call keep the card, so its entrance does not start again;
    // another id gets a new card.
    if (m_incoming && m_incomingFor == call.id)
        return;
    dropCards(true, false);
    QPointer<CallOverlayHost> self(this);
    m_incoming = new IncomingCallOverlay(
        m_names, call.remoteNumber, call.remoteName, m_silent.isEnabled(),
        [self] {
            if (self)
                self->m_sip.answerCall();
        },
        // Declined, never Busy.
        [self] {
            if (self)
                self->m_sip.rejectCall(false);
        },
        this);
    m_incomingFor = call.id;
    m_incoming->move(kMargin, kMargin);
    m_incoming->adjustSize();
    m_incoming->show();
    show();
    raise();
    Q_EMIT placementChanged();
    if (ui::animationsEnabled())
        ui::slide(m_incoming, QPointF(0, -40), 0, QPointF(0, 0), 1, 350);
}

void CallOverlayHost::showPanel()
{
    dropCards(true, false);
    // The panel is not tied to a call id and stays up for as long as refresh() keeps asking for
    // it.
    if (m_panel)
        return;
    m_panel = new ActiveCallView(m_sip, m_operators, m_names, m_clock, this);
    // The keypad and the video make it taller: the window places it again.
    m_panel->installEventFilter(this);
    m_panel->move(kMargin, kMargin);
    m_panel->show();
    show();
    raise();
    Q_EMIT placementChanged();
    if (ui::animationsEnabled())
        ui::slide(m_panel, QPointF(40, 0), 0, QPointF(0, 0), 1, 350);
}

void CallOverlayHost::clear()
{
    // Without this, each refresh with nothing to show would make the window place the host again.
    if (!m_incoming && !m_panel && isHidden())
        return;
    dropCards(true, true);
    m_incomingFor = QUuid();
    hide();
    Q_EMIT placementChanged();
}

QRect CallOverlayHost::placement(const QRect &area) const
{
    QSize card;
    if (m_incoming)
        card = QSize(IncomingCallOverlay::kWidth, m_incoming->sizeHint().height());
    else if (m_panel) {
        // 340 × 520, taller when the far end's picture needs the room, never
        // beyond the window.
        const int wanted = std::max(ActiveCallView::kPanelSize.height(), m_panel->sizeHint().height());
        card = QSize(ActiveCallView::kPanelSize.width(), std::min(wanted, area.height() - 2 * kMargin));
    } else {
        return {};
    }
    const QSize outer = card + QSize(2 * kMargin, 2 * kMargin);
    // QRect::right() is x + width - 1, hence the + 1. With a margin of 20, a 340 × 520 panel in a
    // 1200 × 800 area at the origin gives 380 × 560 at x = 820.
    return QRect(area.right() + 1 - outer.width(), area.top(), outer.width(), outer.height());
}

bool CallOverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still reaches the panel.
    if (event->type() == QEvent::LayoutRequest && m_panel && watched == m_panel.data())
        Q_EMIT placementChanged();
    return QWidget::eventFilter(watched, event);
}

void CallOverlayHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_panel)
        return;
    // Undoes the margin that placement() added, so the panel fills the host up to the room for its
    // shadow.
    const QSize card = size() - QSize(2 * kMargin, 2 * kMargin);
    m_panel->setGeometry(QRect(QPoint(kMargin, kMargin), card));
    // The panel's rounded corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), card), ui::Radius::r20, ui::Radius::r20);
    m_panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CallOverlayHost::paintEvent(QPaintEvent *)
{
    QWidget *card = m_incoming ? static_cast<QWidget *>(m_incoming) : m_panel;
    if (!card)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = card->geometry();
    if (m_incoming)
        ui::paintSoftShadow(p, r, ui::Radius::r16, ui::withOpacity(Qt::black, 0.16), 18, QPointF(0, 6));
    else
        ui::paintSoftShadow(p, r, ui::Radius::r20, ui::withOpacity(Qt::black, 0.35), 22, QPointF(0, 10));
}

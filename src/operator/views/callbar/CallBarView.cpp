/*
 * Shows the user's own call as a bar and builds it anew when the call or its surroundings change.
 * Change signals go to scheduleRefresh(), which queues one refreshNow(); that gathers a snapshot
 * and calls rebuild() only if it differs from the one shown. rebuild() makes three rows of falling
 * width, and choose() shows the first that fits. A reveal fraction from 0 to 1 scales the height
 * hint, so the bar slides, and its laid-out height is published through CallBarLayout. While the
 * call is being dragged no rebuild happens, as the drag's source sits in a row.
 */
#include "operator/views/callbar/CallBarView.h"

#include "api/DemoMode.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorService.h"
#include "operator/OwnCallController.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/callbar/CallBarAction.h"
#include "operator/views/callbar/CallBarIdentity.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarText.h"
#include "operator/views/callbar/TransferCallSheet.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/Spinner.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kSideInset = ui::Space::s20;
// The bar comes in from the window's bottom edge and goes out to it.
constexpr int kRevealMs = 220;

QColor white(qreal opacity)
{
    return ui::withOpacity(Qt::white, opacity);
}

// A rounded translucent box (the consult chip and the note field).
class TintedBox final : public QWidget {
public:
    TintedBox(qreal opacity, bool capsule, QWidget *parent) : QWidget(parent), m_opacity(opacity), m_capsule(capsule) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(m_opacity));
        if (m_capsule)
            p.drawPath(ui::capsulePath(rect()));
        else
            p.drawRoundedRect(QRectF(rect()), ui::Radius::r8, ui::Radius::r8);
    }

private:
    qreal m_opacity;
    bool m_capsule;
};

} // namespace

CallBarView::CallBarView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(std::move(services))
    , m_clock(required(m_s.clock, "CallBarView: clock"))
    , m_layout(*m_s.layout)
    , m_revealing(new QVariantAnimation(this))
{
    // The console and the layout are used without a test; provisioning, sip and silent may be null
    // and are connected only when set.
    Q_ASSERT(m_s.console);
    m_revealing->setObjectName(QStringLiteral("callBarReveal"));
    m_revealing->setDuration(kRevealMs);
    m_revealing->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_revealing, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setRevealed(v.toReal()); });
    connect(m_revealing, &QVariantAnimation::finished, this, &CallBarView::revealEnded);
    setObjectName(QStringLiteral("callBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Qt then skips erasing the background, so paintEvent() fills the whole rectangle itself while
    // there is a call.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The provisioning manager decides where there is one, and its signal follows later changes;
    // otherwise the value from the services holds for good.
    m_operatorMode = m_s.provisioning ? m_s.provisioning->operatorEnabled() : m_s.operatorMode;
    if (m_s.provisioning) {
        connect(m_s.provisioning, &ProvisioningManager::operatorEnabledChanged, this, [this] {
            m_operatorMode = m_s.provisioning->operatorEnabled();
            scheduleRefresh();
        });
    }
    OperatorConsole &console = *m_s.console;
    for (auto signal : {&ShellNavigation::dtmfPadOpenChanged, &ShellNavigation::callBarExpandedChanged})
        connect(&console.navigation(), signal, this, &CallBarView::scheduleRefresh);
    connect(&console.ownCalls(), &OwnCallController::demoConsultChanged, this, &CallBarView::scheduleRefresh);
    connect(&console.ownCalls(), &OwnCallController::showTransferSheetChanged, this, &CallBarView::syncSheet);
    connect(&console.service(), &OperatorService::extensionsChanged, this, &CallBarView::scheduleRefresh);
    if (m_s.sip) {
        // A call already running counts as known, so the next signal about it does not close its
        // panels as if it were new.
        if (m_s.sip->activeCall())
            m_sipCallId = m_s.sip->activeCall()->id;
        connect(m_s.sip, &SIPManager::activeCallChanged, this, [this] {
            followSoftphone();
            scheduleRefresh();
        });
        connect(m_s.sip, &SIPManager::attendedTransferStateChanged, this, &CallBarView::scheduleRefresh);
        connect(m_s.sip, &SIPManager::attendedTransferNumberChanged, this, &CallBarView::scheduleRefresh);
    }
    if (m_s.silent)
        connect(m_s.silent, &SilentRingManager::isEnabledChanged, this, &CallBarView::scheduleRefresh);
    // Called directly and not queued, so the bar already fits the current call when the
    // constructor returns.
    refreshNow();
}

CallBarView::~CallBarView()
{
    // A bar that goes leaves no height behind. Told on the next turn: the
    // window that listens may be half torn down right now.
    CallBarLayout *layout = &m_layout;
    // The layout is the context of the queued call and the bar is not captured, so the call works
    // after the bar is gone and is dropped if the layout goes first.
    QMetaObject::invokeMethod(layout, [layout] { layout->setHeight(0); }, Qt::QueuedConnection);
    // The sheet was handed the window and not the bar, so it has to be dismissed here.
    if (m_sheet)
        m_sheet->deleteLater();
}

TransferCallSheet *CallBarView::transferSheet() const
{
    return m_sheet;
}

void CallBarView::followSoftphone()
{
    // Compared by id, so a change within the same call leaves its panels as they are. Only sip's
    // own signal leads here, hence no test for null.
    const std::optional<QUuid> id = m_s.sip->activeCall() ? std::optional(m_s.sip->activeCall()->id) : std::nullopt;
    if (id == m_sipCallId)
        return;
    m_sipCallId = id;
    // A new softphone call (or none) starts with the call's panels closed.
    OperatorConsole &console = *m_s.console;
    console.navigation().setDtmfPadOpen(false);
    console.ownCalls().clearDtmfSent();
    console.navigation().setCallBarExpanded(false);
    console.ownCalls().setShowTransferSheet(false);
}

void CallBarView::scheduleRefresh()
{
    // Several changes in one turn cost one rebuild: the first queues it, the rest find m_pending
    // set.
    if (m_pending)
        return;
    m_pending = true;
    // After the click or signal that caused it: a button is never destroyed
    // while its own handler runs.
    QMetaObject::invokeMethod(this, &CallBarView::refreshNow, Qt::QueuedConnection);
}

CallBarView::Inputs CallBarView::gather() const
{
    OperatorConsole &console = *m_s.console;
    Inputs in;
    in.call = console.ownCalls().ownCall();
    if (m_s.sip)
        in.sipCall = m_s.sip->activeCall();
    // A consult is read only beside a softphone call, so in.consult is empty for every other call.
    if (in.call && in.call->isSip()) {
        in.consult = console.ownCalls().consultState();
        if (in.consult) {
            // A number that is no known extension stands in for its own name.
            const auto ext = console.service().extension(in.consult->number);
            in.consultName = ext ? ext->name : in.consult->number;
        }
    }
    in.silentRing = m_s.silent && m_s.silent->isEnabled();
    in.operatorMode = m_operatorMode;
    in.dtmfOpen = console.navigation().dtmfPadOpen();
    in.expanded = console.navigation().callBarExpanded();
    in.hasExtensions = !console.service().extensions().isEmpty();
    return in;
}

void CallBarView::refreshNow()
{
    // Cleared first, so a change signalled during this pass queues another one. Closing the tone
    // pad below is such a case: the snapshot was gathered before it and still has the pad open.
    m_pending = false;
    // Rebuilt once the drag of the call is over (its source is in a row).
    if (m_dragging)
        return;
    const Inputs in = gather();
    // A consult that starts closes the tone pad.
    if (in.consult && in.consult != m_lastConsult && (!m_lastConsult || m_lastConsult->number != in.consult->number))
        m_s.console->navigation().setDtmfPadOpen(false);
    // Kept for the next pass, which compares numbers: a consult with 204 that goes from waiting to
    // connected is still the same one and leaves an open pad alone.
    m_lastConsult = in.consult;
    // Equal snapshots leave the rows untouched, and with them the keyboard focus. Before the first
    // pass m_shown is empty, so that one always builds.
    if (m_shown && *m_shown == in)
        return;
    rebuild(in);
    // Also covers a sheet that was asked for before the bar existed and could hear the signal.
    syncSheet();
}

void CallBarView::rebuild(const Inputs &in)
{
    // A note being typed keeps the keyboard across the rebuild.
    int noteCursor = -1;
    if (auto *field = qobject_cast<QLineEdit *>(focusWidget()); field && isAncestorOf(field)
        && field->objectName() == QLatin1String("callBarNote"))
        noteCursor = field->cursorPosition();
    // So does a control of the bar; the keys leave with the bar.
    const QWidget *focused = QApplication::focusWidget();
    const bool hadKeys = focused && isAncestorOf(focused);
    // Remembered by name, because the control itself goes and its successor in the new row has the
    // same object name.
    const QString focusedName = hadKeys ? focused->objectName() : QString();
    // The call that goes leaves its picture to slide out; its controls go now.
    if (!in.call && m_call && isVisible() && ui::animationsEnabled()) {
        // A fade still on the bar would be painted into the picture; revealTo() puts a fresh
        // effect on for the way out.
        setGraphicsEffect(nullptr);
        // Measured while m_call and the rows still exist. Once they are gone, fullHeight() answers
        // with this value.
        m_leavingHeight = fullHeight();
        m_leaving = grab();
    }
    // Hidden at once, because deletion waits for the event loop and the old row would lie among
    // the new ones until then. Hiding also takes the keyboard from a control in the row, so the
    // focus had to be noted before.
    for (QWidget *&r : m_rows) {
        if (r) {
            r->hide();
            r->deleteLater();
            r = nullptr;
        }
    }
    // Read before m_call is replaced: it tells a bar that has to come in from one that only
    // changes.
    const bool had = m_call.has_value();
    m_shown = in;
    m_call = in.call;
    ++m_rebuilds;
    if (!m_call) {
        m_variant.reset();
        if (hadKeys)
            Q_EMIT keysLeft();
        // Slides the picture out, or hides the bar at once when nothing can be animated.
        revealTo(0);
        return;
    }
    // A call that comes while the last one's picture is sliding out takes the bar over.
    m_leaving = QPixmap();
    // From widest to narrowest, which choose() relies on: titles with the note, titles alone,
    // icons alone. For an incoming softphone call the three come out alike.
    m_rows[0] = buildRow(in, true, true);
    m_rows[1] = buildRow(in, true, false);
    m_rows[2] = buildRow(in, false, false);
    setAccessibleName(callbar::accessibleLabel(*m_call));
    updateGeometry();
    if (!had) {
        // From out of sight, or from wherever a bar on its way out had got to.
        const bool slides = ui::animationsEnabled() && parentWidget() && parentWidget()->isVisible();
        if (isHidden() || !slides)
            setRevealed(slides ? 0 : 1);
        // Shown before revealTo(), which jumps straight to the end for a bar that is not visible.
        show();
        revealTo(1);
    }
    // The size may stay the same, and then no resize event would place the new rows.
    choose();
    update();
    // Only after choose(), since the focus belongs in the row on screen and each of the rows may
    // hold a control of the same name.
    if (noteCursor >= 0) {
        if (auto *field = currentRow()->findChild<QLineEdit *>(QStringLiteral("callBarNote"))) {
            field->setFocus(Qt::OtherFocusReason);
            field->setCursorPosition(noteCursor);
        }
    } else if (hadKeys) {
        // The new row may lack the control: once a call is answered there is no callBarAnswer any
        // more, and keysLeft() reports that the keyboard has no place here.
        QWidget *same = focusedName.isEmpty() ? nullptr : currentRow()->findChild<QWidget *>(focusedName);
        if (same && same->focusPolicy() != Qt::NoFocus)
            same->setFocus(Qt::OtherFocusReason);
        else
            Q_EMIT keysLeft();
    }
}

QWidget *CallBarView::buildRow(const Inputs &in, bool titles, bool full)
{
    // Needs a call: rebuild() returns before this point when there is none.
    const OwnCall &call = *in.call;
    const bool incoming = callbar::isIncomingSIP(call);
    auto *row = new QWidget(this);
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins({});
    box->setSpacing(ui::Space::s12);

    OperatorConsole *console = m_s.console;
    CallBarIdentity::Inputs id{call, in.sipCall, in.silentRing, in.operatorMode};
    // Asked when the drag starts and not answered from this row's snapshot, as the call may have
    // ended or changed since it was built.
    auto drag = [console]() -> std::optional<DraggableCall> {
        const auto own = console->ownCalls().ownCall();
        if (!own)
            return std::nullopt;
        return console->ownCalls().dragPayload(*own);
    };
    // The drag runs an event loop in which the bar may be destroyed; the end of the drag then
    // finds a null pointer and does nothing.
    QPointer<CallBarView> self(this);
    auto dragging = [self](bool on) {
        if (!self)
            return;
        self->m_dragging = on;
        // Makes up for the refreshes that refreshNow() turned away during the drag.
        if (!on)
            self->scheduleRefresh();
    };
    auto *identity = new CallBarIdentity(id, drag, m_clock, dragging, row);
    // Each of the three rows has its own identity block, but with a ticker only the one on screen
    // subscribes.
    identity->setTicker(m_s.ticker);
    box->addWidget(identity);
    // The flexible gap (never under the row's spacing, more than 8).
    box->addStretch(1);

    if (incoming) {
        auto *group = new QHBoxLayout;
        group->setSpacing(ui::Space::s8);
        auto *reject = new CallBarPillButton(QStringLiteral("Rechazar"), QStringLiteral("phone.down.fill"),
                                             ui::Color::alert(), Qt::white, false, row);
        reject->setObjectName(QStringLiteral("callBarReject"));
        reject->setToolTip(QStringLiteral("Rechazar la llamada"));
        reject->setAccessibleName(QStringLiteral("Rechazar llamada"));
        // May be null; the buttons are still there, but pressing them then reaches no call.
        SIPManager *sip = m_s.sip;
        connect(reject, &QAbstractButton::clicked, this, [sip] {
            if (sip)
                sip->rejectCall(false);
        });
        auto *answer = new CallBarPillButton(QStringLiteral("Contestar"), QStringLiteral("phone.fill"), Qt::white,
                                             ui::Hue::pine(), false, row);
        answer->setObjectName(QStringLiteral("callBarAnswer"));
        answer->setToolTip(QStringLiteral("Contestar (↩)"));
        answer->setAccessibleName(QStringLiteral("Contestar llamada"));
        ActivityLogManager *log = m_s.log;
        connect(answer, &QAbstractButton::clicked, this, [sip, log] {
            if (log)
                log->log(QStringLiteral("Usuario contestó la llamada (barra)"), LogEntry::LogLevel::info,
                         QStringLiteral("CALL"));
            if (sip)
                sip->answerCall();
        });
        group->addWidget(reject);
        group->addWidget(answer);
        box->addLayout(group);
        return row;
    }

    // A consult takes the place of the actions. An outgoing call without one gets neither, so its
    // row is just the identity and the hang-up button.
    if (in.consult && call.isSip())
        box->addWidget(buildConsult(in, row), 0, Qt::AlignVCenter);
    else if (call.phase != OwnCall::Phase::outgoing)
        box->addWidget(buildActions(in, titles, row), 0, Qt::AlignVCenter);
    if (full && in.operatorMode && call.phase != OwnCall::Phase::outgoing)
        box->addWidget(buildNote(in, row), 0, Qt::AlignVCenter);

    auto *hangup = new CallBarPillButton(titles ? QStringLiteral("Colgar") : QString(), QStringLiteral("phone.down.fill"),
                                         ui::Color::alert(), Qt::white, false, row);
    hangup->setObjectName(QStringLiteral("callBarHangup"));
    hangup->setToolTip(QStringLiteral("Colgar la llamada"));
    // The icon row's button has no text, so its spoken name is set apart from the title.
    hangup->setAccessibleName(QStringLiteral("Colgar"));
    connect(hangup, &QAbstractButton::clicked, &console->ownCalls(), &OwnCallController::hangUpOwnCall);
    box->addWidget(hangup, 0, Qt::AlignVCenter);
    return row;
}

QWidget *CallBarView::buildActions(const Inputs &in, bool titles, QWidget *parent)
{
    const OwnCall &call = *in.call;
    auto *host = new QWidget(parent);
    host->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *box = new QHBoxLayout(host);
    box->setContentsMargins({});
    box->setSpacing(titles ? ui::Space::s2 : ui::Space::s6);
    OperatorConsole *console = m_s.console;
    SIPManager *sip = m_s.sip;
    // The references captured here are used only while this method runs. The click handlers come
    // later and therefore hold their pointers by value.
    auto add = [&](const char *name, const QString &title, const QString &icon, bool active, const QString &help,
                   std::function<void()> run) {
        auto *a = new CallBarAction(title, icon, active, titles, help, host);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAbstractButton::clicked, this, [run = std::move(run)] { run(); });
        box->addWidget(a, 0, Qt::AlignTop);
    };
    if (call.isSip()) {
        add("callBarMute", call.isMuted ? QStringLiteral("Activar micro") : QStringLiteral("Silenciar"),
            call.isMuted ? QStringLiteral("mic.slash.fill") : QStringLiteral("mic.fill"), call.isMuted, QString(), [sip] {
                // Turns over the mute state at the time of the click, not the one the button was
                // drawn with, so a late redraw cannot reverse the press.
                if (sip && sip->activeCall())
                    sip->setMuted(!sip->activeCall()->isMuted);
            });
    }
    add("callBarHold", call.isHeld ? QStringLiteral("Reanudar") : QStringLiteral("Retener"),
        call.isHeld ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), call.isHeld, QString(), [console, sip] {
            // Looked up again: the call may have changed since the bar was drawn.
            const auto own = console->ownCalls().ownCall();
            if (!own)
                return;
            // A softphone call gets the opposite of its held state through sip. Any other is
            // addressed by its pbxCall, so isSip() being false has to mean that pbxCall is set.
            if (own->isSip()) {
                if (sip)
                    sip->setHeld(!own->isHeld);
            } else if (own->isHeld) {
                console->resume(*own->pbxCall);
            } else {
                console->hold(*own->pbxCall);
            }
        });
    if (call.isSip()) {
        add("callBarKeypad", QStringLiteral("Teclado"), QStringLiteral("circle.grid.3x3.fill"), in.dtmfOpen,
            QStringLiteral("Teclado de tonos (DTMF): pulsa las teclas o escribe las cifras"),
            [console] { console->ownCalls().toggleDTMFPad(); });
    }
    add("callBarTransfer", QStringLiteral("Transferir"), QStringLiteral("arrow.left.arrow.right"), false,
        callbar::transferHelp(in.operatorMode, in.hasExtensions), [console] { console->ownCalls().openTransfer(); });
    if (in.operatorMode) {
        add("callBarPark", QStringLiteral("Aparcar"), QStringLiteral("parkingsign"), false, QString(),
            [console] { console->ownCalls().parkOwnCall(); });
    }
    // Narrower than the tests above: the video panel is offered only once a softphone call is
    // active.
    if (call.isSip() && call.phase == OwnCall::Phase::active) {
        add("callBarVideo", callbar::videoTitle(in.expanded, in.sipCall), QStringLiteral("video.fill"), in.expanded,
            callbar::videoHelp(in.expanded, in.sipCall),
            [console] { console->navigation().setCallBarExpanded(!console->navigation().callBarExpanded()); });
    }
    return host;
}

QWidget *CallBarView::buildConsult(const Inputs &in, QWidget *parent)
{
    // The caller has checked that there is a consult.
    const ConsultState &consult = *in.consult;
    auto *host = new QWidget(parent);
    auto *box = new QHBoxLayout(host);
    box->setContentsMargins({});
    box->setSpacing(ui::Space::s8);

    auto *chip = new TintedBox(0.14, true, host);
    chip->setObjectName(QStringLiteral("callBarConsultChip"));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(ui::margins(ui::Space::s10, ui::Space::s6));
    chipRow->setSpacing(ui::Space::s6);
    if (consult.connected)
        chipRow->addWidget(new SymbolView(QStringLiteral("person.wave.2.fill"), Qt::white, ui::Size::icon11, chip));
    else
        chipRow->addWidget(new Spinner(ui::Size::icon12, Spinner::Look{Qt::white, std::nullopt, 2, 270}, chip));
    const QString text = consult.connected ? QStringLiteral("En línea con ") + in.consultName
                                           : QStringLiteral("Consultando con ") + in.consultName + QStringLiteral("…");
    auto *label = opview::makeLabel(text, ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11), Qt::white, chip);
    label->setObjectName(QStringLiteral("callBarConsultText"));
    chipRow->addWidget(label);
    box->addWidget(chip, 0, Qt::AlignVCenter);

    OperatorConsole *console = m_s.console;
    auto *complete = new CallBarPillButton(QStringLiteral("Completar"), QStringLiteral("checkmark"),
                                           ui::Color::success(), Qt::white, true, host);
    complete->setObjectName(QStringLiteral("callBarComplete"));
    complete->setToolTip(ui::plainToolTip(QStringLiteral("Pasar la llamada a ") + in.consultName));
    // Drawn from the start but dead until the consult is connected; the changed consult state then
    // rebuilds the row with the button enabled.
    complete->setEnabled(consult.connected);
    connect(complete, &QAbstractButton::clicked, &console->ownCalls(), &OwnCallController::completeConsult);
    box->addWidget(complete);
    auto *back = new CallBarPillButton(QStringLiteral("Cancelar"), QStringLiteral("arrow.uturn.backward"), white(0.18),
                                       Qt::white, true, host);
    back->setObjectName(QStringLiteral("callBarCancel"));
    back->setToolTip(QStringLiteral("Volver con la llamada original"));
    connect(back, &QAbstractButton::clicked, &console->ownCalls(), &OwnCallController::cancelConsult);
    box->addWidget(back);
    return host;
}

QWidget *CallBarView::buildNote(const Inputs &in, QWidget *parent)
{
    // Copied, because the note is filed under this number and the handler below outlives the
    // snapshot.
    const QString peer = in.call->peerNumber;
    auto *box = new TintedBox(0.12, false, parent);
    box->setObjectName(QStringLiteral("callBarNoteBox"));
    box->setFixedWidth(160);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setToolTip(QStringLiteral("Nota local de esta llamada (se guarda en Registros al colgar)"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(ui::margins(ui::Space::s9, ui::Space::s6));
    row->setSpacing(ui::Space::s5);
    row->addWidget(new SymbolView(QStringLiteral("note.text"), white(0.6), ui::Size::icon10, box));
    auto *field = new QLineEdit(box);
    field->setObjectName(QStringLiteral("callBarNote"));
    field->setFrame(false);
    field->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f11));
    field->setPlaceholderText(QStringLiteral("Nota rápida…"));
    field->setToolTip(box->toolTip());
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = field->palette();
    // Lets the tinted box behind the field show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::PlaceholderText, white(0.55));
    field->setPalette(pal);
    // Every rebuild makes a new field, and the controller's note for this number fills it again.
    // As each edit is stored there at once, a rebuild in the middle of typing loses no text.
    field->setText(m_s.console->ownCalls().callNotes().value(peer));
    OperatorConsole *console = m_s.console;
    // textEdited comes only from the user's typing, so the setText() above does not write the note
    // back. With the console as context the connection ends when the console goes.
    connect(field, &QLineEdit::textEdited, console, [console, peer](const QString &text) { console->ownCalls().setCallNote(peer, text); });
    row->addWidget(field, 1);
    return box;
}

int CallBarView::insetY() const
{
    // Counted above and below the row: a ringing softphone call adds 28 pixels to the row's
    // height, other calls 20.
    return m_call && callbar::isIncomingSIP(*m_call) ? 14 : 10;
}

void CallBarView::choose()
{
    if (!m_call)
        return;
    const int available = width() - 2 * kSideInset;
    // The icon row is the fallback, even where it is too wide itself. With rows of 900, 700 and
    // 500 and 760 available the second is taken; with 400 available none fits and the third is
    // squeezed.
    std::size_t pick = 2;
    // The first row whose natural width fits: nothing in it is squeezed.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->sizeHint().width() <= available) {
            pick = i;
            break;
        }
    }
    // The index is cast straight to Variant, so its values have to follow the order of m_rows.
    m_variant = Variant(pick);
    // Laid out in the bar's whole height: while it slides, the part below
    // the window's edge is what is cut off.
    const int inner = fullHeight() - 2 * insetY();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        QWidget *r = m_rows[i];
        if (i != pick) {
            r->hide();
            continue;
        }
        const int h = r->sizeHint().height();
        // A row lower than the tallest is centred: 40 high in an inner height of 50, it starts 5
        // below the inset.
        r->setGeometry(kSideInset, insetY() + std::max(0, (inner - h) / 2), std::max(0, available), h);
        r->show();
    }
}

int CallBarView::fullHeight() const
{
    // Without a call this is the height of the picture sliding out, and 0 once that is gone.
    if (!m_call)
        return m_leaving.isNull() ? 0 : m_leavingHeight;
    int h = 0;
    // The tallest of all three rows counts, not the one shown, so changing rows at another width
    // does not change the bar's height.
    for (QWidget *r : m_rows)
        h = std::max(h, r->sizeHint().height());
    return h + 2 * insetY();
}

QSize CallBarView::sizeHint() const
{
    // A full height of 70 asks for 35 when half revealed; the layout gives the bar that much, and
    // this is what makes it slide.
    const int h = qRound(fullHeight() * m_revealed);
    if (!m_call)
        return {0, h};
    return {m_rows[0]->sizeHint().width() + 2 * kSideInset, h};
}

QSize CallBarView::minimumSizeHint() const
{
    if (!m_call)
        return sizeHint();
    // Taken from the icon row, so the window can be made narrower than the titled rows need;
    // choose() then falls back to it.
    return {m_rows[2]->minimumSizeHint().width() + 2 * kSideInset, sizeHint().height()};
}

void CallBarView::revealTo(qreal target)
{
    // Stopped first: the next frame of a running slide would overwrite the value set here, and
    // revealEnded() does nothing while the animation runs.
    m_revealing->stop();
    if (!ui::animationsEnabled() || !isVisible() || m_revealed == target) {
        setRevealed(target);
        revealEnded();
        return;
    }
    // Faded as a whole, children with it; the effect goes once at rest.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!fade) {
        fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(fade);
    }
    fade->setOpacity(m_revealed);
    // Starts from where the bar is. One caught at 0.4 on its way out goes from 0.4 to 1 without a
    // jump, in the same 220 ms.
    m_revealing->setStartValue(m_revealed);
    m_revealing->setEndValue(target);
    m_revealing->start();
}

void CallBarView::setRevealed(qreal revealed)
{
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(revealed);
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    // The bar's height follows, and with it the content above: nothing
    // jumps, and the two never overlap.
    updateGeometry();
}

void CallBarView::revealEnded()
{
    // A new slide has begun in the meantime; its own end does the clearing up.
    if (m_revealing->state() == QAbstractAnimation::Running)
        return;
    setGraphicsEffect(nullptr);
    // A bar fully in needs only its fade removed; the rest is for one that has gone out.
    if (m_revealed > 0)
        return;
    m_leaving = QPixmap();
    // Hiding it explicitly also keeps an empty bar from appearing when its parent is shown later.
    hide();
    // A bar that was never visible gets no hide event, so the 0 is published here as well.
    publishHeight();
}

qreal CallBarView::revealed() const
{
    return m_revealed;
}

void CallBarView::paintEvent(QPaintEvent *)
{
    if (!m_call) {
        if (!m_leaving.isNull()) {
            QPainter p(this);
            // Drawn from the top at its own size: as the bar gets lower, the bottom of the picture
            // is cut off.
            p.drawPixmap(0, 0, m_leaving);
        }
        return;
    }
    QPainter p(this);
    if (callbar::isIncomingSIP(*m_call)) {
        p.fillRect(rect(), ui::Hue::pine());
        return;
    }
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, ui::Hue::navy());
    g.setColorAt(1, ui::Color::brand());
    p.fillRect(rect(), g);
}

void CallBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another width may suit another row, and a new height moves nothing until the row is placed
    // again.
    choose();
    publishHeight();
}

void CallBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    publishHeight();
}

void CallBarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    publishHeight();
}

void CallBarView::publishHeight()
{
    // The height as laid out, not fullHeight(), so whoever reads it follows the slide step by
    // step.
    m_layout.setHeight(isVisible() ? height() : 0);
}

void CallBarView::syncSheet()
{
    OperatorConsole &console = *m_s.console;
    // Without sip no sheet is opened, whatever the controller asks for. The method compares what
    // is wanted with what is there, so calling it again changes nothing.
    const bool wanted = console.ownCalls().showTransferSheet() && m_s.sip;
    if (wanted && !m_sheet) {
        TransferCallSheet::Services s;
        s.sip = m_s.sip;
        s.service = &console.service();
        OperatorConsole *c = &console;
        s.transfer = [c](const QString &number) { return c->ownCalls().transferOwnCall(number, false); };
        // Closing the sheet only clears the controller's flag; the change signal leads back here,
        // and the branch below takes the sheet down.
        m_sheet = new TransferCallSheet(s, [c] { c->ownCalls().setShowTransferSheet(false); }, window());
        m_sheet->open();
    } else if (!wanted && m_sheet) {
        TransferCallSheet *sheet = m_sheet;
        // Cleared before hide(), so a call that comes back here from the hiding finds no sheet to
        // take down twice.
        m_sheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

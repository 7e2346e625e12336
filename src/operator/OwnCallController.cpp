/*
 * Works out which call the operator is in and carries out what is asked of it: transfer,
 * consultation, parking, hang-up and notes. ownCall() is the centre: it is computed afresh on each
 * request, from the softphone first and otherwise from the PBX's view of the own extension, and
 * the actions branch on which of the two it found. Softphone calls go to the SIP engine, PBX calls
 * go by call id to the console or the operator service. Blind transfers and consultations finish
 * later, through engine signals or timers. In demo mode a local consultation state stands in for
 * the engine's and takes precedence over it.
 */
#include "operator/OwnCallController.h"

#include "operator/OperatorConsole.h"

#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "operator/OperatorDisplay.h"
#include "platform/Clock.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

#include <QJsonObject>
#include <QPointer>

namespace {

constexpr int info = int(Notice::Kind::info);
constexpr int error = int(Notice::Kind::error);
constexpr std::chrono::milliseconds demoConsultDelay{1200};
const QString transferredIcon = QStringLiteral("arrow.uturn.right.circle.fill");
constexpr qint64 endedCallShadowSeconds = 60;

// Common setter for the observable members. An equal value emits nothing, and the member is
// assigned before the signal so that a slot reading the getter sees the new value.
template<typename T, typename Signal>
void publish(OwnCallController *owner, T &member, const T &value, Signal changed)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT (owner->*changed)();
}

} // namespace

OwnCallController::OwnCallController(OperatorConsole &console) : QObject(&console), m_console(console) {}

void OwnCallController::setDtmfSent(const QString &sent)
{
    publish(this, m_dtmfSent, sent, &OwnCallController::dtmfSentChanged);
}

void OwnCallController::setShowTransferSheet(bool show)
{
    publish(this, m_showTransferSheet, show, &OwnCallController::showTransferSheetChanged);
}

void OwnCallController::setDemoConsult(const std::optional<ConsultState> &consult)
{
    publish(this, m_demoConsult, consult, &OwnCallController::demoConsultChanged);
}

void OwnCallController::setCallNote(const QString &peerNumber, const QString &note)
{
    // value() gives an empty string for an unknown peer too, so contains() is needed to tell "no
    // note yet" from "an empty note", which is still stored and announced.
    if (m_callNotes.value(peerNumber) == note && m_callNotes.contains(peerNumber))
        return;
    m_callNotes.insert(peerNumber, note);
    Q_EMIT callNotesChanged();
}

void OwnCallController::toggleDTMFPad()
{
    ShellNavigation &nav = m_console.navigation();
    nav.setDtmfPadOpen(!nav.dtmfPadOpen());
    // The state is read again after the toggle. The sent tones are cleared on opening rather than
    // on closing, so each opening starts from an empty string.
    if (nav.dtmfPadOpen()) {
        setDtmfSent(QString());
        // Typed digits must reach the key rules, not a text field.
        nav.releaseFocus();
    }
}

// Tells a live PBX call from the trace of a softphone call that has just ended and may still be
// listed. For 60 seconds after the end, a call with the same peer counts as the old one unless it
// started later. With an end at 10:00:00 and the time 10:00:20, a call started at 09:58:00 is
// dropped and one started at 10:00:10 is kept; from 10:01:00 on, both pass.
bool OwnCallController::isCurrentPBXCall(const LiveCall &call, PresenceState presence,
                                       const OperatorService::NumberIndex &index,
                                       const std::optional<QString> &lastEndedNumber,
                                       const std::optional<QDateTime> &lastEndedAt, const QDateTime &now)
{
    if (presence != PresenceState::ringing && presence != PresenceState::talking && presence != PresenceState::held)
        return false;
    if (!lastEndedNumber || !lastEndedAt)
        return true;
    if (lastEndedAt->secsTo(now) >= endedCallShadowSeconds)
        return true;
    bool samePeer = false;
    // Both numbers are resolved to extensions first, so two spellings of one extension count as
    // the same peer. If either does not resolve, the numbers themselves are matched.
    const auto a = OperatorService::resolveExtension(call.peerNumber, index);
    const auto b = OperatorService::resolveExtension(*lastEndedNumber, index);
    if (a && b) {
        samePeer = a->number == b->number;
    } else {
        samePeer = PhoneNumber::matches(call.peerNumber, *lastEndedNumber);
    }
    if (!samePeer)
        return true;
    // A call without a start time cannot be shown to be newer, so it is treated as the ended one.
    return call.startedAt && *call.startedAt > *lastEndedAt;
}

std::optional<OwnCall> OwnCallController::ownCall() const
{
    // The service keeps the index of the list it publishes.
    const OperatorService::NumberIndex &index = m_console.service().numberIndex();
    SIPManager *phone = m_console.sip();
    // The engine can still hold a call whose state is ended; such a call is skipped here and the
    // PBX's view is tried instead.
    if (phone && phone->activeCall() && phone->activeCall()->state != ActiveCallState::ended) {
        const ActiveCall &c = *phone->activeCall();
        OwnCall own;
        switch (c.state) {
        // A connecting call counts as outgoing whatever its direction; only the ringing state
        // looks at the direction.
        case ActiveCallState::connecting: own.phase = OwnCall::Phase::outgoing; break;
        case ActiveCallState::ringing:
            own.phase = c.direction == CallDirection::inbound ? OwnCall::Phase::incoming : OwnCall::Phase::outgoing;
            break;
        default: own.phase = OwnCall::Phase::active; break;
        }
        const auto matched = OperatorService::resolveExtension(c.remoteNumber, index);
        const std::optional<QString> contact = m_console.contactName(c.remoteNumber);
        // The first usable name wins: contact, name sent by the far end, extension label, bare
        // number. A remote name that merely repeats the number is passed over so that an extension
        // label can take its place.
        if (contact && !contact->isEmpty())
            own.peerName = *contact;
        else if (c.remoteName && !c.remoteName->isEmpty() && *c.remoteName != c.remoteNumber)
            own.peerName = *c.remoteName;
        else if (matched)
            own.peerName = matched->displayLabel();
        else
            own.peerName = c.remoteNumber;
        own.peerNumber = c.remoteNumber;
        own.startedAt = c.startTime;
        own.isHeld = c.isOnHold;
        own.isMuted = c.isMuted;
        own.peerIsExtension = matched.has_value();
        // Returning here keeps the PBX's entry for the own extension from being considered while
        // the softphone has a call.
        return own;
    }

    const auto ownExt = m_console.service().ownExtension();
    if (!ownExt)
        return std::nullopt;
    const auto call = ownExt->primaryCall();
    if (!call)
        return std::nullopt;
    std::optional<QString> endedNumber;
    std::optional<QDateTime> endedAt;
    if (phone && phone->lastEndedCall()) {
        endedNumber = phone->lastEndedCall()->remoteNumber;
        endedAt = phone->lastEndedCall()->endedAt;
    }
    // The softphone's last ended call is what the filter compares with; without a phone or an
    // ended call both values stay absent and any ringing, talking or held call passes.
    if (!isCurrentPBXCall(*call, ownExt->presence, index, endedNumber, endedAt, m_console.clock().now()))
        return std::nullopt;
    OwnCall own;
    own.pbxCall = *call;
    own.peerName = call->peerName ? *call->peerName : call->peerNumber;
    own.peerNumber = call->peerNumber;
    own.startedAt = call->startedAt;
    own.isHeld = call->state == LiveCallState::held;
    // A PBX call comes out as incoming or active, not outgoing. Its mute flag keeps the default,
    // as it is not filled in on this path.
    own.phase = call->state == LiveCallState::ringing ? OwnCall::Phase::incoming : OwnCall::Phase::active;
    own.peerIsExtension = OperatorService::resolveExtension(call->peerNumber, index).has_value();
    return own;
}

QString OwnCallController::targetLabel(const QString &number,
                                      const std::function<std::optional<QString>(const QString &)> &contact,
                                      const OperatorService *service)
{
    // Looked up as typed, then as dialled ("20-03" is extension 2003).
    QStringList forms{number};
    if (const auto clean = SIPManager::sanitizeDialString(number); clean && *clean != number)
        forms.append(*clean);
    if (contact) {
        // Both spellings are tried against the contacts before any extension is looked up, so a
        // contact saved as 2003 wins over an extension when "20-03" was typed.
        for (const QString &n : forms) {
            if (const auto name = contact(n); name && !name->isEmpty())
                return *name;
        }
    }
    if (service) {
        for (const QString &n : forms) {
            if (const auto ext = service->extension(n))
                return noticeLabel(ext->name, ext->shortNumber());
        }
    }
    return number;
}

bool OwnCallController::transferOwnCall(const QString &to, bool attended)
{
    const auto own = ownCall();
    if (!own) {
        m_console.postNotice(QStringLiteral("No tienes ninguna llamada en curso"), info, QStringLiteral("phone.badge.waveform"));
        return false;
    }
    // Checked before the two kinds of call part ways, so the own line is refused for both.
    if (m_console.isOwnNumber(to)) {
        m_console.postNotice(QStringLiteral("No puedes transferir la llamada a tu propia extensión"), error,
                   QStringLiteral("exclamationmark.triangle.fill"));
        return false;
    }
    // True here means the request was handed to the console, not that the transfer succeeded.
    if (own->pbxCall) {
        m_console.transfer(own->pbxCall->id, to, attended);
        return true;
    }
    SIPManager *phone = m_console.sip();
    if (!phone)
        return false;
    // Only the validity is tested; the engine is later given the number as typed, not the cleaned
    // form.
    if (!SIPManager::sanitizeDialString(to)) {
        m_console.postNotice(QStringLiteral("No se pudo transferir: el número no es válido"), error,
                             QStringLiteral("exclamationmark.triangle.fill"));
        return false;
    }
    if (attended) {
        if (m_console.demoActive()) {
            setDemoConsult(ConsultState{to, false});
            QPointer<OwnCallController> self(this);
            // The consultation may be cancelled or replaced before the delay ends, so the callback
            // checks that the same number is still being consulted. If 201 is cancelled and 202
            // started within the 1.2 seconds, the timer for 201 finds 202 and changes nothing.
            m_console.clock().after(demoConsultDelay, this, [self, to] {
                if (self && self->m_demoConsult && self->m_demoConsult->number == to)
                    self->setDemoConsult(ConsultState{to, true});
            });
        } else {
            phone->startAttendedTransfer(to);
        }
        return true;
    }
    const QString label = targetLabel(
        to, [this](const QString &n) { return m_console.contactName(n); }, &m_console.service());
    if (m_console.demoActive()) {
        // The demo has no far end to take a REFER: the call simply ends.
        phone->hangupCall();
        m_console.notices().success(QStringLiteral("Transferida a ") + label, transferredIcon);
        return true;
    }
    // The order matters: the old error is cleared so it cannot be taken for this transfer's, and
    // the watch is connected before the transfer is sent so that an outcome signalled during the
    // call is not missed.
    phone->clearLastCallError();
    watchBlindTransfer(*phone, label);
    phone->blindTransfer(to);
    return true;
}

void OwnCallController::watchBlindTransfer(SIPManager &phone, const QString &label)
{
    // The call leaving the line (the far end took the REFER) is the success;
    // an error of the engine, or nothing within the time-out, the failure.
    const QUuid callId = phone.activeCall() ? phone.activeCall()->id : QUuid();
    // One object serves as context for both connections and the timer, so deleting it ends the
    // whole watch. As a child of the controller it also goes when the controller does.
    auto *watch = new QObject(this);
    QPointer<OwnCallController> self(this);
    auto finish = [self, watch, label](bool ok, const QString &reason) {
        // deleteLater() acts only once control is back in the event loop, so a second signal can
        // still arrive. The flag lets only the first outcome through: an error followed by the end
        // of the call gives the failure notice alone.
        if (watch->property("done").toBool())
            return;
        watch->setProperty("done", true);
        watch->deleteLater();
        if (!self)
            return;
        if (ok) {
            self->m_console.notices().success(QStringLiteral("Transferida a ") + label, transferredIcon);
            return;
        }
        self->m_console.postNotice(QStringLiteral("No se pudo transferir la llamada a ") + label
                                       + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                                   error, QStringLiteral("exclamationmark.triangle.fill"));
    };
    SIPManager *engine = &phone;
    connect(engine, &SIPManager::lastCallErrorChanged, watch, [engine, finish] {
        // A change that leaves no error set is not an outcome.
        if (engine->lastCallError())
            finish(false, *engine->lastCallError());
    });
    connect(engine, &SIPManager::activeCallChanged, watch, [engine, callId, finish] {
        // Changes such as hold or mute on the watched call are ignored. No call, another call's id
        // or the ended state all mean that it has left the line.
        const auto &c = engine->activeCall();
        if (c && c->id == callId && c->state != ActiveCallState::ended)
            return;
        finish(true, QString());
    });
    m_console.clock().after(blindTransferTimeout, watch,
                            [finish] { finish(false, QStringLiteral("el destino no la aceptó")); });
}

std::optional<ConsultState> OwnCallController::consultState() const
{
    if (m_demoConsult)
        return m_demoConsult;
    SIPManager *phone = m_console.sip();
    if (!phone)
        return std::nullopt;
    switch (phone->attendedTransferState()) {
    case SIPManager::AttendedTransferState::none: return std::nullopt;
    case SIPManager::AttendedTransferState::calling: return ConsultState{phone->attendedTransferNumber(), false};
    case SIPManager::AttendedTransferState::connected: return ConsultState{phone->attendedTransferNumber(), true};
    }
    // Reached only for a value outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new state is not handled above.
    return std::nullopt;
}

void OwnCallController::completeConsult()
{
    const auto consult = consultState();
    if (!consult)
        return;
    const QString text = QStringLiteral("Transferida a ") + m_console.label(consult->number);
    const QString icon = QStringLiteral("arrow.uturn.right.circle.fill");
    SIPManager *phone = m_console.sip();
    if (m_demoConsult) {
        // Cleared before the hang-up, so whatever reacts to the end of the call no longer sees a
        // consultation. The notice text was built beforehand from a copy.
        setDemoConsult(std::nullopt);
        if (phone)
            phone->hangupCall();
        m_console.notices().success(text, icon);
        return;
    }
    // Announced only once the engine sent the transfer; a consultation that
    // has not answered yet transfers nothing.
    if (phone && phone->completeAttendedTransfer())
        m_console.notices().success(text, icon);
    else
        m_console.postNotice(QStringLiteral("No se pudo transferir la llamada")
                       + (phone && phone->lastCallError() ? QStringLiteral(": ") + *phone->lastCallError() : QString()),
                   error, QStringLiteral("exclamationmark.triangle.fill"));
}

void OwnCallController::cancelConsult()
{
    // Clearing the state is enough: a delay still running finds no consultation and does nothing.
    if (m_demoConsult) {
        setDemoConsult(std::nullopt);
        return;
    }
    SIPManager *phone = m_console.sip();
    if (!phone || phone->attendedTransferState() == SIPManager::AttendedTransferState::none)
        return;
    m_console.activityLog().log(QStringLiteral("Transferencia atendida: cancelando consulta"), LogEntry::LogLevel::info,
                      QStringLiteral("SIP"));
    phone->cancelAttendedTransfer();
}

namespace {

// Built outside the coroutine: g++ 12 rejects string literals in a
// coroutine's braced initialisers.
QJsonObject hangupBody(const QString &callId)
{
    return {{QStringLiteral("call_id"), callId}};
}

QString hangupVerb()
{
    return QStringLiteral("colgar la llamada");
}

} // namespace

// The id is taken by value because the coroutine can outlive its caller; a reference could dangle
// after the first suspension.
QCoro::Task<> OwnCallController::pbxHangup(QString callId)
{
    OperatorService *s = &m_console.service();
    co_await s->sendAction(APIEndpoint::operatorHangup(), hangupBody(callId), hangupVerb());
}

void OwnCallController::hangUpOwnCall()
{
    // This snapshot is taken before the call is ended, because the note below still needs the
    // peer's name and number.
    const auto own = ownCall();
    if (!own)
        return;
    if (own->isSip()) {
        if (SIPManager *phone = m_console.sip()) {
            if (own->phase == OwnCall::Phase::incoming)
                phone->rejectCall(false);
            else
                phone->hangupCall();
        }
    } else {
        // The task is not awaited, so the request continues after this method returns and the note
        // is logged without waiting for the PBX's reply.
        pbxHangup(own->pbxCall->id);
    }
    logCallNote(*own);
}

void OwnCallController::parkOwnCall()
{
    const auto own = ownCall();
    if (!own)
        return;
    if (own->pbxCall) {
        m_console.park(own->pbxCall->id, own->peerName);
        return;
    }
    // Parking needs a PBX call id, which a softphone call does not carry. The id is borrowed from
    // the call the PBX lists on the own extension, while the label stays the softphone's peer
    // name. Until the PBX lists that call there is nothing to park, and the notice asks the
    // operator to try again.
    if (const auto ext = m_console.service().ownExtension()) {
        if (const auto call = ext->primaryCall()) {
            m_console.park(call->id, own->peerName);
            return;
        }
    }
    m_console.postNotice(QStringLiteral("No se pudo aparcar: la centralita aún no ve esta llamada; inténtalo en unos segundos"), error,
               QStringLiteral("exclamationmark.triangle.fill"));
}

void OwnCallController::openTransfer()
{
    // Closed first, because keys typed while the pad is open are sent as tones instead of reaching
    // the transfer target.
    m_console.navigation().setDtmfPadOpen(false);
    const auto own = ownCall();
    if (!own) {
        m_console.postNotice(QStringLiteral("No tienes ninguna llamada en curso"), info, QStringLiteral("phone.badge.waveform"));
        return;
    }
    // The palette is used only when the panel is enabled and has extensions loaded; otherwise a
    // softphone call falls back to the plain sheet.
    if (m_console.operatorEnabled() && !m_console.service().extensions().isEmpty()) {
        m_console.navigation().setShowShortcuts(false);
        m_console.openTransferPalette(PaletteTransferSource::own());
        return;
    }
    if (own->isSip())
        setShowTransferSheet(true);
}

void OwnCallController::logCallNote(const OwnCall &call)
{
    // The lookup is by the exact peer number, so a note is found only under the same spelling that
    // setCallNote() was given.
    const auto it = m_callNotes.constFind(call.peerNumber);
    if (it == m_callNotes.constEnd())
        return;
    const QString note = it->trimmed();
    // A note of nothing but spaces counts as no note and leaves neither a log entry nor a notice.
    if (note.isEmpty())
        return;
    m_console.activityLog().log(QStringLiteral("Nota de llamada con ") + call.peerName + QStringLiteral(": ") + note,
                      LogEntry::LogLevel::info, QStringLiteral("OP"));
    m_console.postNotice(QStringLiteral("Nota de la llamada con ") + call.peerName
                             + QStringLiteral(" guardada en Registros"),
                         int(Notice::Kind::success), QStringLiteral("note.text"));
}

DraggableCall OwnCallController::dragPayload(const OwnCall &call) const
{
    // A softphone call has no PBX id, so the reserved id marks it for whoever receives the drop.
    if (call.isSip())
        return DraggableCall{ownSipCallId, QString(), QStringLiteral("Tú"), call.peerName};
    const auto ext = m_console.service().ownExtension();
    return DraggableCall{call.pbxCall->id, ext ? ext->number : QString(), QStringLiteral("Tú"), call.peerName};
}

bool OwnCallController::ownSIPCallIsRinging() const
{
    SIPManager *phone = m_console.sip();
    if (!phone || !phone->incomingCallPending() || !phone->activeCall())
        return false;
    const ActiveCall &c = *phone->activeCall();
    // The start time marks an answered call, so an inbound call that has one no longer counts as
    // ringing.
    return c.direction == CallDirection::inbound && c.state == ActiveCallState::ringing && !c.startTime;
}

bool OwnCallController::ownSIPCallInProgress() const
{
    SIPManager *phone = m_console.sip();
    if (!phone || !phone->activeCall())
        return false;
    const ActiveCall &c = *phone->activeCall();
    // An outgoing call counts from its first moment, an incoming one only once it has a start
    // time. An outbound call still connecting gives true; an inbound one still ringing gives
    // false.
    return c.state != ActiveCallState::ended && (c.direction != CallDirection::inbound || c.startTime);
}

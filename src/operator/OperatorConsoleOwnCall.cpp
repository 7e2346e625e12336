// The operator's own call (the softphone's, else the PBX's on the own
// extension), its transfer, consultation, parking and end.
#include "operator/OperatorConsole.h"

#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "operator/OperatorDisplay.h"
#include "platform/Clock.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// postNotice() takes the kind as an int, hence the converted constants.
constexpr int info = int(Notice::Kind::info);
constexpr int error = int(Notice::Kind::error);
// How long a simulated consultation stays unanswered before it turns connected.
constexpr std::chrono::milliseconds demoConsultDelay{1200};
// For this long after a softphone call ends, a PBX call with the same peer may be taken for that
// same call.
constexpr qint64 endedCallShadowSeconds = 60;

} // namespace

// Tells a live PBX call from the leftover of one the softphone has just ended. A call is hidden
// only if the peer is the same, fewer than 60 s have passed and it did not start after the end.
// Say a call with 201 ended at 12:00:00: at 12:00:20 a PBX call with 201 started at 11:58 is
// hidden, one started at 12:00:05 is shown, and from 12:01:00 both are shown.
bool OperatorConsole::isCurrentPBXCall(const LiveCall &call, PresenceState presence,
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
    const auto a = OperatorService::resolveExtension(call.peerNumber, index);
    const auto b = OperatorService::resolveExtension(*lastEndedNumber, index);
    // Two numbers that both resolve to extensions are compared by extension, so different
    // spellings of one extension still match. If either does not resolve, the plain number
    // comparison decides.
    if (a && b) {
        samePeer = a->number == b->number;
    } else {
        samePeer = PhoneNumber::matches(call.peerNumber, *lastEndedNumber);
    }
    if (!samePeer)
        return true;
    // A call without a start time cannot prove it is newer, so it counts as the ended one.
    return call.startedAt && *call.startedAt > *lastEndedAt;
}

// Computes a fresh snapshot from the current state on each call. A softphone call that has not
// ended wins; only without one is the PBX's view of the own extension considered.
std::optional<OwnCall> OperatorConsole::ownCall() const
{
    const QList<OperatorExtensionDTO> &extensions = service().extensions();
    const OperatorService::NumberIndex index = OperatorService::buildNumberIndex(extensions);
    SIPManager *phone = sip();
    if (phone && phone->activeCall() && phone->activeCall()->state != ActiveCallState::ended) {
        const ActiveCall &c = *phone->activeCall();
        OwnCall own;
        // Only ringing needs the direction to tell incoming from outgoing. Ended was excluded
        // above, so the default covers calls that are already established in some form.
        switch (c.state) {
        case ActiveCallState::connecting: own.phase = OwnCall::Phase::outgoing; break;
        case ActiveCallState::ringing:
            own.phase = c.direction == CallDirection::inbound ? OwnCall::Phase::incoming : OwnCall::Phase::outgoing;
            break;
        default: own.phase = OwnCall::Phase::active; break;
        }
        const auto matched = OperatorService::resolveExtension(c.remoteNumber, index);
        const std::optional<QString> contact = m_c.contactName ? m_c.contactName(c.remoteNumber) : std::nullopt;
        // The peer's name comes from the contacts first, then from the caller's own name unless it
        // merely repeats the number, then from the extension's label, and last from the number
        // itself.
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
        return own;
    }

    const auto ownExt = OperatorService::findExtension(service().ownNumber(), extensions);
    if (!ownExt)
        return std::nullopt;
    const auto call = ownExt->primaryCall();
    if (!call)
        return std::nullopt;
    std::optional<QString> endedNumber;
    std::optional<QDateTime> endedAt;
    // Without an ended softphone call both values stay empty, and isCurrentPBXCall() then judges
    // by presence alone.
    if (phone && phone->lastEndedCall()) {
        endedNumber = phone->lastEndedCall()->remoteNumber;
        endedAt = phone->lastEndedCall()->endedAt;
    }
    if (!isCurrentPBXCall(*call, ownExt->presence, index, endedNumber, endedAt, clock().now()))
        return std::nullopt;
    OwnCall own;
    // This field stays empty in the softphone branch above; transferOwnCall() and parkOwnCall()
    // use it to tell the two kinds apart.
    own.pbxCall = *call;
    own.peerName = call->peerName ? *call->peerName : call->peerNumber;
    own.peerNumber = call->peerNumber;
    own.startedAt = call->startedAt;
    own.isHeld = call->state == LiveCallState::held;
    own.phase = call->state == LiveCallState::ringing ? OwnCall::Phase::incoming : OwnCall::Phase::active;
    own.peerIsExtension = OperatorService::resolveExtension(call->peerNumber, index).has_value();
    return own;
}

// The refusals come first and hold for both kinds of call. After that a PBX call is transferred by
// its id, while a softphone call goes through the engine or, in demo mode, is simulated.
void OperatorConsole::transferOwnCall(const QString &to, bool attended)
{
    const auto own = ownCall();
    if (!own) {
        postNotice(QStringLiteral("No tienes ninguna llamada en curso"), info, QStringLiteral("phone.badge.waveform"));
        return;
    }
    if (service().isOwnExtension(to)) {
        postNotice(QStringLiteral("No puedes transferir la llamada a tu propia extensión"), error,
                   QStringLiteral("exclamationmark.triangle.fill"));
        return;
    }
    if (own->pbxCall) {
        transfer(own->pbxCall->id, to, attended);
        return;
    }
    SIPManager *phone = sip();
    if (attended) {
        if (demoActive()) {
            setDemoConsult(ConsultState{to, false});
            QPointer<OperatorConsole> self(this);
            clock().after(demoConsultDelay, this, [self, to] {
                // The consultation may have been cancelled or replaced during the delay. If 201
                // was cancelled and 202 started meanwhile, the timer for 201 finds another number
                // and leaves 202 unanswered until its own timer fires.
                if (self && self->m_demoConsult && self->m_demoConsult->number == to)
                    self->setDemoConsult(ConsultState{to, true});
            });
        } else if (phone) {
            phone->startAttendedTransfer(to);
        }
        return;
    }
    if (!phone)
        return;
    const QString text = QStringLiteral("Transferida a ") + label(to);
    if (demoActive()) {
        phone->hangupCall();
        notices().success(text, QStringLiteral("arrow.uturn.right.circle.fill"));
        return;
    }
    // The transfer's outcome comes back as the call ending (the far end took
    // the REFER) or as the engine's call error, which the engine reports
    // itself: only a success is announced here.
    const QUuid callId = phone->activeCall() ? phone->activeCall()->id : QUuid();
    // The lambdas below can run long after this method has returned, so the console is reached
    // through a guarded pointer.
    QPointer<OperatorConsole> self(this);
    // One object is the context of both connections and the timer, so deleting it ends all three
    // at once. As a child of the console it also goes when the console does. deleteLater() is used
    // because the deletion is requested from slots running on its behalf.
    auto *watch = new QObject(this);
    // Only an error that is set ends the watch; a change to no error is ignored, so clearing the
    // old one below does not stop it.
    connect(phone, &SIPManager::lastCallErrorChanged, watch, [phone, watch] {
        if (phone->lastCallError())
            watch->deleteLater();
    });
    connect(phone, &SIPManager::activeCallChanged, watch, [self, phone, callId, watch, text] {
        const auto &c = phone->activeCall();
        // Changes such as hold or mute leave the same call alive, and the watch keeps waiting. The
        // call being ended, gone or replaced by one with another id counts as success.
        if (c && c->id == callId && c->state != ActiveCallState::ended)
            return;
        watch->deleteLater();
        if (self)
            self->notices().success(text, QStringLiteral("arrow.uturn.right.circle.fill"));
    });
    // A transfer that neither ends the call nor fails within this time was
    // not taken; the watch goes.
    clock().after(std::chrono::seconds(30), watch, [watch] { watch->deleteLater(); });
    // The connections are already in place when the transfer starts, so an immediate outcome is
    // not missed. Clearing first keeps an earlier call's error from being taken for this one.
    phone->clearLastCallError();
    phone->blindTransfer(to);
}

// A demo consultation hides the engine's state. The second field of the result says whether the
// consulted party has answered.
std::optional<ConsultState> OperatorConsole::consultState() const
{
    if (m_demoConsult)
        return m_demoConsult;
    SIPManager *phone = sip();
    if (!phone)
        return std::nullopt;
    switch (phone->attendedTransferState()) {
    case SIPManager::AttendedTransferState::none: return std::nullopt;
    case SIPManager::AttendedTransferState::calling: return ConsultState{phone->attendedTransferNumber(), false};
    case SIPManager::AttendedTransferState::connected: return ConsultState{phone->attendedTransferNumber(), true};
    }
    return std::nullopt;
}

// Works on a copy of the consultation, so the number and the notice text outlive the reset of
// m_demoConsult.
void OperatorConsole::completeConsult()
{
    const auto consult = consultState();
    if (!consult)
        return;
    const QString text = QStringLiteral("Transferida a ") + label(consult->number);
    const QString icon = QStringLiteral("arrow.uturn.right.circle.fill");
    SIPManager *phone = sip();
    if (m_demoConsult) {
        setDemoConsult(std::nullopt);
        if (phone)
            phone->hangupCall();
        notices().success(text, icon);
        return;
    }
    // Announced only once the engine sent the transfer; a consultation that
    // has not answered yet transfers nothing.
    if (phone && phone->completeAttendedTransfer())
        notices().success(text, icon);
    else
        postNotice(QStringLiteral("No se pudo transferir la llamada")
                       + (phone && phone->lastCallError() ? QStringLiteral(": ") + *phone->lastCallError() : QString()),
                   error, QStringLiteral("exclamationmark.triangle.fill"));
}

// Without a consultation this returns before the log line, so the log records only real
// cancellations. In demo mode forgetting the state is enough: the pending timer checks it before
// acting.
void OperatorConsole::cancelConsult()
{
    if (m_demoConsult) {
        setDemoConsult(std::nullopt);
        return;
    }
    SIPManager *phone = sip();
    if (!phone || phone->attendedTransferState() == SIPManager::AttendedTransferState::none)
        return;
    activityLog().log(QStringLiteral("Transferencia atendida: cancelando consulta"), LogEntry::LogLevel::info,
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

// The id is taken by value because the coroutine outlives its caller's statement: hangUpOwnCall()
// passes a field of a local, and a reference to it would dangle once this suspends.
QCoro::Task<> OperatorConsole::pbxHangup(QString callId)
{
    OperatorService *s = &service();
    co_await s->sendAction(APIEndpoint::operatorHangup(), hangupBody(callId), hangupVerb());
}

// The snapshot is taken before hanging up and reused for the note, since ownCall() may no longer
// report the call afterwards. An incoming call still ringing is rejected rather than hung up.
void OperatorConsole::hangUpOwnCall()
{
    const auto own = ownCall();
    if (!own)
        return;
    if (own->isSip()) {
        if (SIPManager *phone = sip()) {
            if (own->phase == OwnCall::Phase::incoming)
                phone->rejectCall(false);
            else
                phone->hangupCall();
        }
    } else {
        // The task starts running at once and is not awaited, so the note is logged without
        // waiting for the PBX's reply.
        pbxHangup(own->pbxCall->id);
    }
    logCallNote(*own);
}

// Parking needs the PBX's call id, which a softphone call does not carry. It is borrowed from the
// primary call the PBX lists on the own extension; while none is listed yet, the operator is asked
// to try again.
void OperatorConsole::parkOwnCall()
{
    const auto own = ownCall();
    if (!own)
        return;
    if (own->pbxCall) {
        park(own->pbxCall->id, own->peerName);
        return;
    }
    if (const auto ext = OperatorService::findExtension(service().ownNumber(), service().extensions())) {
        if (const auto call = ext->primaryCall()) {
            park(call->id, own->peerName);
            return;
        }
    }
    postNotice(QStringLiteral("No se pudo aparcar: la centralita aún no ve esta llamada; inténtalo en unos segundos"), error,
               QStringLiteral("exclamationmark.triangle.fill"));
}

// The tone pad is closed first, even if there turns out to be no call. With the operator panel
// enabled and extensions loaded, the palette offers the targets; otherwise only a softphone call
// gets the plain transfer sheet.
void OperatorConsole::openTransfer()
{
    setDtmfPadOpen(false);
    const auto own = ownCall();
    if (!own) {
        postNotice(QStringLiteral("No tienes ninguna llamada en curso"), info, QStringLiteral("phone.badge.waveform"));
        return;
    }
    if (operatorEnabled() && !service().extensions().isEmpty()) {
        setShowShortcuts(false);
        openTransferPalette(PaletteTransferSource::own());
        return;
    }
    if (own->isSip())
        setShowTransferSheet(true);
}

// Notes are kept by peer number, not by call, and reading one does not remove it. Blank notes
// write nothing to the log.
void OperatorConsole::logCallNote(const OwnCall &call)
{
    const auto it = m_callNotes.constFind(call.peerNumber);
    if (it == m_callNotes.constEnd())
        return;
    const QString note = it->trimmed();
    if (note.isEmpty())
        return;
    activityLog().log(QStringLiteral("Nota de llamada con ") + call.peerName + QStringLiteral(": ") + note,
                      LogEntry::LogLevel::info, QStringLiteral("OP"));
}

// A softphone call has no PBX id, so it travels under the ownSipCallId marker with an empty
// extension. For the other kind pbxCall must be set, as ownCall() guarantees.
DraggableCall OperatorConsole::dragPayload(const OwnCall &call) const
{
    if (call.isSip())
        return DraggableCall{ownSipCallId, QString(), QStringLiteral("Tú"), call.peerName};
    const auto ext = OperatorService::findExtension(service().ownNumber(), service().extensions());
    return DraggableCall{call.pbxCall->id, ext ? ext->number : QString(), QStringLiteral("Tú"), call.peerName};
}

// An unset start time is part of the test, so a call that has been answered stops counting as
// ringing even if its state lags behind. The Return rules of handleKey() depend on this.
bool OperatorConsole::ownSIPCallIsRinging() const
{
    SIPManager *phone = sip();
    if (!phone || !phone->incomingCallPending() || !phone->activeCall())
        return false;
    const ActiveCall &c = *phone->activeCall();
    return c.direction == CallDirection::inbound && c.state == ActiveCallState::ringing && !c.startTime;
}

// An outgoing call counts from the moment it is placed, an incoming one only once it has a start
// time. Tones can therefore be sent before the far end answers an outgoing call.
bool OperatorConsole::ownSIPCallInProgress() const
{
    SIPManager *phone = sip();
    if (!phone || !phone->activeCall())
        return false;
    const ActiveCall &c = *phone->activeCall();
    return c.state != ActiveCallState::ended && (c.direction != CallDirection::inbound || c.startTime);
}

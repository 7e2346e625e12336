/*
 * Simulates phone calls in memory. A command such as makeCall, setHeld or a transfer checks the
 * published call, then asks a Leg operation, which refuses with -1 (or false) unless the leg's
 * state allows it. State reports come in through handleCallState, which separates the
 * consultation, a new incoming call and foreign calls from the current one before it publishes to
 * m_sip, logs or writes history. A call is over in two steps: finishCall marks it ended, and a
 * queued release then clears it. m_historyLoggedCallId keeps one call from entering the history
 * twice on the way.
 */
#include "support/FakeSIPEngine.h"

#include "sip/CallManager.h"
#include "sip/SilentRingManager.h"

#include <array>

// The calls: what liblinphone does with them when the engine asks (the Leg
// operations), and the rules of the engine's parts for them (SIPCalls,
// SIPVideo, SIPTransfers), line for line where those publish, log or record.
// Keep them in step with src/sip.

namespace {

// Narrows the half-open range [start, end) from both sides: for "  2001 " start stops at 2 and end
// at 6, so mid(2, 4) gives "2001". On blank text start runs up to end, the second loop does
// nothing and the result is empty, which makeCall takes as nothing to dial.
QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].isSpace())
        ++start;
    while (end > start && text[end - 1].isSpace())
        --end;
    return text.mid(start, end - start);
}

QString reasonName(linphone::Reason reason)
{
    // Indexed by the numeric value of the reason, so the order must follow linphone::Reason: value
    // 6 prints "Busy". A new name goes at its enum position.
    static constexpr std::array<const char *, 26> names{
        "None",         "NoResponse",    "Forbidden",      "Declined",
        "NotFound",     "NotAnswered",   "Busy",           "UnsupportedContent",
        "BadEvent",     "IOError",       "DoNotDisturb",   "Unauthorized",
        "NotAcceptable", "NoMatch",      "MovedPermanently", "Gone",
        "TemporarilyUnavailable", "AddressIncomplete", "NotImplemented", "BadGateway",
        "SessionIntervalTooSmall", "ServerTimeout", "Unknown", "Transferred",
        "ConditionalRequestFailed", "SasCheckRequired"};
    // The unsigned cast turns a negative value into a huge one, so the single comparison below
    // covers both ends and an unknown reason is printed as a number.
    const auto value = static_cast<std::size_t>(reason);
    return value < names.size() ? QString::fromLatin1(names[value]) : QString::number(value);
}

} // namespace

// ---------------------------------------------------------------- the library's calls

FakeSIPEngine::LegPtr FakeSIPEngine::newLeg(const QString &address, const QString &user,
                                            const std::optional<QString> &name)
{
    auto leg = std::make_shared<Leg>();
    // The counter gives each leg its own id: "fake-call-1", "fake-call-2" and so on. The
    // foreign-call set and the Replaces part of an attended transfer both identify a leg by it.
    leg->callId = QStringLiteral("fake-call-") + QString::number(m_nextCallId++);
    leg->address = address;
    leg->remoteUser = user;
    leg->remoteName = name;
    ++m_callLogs;
    return leg;
}

FakeSIPEngine::LegPtr FakeSIPEngine::invite(const QString &address, const std::optional<QString> &name)
{
    // The user part is cut out of the address: "sip:2002@pbx" gives "2002@pbx" after the first
    // colon, then "2002" before the at sign. A port after the domain does no harm, since the
    // second cut drops it with the domain.
    const LegPtr leg = newLeg(address, address.section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0), name);
    m_invited.append(address);
    m_invitedName = name;
    // The first state is reported within the call and the second is queued, so a caller gets its
    // leg back before the call is seen in progress.
    moveNow(leg, State::OutgoingInit, QStringLiteral("Starting outgoing call"));
    moveLater(leg, State::OutgoingInit, State::OutgoingProgress, QStringLiteral("Outgoing call in progress"));
    return leg;
}

// Takes a call that is still ringing and returns 0, or returns -1 and leaves the leg untouched.
// Callers test the result against 0 before they publish anything as answered.
int FakeSIPEngine::accept(const LegPtr &leg)
{
    if (leg->state != State::IncomingReceived && leg->state != State::IncomingEarlyMedia)
        return -1;
    // Video when the caller offered it, as the engine asks.
    leg->video = leg->offersVideo;
    moveNow(leg, State::Connected, QStringLiteral("Connected"));
    moveLater(leg, State::Connected, State::StreamsRunning, QStringLiteral("Streams running"));
    return 0;
}

// Turns a ringing call away with the given reason. The reason is stored once the state check has
// passed, so a refused request leaves declinedWith as it was.
int FakeSIPEngine::decline(const LegPtr &leg, Reason reason)
{
    if (leg->state != State::IncomingReceived && leg->state != State::IncomingEarlyMedia)
        return -1;
    leg->declinedWith = reason;
    moveNow(leg, State::End, QStringLiteral("Call declined"));
    moveLater(leg, State::End, State::Released, QStringLiteral("Call released"));
    return 0;
}

// Ends a call at whatever stage it is, ringing and dialling included; -1 comes back just for one
// that is already over. An Error leg counts as over too.
int FakeSIPEngine::terminate(const LegPtr &leg)
{
    if (leg->state == State::End || leg->state == State::Released || leg->state == State::Error)
        return -1;
    moveNow(leg, State::End, QStringLiteral("Call terminated"));
    moveLater(leg, State::End, State::Released, QStringLiteral("Call released"));
    return 0;
}

// Held until the far end agrees; liblinphone resumes only a call paused.
int FakeSIPEngine::pause(const LegPtr &leg)
{
    // A call the far end holds can be held from this side as well. One that is merely Connected
    // cannot yet: its streams have to be running first.
    if (leg->state != State::StreamsRunning && leg->state != State::PausedByRemote)
        return -1;
    moveNow(leg, State::Pausing, QStringLiteral("Pausing call"));
    moveLater(leg, State::Pausing, State::Paused, QStringLiteral("Call paused"));
    return 0;
}

// A leg still in Pausing is refused here. handleConsultCallState counts on that -1 to postpone the
// resume until Paused is reported.
int FakeSIPEngine::resume(const LegPtr &leg)
{
    if (leg->state != State::Paused)
        return -1;
    moveNow(leg, State::Resuming, QStringLiteral("Resuming"));
    moveLater(leg, State::Resuming, State::StreamsRunning, QStringLiteral("Streams running"));
    return 0;
}

// A transfer request on `leg`. The far end takes it at once: it holds the
// call (or, held from here already, updates it) while it calls the target.
bool FakeSIPEngine::sendRefer(const LegPtr &leg, const QString &target)
{
    // The exchange clears the flag as it reads it, so one refuseNextTransfer() costs exactly one
    // request. A refused request is not added to m_referTo and changes no state.
    if (std::exchange(m_refuseTransfer, false))
        return false;
    m_referTo.append(target);
    m_transferred = leg;
    // True means the request was taken, not that the transfer worked: the outcome arrives later
    // through handleTransferState.
    post([this] { handleTransferState(State::OutgoingInit); });
    // A leg already held from here passes through UpdatedByRemote and ends in Paused again, so the
    // two moves have to be queued in this order. This is the usual path of an attended transfer,
    // whose original call is on hold.
    if (leg->state == State::Paused) {
        moveLater(leg, State::Paused, State::UpdatedByRemote,
                  QStringLiteral("Call updated by remote (while in Paused)"));
        moveLater(leg, State::UpdatedByRemote, State::Paused, QStringLiteral("Call paused"));
    } else {
        moveLater(leg, State::StreamsRunning, State::PausedByRemote, QStringLiteral("Call paused by remote"));
    }
    return true;
}

// Tones travel over the call's audio, which a call has once connected.
bool FakeSIPEngine::hasMedia(const Leg &leg)
{
    // Calls on hold count as having audio, so a tone is still accepted in Paused or
    // PausedByRemote. The ringing and early-media states fall to the default and refuse it.
    switch (leg.state) {
    case State::Connected:
    case State::StreamsRunning:
    case State::Pausing:
    case State::Paused:
    case State::Resuming:
    case State::PausedByRemote:
    case State::UpdatedByRemote:
    case State::Updating:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- calls (SIPCalls)

void FakeSIPEngine::scheduleCallRelease()
{
    // The real engine waits half a second on its clock; here the release is
    // queued behind what the library still reports.
    const std::optional<QUuid> id =
        m_sip.activeCall() ? std::optional<QUuid>(m_sip.activeCall()->id) : std::nullopt;
    // The id is taken now and compared when the release runs, because a new call may have become
    // the active one by then. On a mismatch, or when no id was taken and a call has appeared
    // since, nothing is cleared. With no active call left the rest still runs, which drops the leg
    // and the pending flag.
    post([this, id] {
        if (m_sip.activeCall() && (!id || m_sip.activeCall()->id != *id))
            return;
        setActiveCall(m_sip, std::nullopt);
        m_currentCall.reset();
        setIncomingCallPending(m_sip, false);
        // Comes last, once the call is cleared: a registration put off during the call can now go
        // ahead.
        runDeferredRegister();
    });
}

// Places a call, or a simulated one in demo mode. The old error is wiped before the checks, so a
// message left on the model belongs to this attempt; blank input clears it too and then returns
// without a word.
void FakeSIPEngine::makeCall(const QString &to, const std::optional<QString> &name)
{
    setLastCallError(m_sip, std::nullopt);
    const QString number = trimmed(to);
    if (number.isEmpty())
        return;
    // The sanitized form goes into the SIP address, while the number as typed (minus outer spaces)
    // is what the call, the notification and the log show.
    const std::optional<QString> user = SIPManager::sanitizeDialString(number);
    if (!user) {
        reportCallError(QStringLiteral("Número no válido"));
        log(QStringLiteral("makeCall falló: número no válido"), LogEntry::LogLevel::error, callSource);
        return;
    }
    // A call in the ended state does not block a new one. Its queued release finds a different id
    // in activeCall and leaves the new call alone.
    if (m_sip.activeCall() && m_sip.activeCall()->state != ActiveCallState::ended) {
        reportCallError(QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra"));
        log(QStringLiteral("makeCall ignorado: ya hay una llamada en curso"), LogEntry::LogLevel::warning, callSource);
        return;
    }
    if (m_sip.isDemo()) {
        makeDemoCall(number, name);
        return;
    }
    // The demo branch has to come before this check, as a demo call needs neither a registration
    // nor a core.
    if (!m_sip.registrationState().is(SIPRegistrationState::Kind::registered)) {
        reportCallError(QStringLiteral("Sin conexión con la centralita: la línea no está registrada"));
        log(QStringLiteral("makeCall falló: no registrado"), LogEntry::LogLevel::error, callSource);
        return;
    }
    if (!m_coreStarted || !m_sip.config()) {
        setLastCallError(m_sip, QStringLiteral("Motor SIP no disponible"));
        log(QStringLiteral("makeCall falló: core/config nil"), LogEntry::LogLevel::error, callSource);
        return;
    }
    log(QStringLiteral("Llamando a ") + number + QStringLiteral("..."), LogEntry::LogLevel::sent, callSource);
    // Opens the microphone again, so a mute from an earlier call does not carry over into this
    // one.
    m_micEnabled = true;
    // Published before the INVITE, so the states that the invitation reports find an active call
    // to update.
    setActiveCall(m_sip, ActiveCall::outgoing(number, name));
    if (CallManager *calls = callManager(m_sip))
        calls->notifyOutgoingCall(number, name);
    const QString target = *user + QLatin1Char('@') + m_sip.config()->domain;
    m_currentCall = invite(QStringLiteral("sip:") + target, name);
    m_lastCall = m_currentCall;
    log(QStringLiteral("INVITE enviado a ") + target, LogEntry::LogLevel::sent);
}

// A demo call has no Leg, so m_currentCall stays empty and timers stand in for the far end:
// ringing after 700, active after 1500 more, 2200 in total.
void FakeSIPEngine::makeDemoCall(const QString &number, const std::optional<QString> &name)
{
    log(QStringLiteral("[DEMO] Llamando a ") + number + QStringLiteral("..."), LogEntry::LogLevel::sent, callSource);
    const ActiveCall call = ActiveCall::outgoing(number, name);
    setActiveCall(m_sip, call);
    const QUuid id = call.id;
    after(m_sip, 700, [this, id] {
        // The user may have hung up or dialled again while the timer ran, so both steps look the
        // call up by id before they touch it.
        if (!isCurrentDemoCall(id))
            return;
        modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::ringing; });
        after(m_sip, 1500, [this, id] {
            if (!isCurrentDemoCall(id))
                return;
            modifyActiveCall([at = now(m_sip)](ActiveCall &c) {
                c.state = ActiveCallState::active;
                c.startTime = at;
            });
            log(QStringLiteral("[DEMO] Llamada conectada"), LogEntry::LogLevel::received, callSource);
        });
    });
}

bool FakeSIPEngine::isCurrentDemoCall(const QUuid &id) const
{
    // Leaving demo mode, another call taking the place of this one, or its end are each enough to
    // stop the pending steps.
    const auto &active = m_sip.activeCall();
    return m_sip.isDemo() && active && active->id == id && active->state != ActiveCallState::ended;
}

void FakeSIPEngine::answerCall()
{
    const auto &active = m_sip.activeCall();
    // A start time means the call was answered already, so a second press stops here with a
    // warning instead of accepting twice or restarting the clock.
    const bool ringing = active && active->direction == CallDirection::inbound && !active->startTime
                         && active->state == ActiveCallState::ringing && m_sip.incomingCallPending();
    if (!ringing) {
        log(QStringLiteral("answerCall — no hay ninguna entrante sonando"), LogEntry::LogLevel::warning, callSource);
        return;
    }
    // Shared by the demo and the library paths. The start time set here is what later makes
    // recordEndedCall write the call as answered, with a duration, instead of missed.
    const auto markAnswered = [this] {
        modifyActiveCall([at = now(m_sip)](ActiveCall &c) {
            c.state = ActiveCallState::active;
            c.startTime = at;
        });
        setIncomingCallPending(m_sip, false);
        withdrawIncomingNotification();
    };
    // With a leg present, even demo mode goes through the library path below; this shortcut is for
    // a demo call that exists on the model alone.
    if (m_sip.isDemo() && !m_currentCall) {
        markAnswered();
        log(QStringLiteral("[DEMO] Entrante contestada"), LogEntry::LogLevel::sent, callSource);
        return;
    }
    // The local pointer keeps the leg alive for the whole method, whatever happens to
    // m_currentCall while its states are reported.
    const LegPtr call = m_currentCall;
    // The published call may still look as if it rings after the leg has moved on, so the leg's
    // own state decides. Nothing is marked as answered in that case.
    if (!call || (call->state != State::IncomingReceived && call->state != State::IncomingEarlyMedia)) {
        log(QStringLiteral("answerCall — la llamada SIP ya no está sonando"), LogEntry::LogLevel::warning,
            callSource);
        return;
    }
    if (accept(call) != 0) {
        log(QStringLiteral("answerCall ERROR: liblinphone rechazó aceptar la llamada"), LogEntry::LogLevel::error,
            callSource);
        return;
    }
    markAnswered();
    log(QStringLiteral("Llamada aceptada"), LogEntry::LogLevel::sent, callSource);
}

// Refuses an incoming call that has not been answered, and hangs up if the active call is anything
// else. It clears the call itself instead of leaving that to the End report.
void FakeSIPEngine::rejectCall(bool busy)
{
    const auto &active = m_sip.activeCall();
    // Looser than the test in answerCall: it needs neither the pending flag nor the ringing state,
    // just an inbound call with no start time that has not ended.
    const bool ringing = active && active->direction == CallDirection::inbound && !active->startTime
                         && active->state != ActiveCallState::ended;
    if (!ringing) {
        log(QStringLiteral("rejectCall — no hay entrante sonando; se cuelga la llamada actual"),
            LogEntry::LogLevel::warning, callSource);
        if (m_sip.activeCall())
            hangupCall();
        return;
    }
    if (const LegPtr call = m_currentCall) {
        if (call->state == State::IncomingReceived || call->state == State::IncomingEarlyMedia) {
            // Must come before decline(). Once marked, the End report of this leg is ignored by
            // handleCallState; otherwise it would run recordEndedCall and finishCall on a call
            // that this method closes on its own.
            markForeignCall(call);
            if (decline(call, busy ? Reason::Busy : Reason::Declined) != 0)
                log(QStringLiteral("rejectCall ERROR: liblinphone rechazó declinar la llamada"),
                    LogEntry::LogLevel::error, callSource);
        }
    }
    log(QStringLiteral("Llamada rechazada"), LogEntry::LogLevel::sent, callSource);
    // A copy, because the active call is cleared a few lines below while its number and name are
    // still needed for the history.
    const ActiveCall call = *m_sip.activeCall();
    // Noting the id keeps recordEndedCall from adding a second entry for the same call.
    m_historyLoggedCallId = call.id;
    addHistory(call.remoteNumber, call.remoteName, CallDirection::inbound, CallStatus::missed,
               now(m_sip), std::nullopt);
    setActiveCall(m_sip, std::nullopt);
    setIncomingCallPending(m_sip, false);
    m_currentCall.reset();
    if (m_coreStarted)
        m_micEnabled = true;
    withdrawIncomingNotification();
    log(QStringLiteral("Llamada finalizada"), LogEntry::LogLevel::info, callSource);
    // This path skips finishCall and its queued release, so a postponed registration has to be
    // started from here.
    runDeferredRegister();
}

void FakeSIPEngine::hangupCall()
{
    if (const LegPtr call = m_currentCall) {
        // A leg in Error passes this check but is refused by terminate(), which leads to the error
        // log. The call is finished on the model all the same.
        if (call->state != State::End && call->state != State::Released) {
            if (terminate(call) == 0)
                log(QStringLiteral("BYE enviado"), LogEntry::LogLevel::sent);
            else
                log(QStringLiteral("hangupCall ERROR: liblinphone rechazó colgar"), LogEntry::LogLevel::error);
        }
    } else if (m_sip.isDemo()) {
        // A demo call has no leg to report End, which is where a real call gets its history entry,
        // so the entry is written here. The null leg means nobody took the call elsewhere.
        recordEndedCall(nullptr);
    }
    // Runs whatever terminate() answered. The End report leads to finishCall as well, and that
    // method tolerates a second pass.
    finishCall();
}

void FakeSIPEngine::setMuted(bool muted)
{
    // The microphone belongs to the core, but the mute flag is published regardless, so a demo
    // call shows as muted too.
    if (m_coreStarted)
        m_micEnabled = !muted;
    modifyActiveCall([muted](ActiveCall &c) { c.isMuted = muted; });
    log(QStringLiteral("Micro: ") + (muted ? QStringLiteral("MUTE") : QStringLiteral("ON")), LogEntry::LogLevel::info,
        callSource);
}

void FakeSIPEngine::setHeld(bool held)
{
    if (m_sip.isDemo() && !m_currentCall) {
        if (!m_sip.activeCall())
            return;
        modifyActiveCall([held](ActiveCall &c) {
            c.isOnHold = held;
            c.state = held ? ActiveCallState::onHold : ActiveCallState::active;
        });
        log(QStringLiteral("[DEMO] Llamada ") + (held ? QStringLiteral("en espera") : QStringLiteral("reanudada")),
            LogEntry::LogLevel::info, callSource);
        return;
    }
    const LegPtr call = m_currentCall;
    if (!call)
        return;
    // Pausing counts as held, so a second hold request is just logged as no change. Releasing
    // during Pausing does reach resume(), which refuses it, and the call stays shown as on hold. A
    // call held by the far end is not counted: setHeld(true) then pauses it from this side and
    // setHeld(false) changes nothing.
    const bool paused = call->state == State::Paused || call->state == State::Pausing;
    if (held && !paused) {
        if (pause(call) != 0) {
            log(QStringLiteral("setHeld ERROR: liblinphone rechazó poner en espera"), LogEntry::LogLevel::error,
                callSource);
            return;
        }
        // Shown as on hold right away, without waiting for the queued Paused report, which
        // publishes the same values again.
        modifyActiveCall([](ActiveCall &c) {
            c.isOnHold = true;
            c.state = ActiveCallState::onHold;
        });
        log(QStringLiteral("Llamada en ESPERA"), LogEntry::LogLevel::sent, callSource);
        return;
    }
    if (!held && paused) {
        if (resume(call) != 0) {
            log(QStringLiteral("setHeld ERROR: liblinphone rechazó reanudar"), LogEntry::LogLevel::error, callSource);
            return;
        }
        modifyActiveCall([](ActiveCall &c) {
            c.isOnHold = false;
            c.state = ActiveCallState::active;
        });
        log(QStringLiteral("Llamada REANUDADA"), LogEntry::LogLevel::sent, callSource);
        return;
    }
    log(QStringLiteral("setHeld(") + (held ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(") sin cambios (estado SIP ") + stateName(call->state) + QLatin1Char(')'),
        LogEntry::LogLevel::info, callSource);
}

void FakeSIPEngine::sendDTMF(const QString &key)
{
    const LegPtr call = m_currentCall;
    if (!call || key.isEmpty())
        return;
    // One tone per call: "12" sends just "1". A character outside ASCII is dropped without a log
    // line.
    const QChar c = key.at(0);
    if (c.unicode() >= 0x80)
        return;
    // The library sends a tone only over the call's audio.
    if (hasMedia(*call)) {
        call->dtmf.append(c);
        log(QStringLiteral("DTMF enviado"), LogEntry::LogLevel::sent, callSource);
    } else {
        log(QStringLiteral("DTMF ERROR: liblinphone rechazó el tono"), LogEntry::LogLevel::error, callSource);
    }
}

bool FakeSIPEngine::isForeignCall(const LegPtr &call) const
{
    // Two ways to be foreign: marked by id when it was turned away, or simply not the leg in
    // m_currentCall. The second test cannot tell when m_currentCall is empty, which is why refused
    // calls need the mark.
    if (m_foreignCallIds.contains(call->callId))
        return true;
    return m_currentCall && m_currentCall != call;
}

void FakeSIPEngine::markForeignCall(const LegPtr &call)
{
    m_foreignCallIds.insert(call->callId);
}

void FakeSIPEngine::handleCallState(const LegPtr &call, State state, const QString &message)
{
    using S = State;
    // The order of these three filters matters. The consultation is not m_currentCall, so the
    // foreign check would swallow its reports if it came first.
    if (m_consultCall && m_consultCall == call) {
        handleConsultCallState(state, message);
        return;
    }
    // Also ahead of the foreign check: a call arriving on a busy line differs from m_currentCall
    // and would be ignored instead of being answered with 486.
    if (state == S::IncomingReceived) {
        QString number = call->remoteUser;
        if (number.isEmpty())
            number = QStringLiteral("Desconocido");
        // An empty display name is treated as no name, so the log and the screens fall back to the
        // number.
        const std::optional<QString> name = call->remoteName && !call->remoteName->isEmpty() ? call->remoteName
                                                                                              : std::nullopt;
        log(QStringLiteral("Llamada ENTRANTE de ") + name.value_or(number), LogEntry::LogLevel::received, callSource);
        handleIncomingCall(number, name, call);
        return;
    }
    if (isForeignCall(call)) {
        log(QStringLiteral("Evento ") + stateName(state) + QStringLiteral(" de una llamada ajena — ignorado"),
            LogEntry::LogLevel::info, callSource);
        // Released is the last state of a leg, so its id can be forgotten and the set does not
        // grow with each refused call.
        if (state == S::Released)
            m_foreignCallIds.remove(call->callId);
        return;
    }
    switch (state) {
    case S::OutgoingInit:
    case S::OutgoingProgress:
        // Past the foreign check m_currentCall is either empty or this same leg, so the assignment
        // cannot push out another call.
        m_currentCall = call;
        log(QStringLiteral("Llamada saliente iniciada"), LogEntry::LogLevel::sent, callSource);
        break;
    case S::OutgoingRinging:
        modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::ringing; });
        log(QStringLiteral("Llamada saliente: conectando..."), LogEntry::LogLevel::info, callSource);
        log(QStringLiteral("Remoto sonando (180 Ringing)"), LogEntry::LogLevel::received, callSource);
        break;
    case S::Connected:
    case S::StreamsRunning: {
        const auto &active = m_sip.activeCall();
        // Reached again by StreamsRunning after a hold or a video change. The start time is set
        // just the first time, so the duration covers the whole call, holds included.
        if (!active || !active->startTime) {
            modifyActiveCall([at = now(m_sip)](ActiveCall &c) { c.startTime = at; });
            if (active && active->direction == CallDirection::outbound)
                log(QStringLiteral("Llamada saliente: CONECTADA"), LogEntry::LogLevel::received, callSource);
            log(QStringLiteral("Llamada CONECTADA — audio activo"), LogEntry::LogLevel::received, callSource);
        }
        // Skipped when the call is already shown as active and off hold, so a repeated report
        // publishes nothing here.
        if (!(active && active->state == ActiveCallState::active && !active->isOnHold)) {
            modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::active; });
            modifyActiveCall([](ActiveCall &c) { c.isOnHold = false; });
        }
        setIncomingCallPending(m_sip, false);
        // Repeated on each of these reports, because a re-INVITE from toggleCamera also ends in
        // StreamsRunning and may have changed what was agreed.
        refreshVideoState(call);
        break;
    }
    case S::Paused:
        // A consultation ended while this call was still Pausing, so its resume had to wait until
        // now. The handle is cleared first, which makes it a single attempt. On success the hold
        // is not published, since the call is already shown as active; on failure it falls through
        // and shows the hold.
        if (m_resumeWhenPaused && m_resumeWhenPaused == call) {
            m_resumeWhenPaused.reset();
            if (resume(call) == 0)
                break;
        }
        [[fallthrough]];
    case S::Pausing:
        modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::onHold; });
        modifyActiveCall([](ActiveCall &c) { c.isOnHold = true; });
        log(QStringLiteral("Llamada en espera"), LogEntry::LogLevel::info, callSource);
        break;
    case S::Resuming:
        log(QStringLiteral("Reanudando llamada..."), LogEntry::LogLevel::info, callSource);
        break;
    case S::PausedByRemote:
        // isOnHold is left alone: it stands for a hold made from this side. The next
        // StreamsRunning sets the state back to active.
        modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::onHold; });
        log(QStringLiteral("Llamada en espera (remoto)"), LogEntry::LogLevel::received, callSource);
        break;
    case S::Error: {
        const Reason reason = call->reason;
        log(QStringLiteral("Call ERROR: ") + message + QStringLiteral(" (reason ") + reasonName(reason)
                + QLatin1Char(')'),
            LogEntry::LogLevel::error, callSource);
        reportCallError(SIPManager::callErrorText(int(reason), message));
        if (!m_sip.activeCall()) {
            finishCall();
            break;
        }
        // An empty m_historyLoggedCallId differs from any id, so the first call is recorded too.
        // Storing the id before finishCall means a later End for this call adds no second entry.
        if (m_historyLoggedCallId != m_sip.activeCall()->id) {
            const ActiveCall c = *m_sip.activeCall();
            m_historyLoggedCallId = c.id;
            // A failed call carries no duration, and one that was never answered takes the present
            // moment as its start.
            addHistory(c.remoteNumber, c.remoteName, c.direction, CallStatus::failed,
                       c.startTime.value_or(now(m_sip)), std::nullopt);
        }
        finishCall();
        break;
    }
    case S::End:
        log(QStringLiteral("Llamada FINALIZADA: ") + message, LogEntry::LogLevel::info, callSource);
        // The leg is handed over because it knows whether another device of the extension took or
        // refused the call.
        recordEndedCall(call);
        finishCall();
        break;
    case S::Released:
        log(QStringLiteral("Call released"), LogEntry::LogLevel::info, callSource);
        if (m_resumeWhenPaused && m_resumeWhenPaused == call)
            m_resumeWhenPaused.reset();
        // The leg goes here, but the ended call stays published until the queued release runs. An
        // incoming call in that gap is still turned away.
        if (m_currentCall && m_currentCall == call)
            m_currentCall.reset();
        break;
    default:
        log(QStringLiteral("Call state: ") + stateName(state) + QStringLiteral(" — ") + message,
            LogEntry::LogLevel::info, callSource);
        break;
    }
}

void FakeSIPEngine::handleIncomingCall(const QString &number, const std::optional<QString> &name,
                                       const LegPtr &call)
{
    // The line is free only if all three are empty. An ended call that has not been released yet
    // still counts as busy.
    if (!m_consultCall && !m_sip.activeCall() && !m_currentCall) {
        m_currentCall = call;
        m_lastCall = call;
        if (m_coreStarted)
            m_micEnabled = true;
        setActiveCall(m_sip, ActiveCall::incoming(number, name));
        setIncomingCallPending(m_sip, true);
        applyRingMode();
        if (silentRing(m_sip).isEnabled())
            log(QStringLiteral("Silencio activo: la entrante se muestra SIN sonar en este equipo"),
                LogEntry::LogLevel::info, callSource);
        if (CallManager *calls = callManager(m_sip)) {
            // The answer may come after the manager is gone, so the callback holds a guarded
            // pointer and calls the static log function instead of capturing this engine.
            calls->notifyIncomingCall(number, name, [self = QPointer<SIPManager>(&m_sip)](bool ok) {
                if (!self)
                    return;
                SIPEngine::log(*self, ok ? QStringLiteral("Notificación entrante: OK")
                                         : QStringLiteral("Notificación entrante: falló"),
                               ok ? LogEntry::LogLevel::info : LogEntry::LogLevel::error, callSource);
            });
        }
        return;
    }
    // Chooses the text for the log and nothing more; both cases get the same 486.
    const QString cause = (m_sip.activeCall() && m_sip.activeCall()->state == ActiveCallState::ended)
                              ? QStringLiteral("la llamada anterior aún se está cerrando")
                              : QStringLiteral("ya hay una llamada en curso");
    log(QStringLiteral("Entrante de ") + number + QStringLiteral(" RECHAZADA (486 ocupado): ") + cause,
        LogEntry::LogLevel::warning, callSource);
    // Needed before decline(): when just the ended call is left, m_currentCall may be empty, and
    // the End of this refused leg would then pass for the end of the current call.
    markForeignCall(call);
    decline(call, Reason::Busy);
    // Written here because the foreign mark keeps the leg's End report from reaching
    // recordEndedCall.
    addHistory(number, name, CallDirection::inbound, CallStatus::missed, now(m_sip), std::nullopt);
}

void FakeSIPEngine::recordEndedCall(const LegPtr &call)
{
    // Returns at once for a call already in the history, so End may follow rejectCall, Error or a
    // demo hangup without a duplicate entry.
    if (!m_sip.activeCall() || m_historyLoggedCallId == m_sip.activeCall()->id)
        return;
    const ActiveCall c = *m_sip.activeCall();
    // Stored before the two early returns below, so a call settled on another device stays out of
    // the history for good.
    m_historyLoggedCallId = c.id;
    const Elsewhere elsewhere = call ? call->elsewhere : Elsewhere::no;
    if (!c.startTime && elsewhere == Elsewhere::accepted) {
        log(QStringLiteral("Entrante contestada en otro dispositivo de la extensión"), LogEntry::LogLevel::info,
            callSource);
        return;
    }
    if (!c.startTime && elsewhere == Elsewhere::declined) {
        log(QStringLiteral("Entrante rechazada en otro dispositivo de la extensión"), LogEntry::LogLevel::info,
            callSource);
        return;
    }
    const QDateTime ended = now(m_sip);
    std::optional<int> duration;
    // Answered calls alone have a duration: a start 65 seconds before the end gives 65. Without a
    // start time, inbound or outbound, the entry is missed, begins at the moment it ended and has
    // no duration.
    if (c.startTime)
        duration = static_cast<int>(c.startTime->secsTo(ended));
    addHistory(c.remoteNumber, c.remoteName, c.direction, c.startTime ? CallStatus::answered : CallStatus::missed,
               c.startTime.value_or(ended), duration);
}

void FakeSIPEngine::finishCall()
{
    const auto &active = m_sip.activeCall();
    // Read before the state changes below. On a second pass it keeps the first end time in
    // m_lastEndedCall and avoids a second log line, while the clean-up runs again.
    const bool alreadyEnded = active && active->state == ActiveCallState::ended;
    if (active && !alreadyEnded)
        m_lastEndedCall = SIPManager::EndedCall{active->remoteNumber, active->startTime, now(m_sip)};
    modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::ended; });
    withdrawIncomingNotification();
    if (!alreadyEnded)
        log(QStringLiteral("Llamada finalizada"), LogEntry::LogLevel::info, callSource);
    // Hangs up a consultation still open, so it does not outlive the call it was meant for.
    cleanUpAttendedTransfer();
    resetVideoState();
    if (m_coreStarted)
        m_micEnabled = true;
    // Queued rather than done here, so the ended state stays visible for a while and the leg's
    // remaining reports come first.
    scheduleCallRelease();
}

void FakeSIPEngine::reportCallError(const QString &text)
{
    // The error is stored in either case; the separate notice is requested just when the calls
    // tab, where the user would see it, is not on screen.
    setLastCallError(m_sip, text);
    if (callsTabShown(m_sip))
        return;
    requestCallErrorNotice(m_sip, text);
}

void FakeSIPEngine::withdrawIncomingNotification()
{
    if (CallManager *calls = callManager(m_sip))
        calls->withdrawIncomingCall();
}

void FakeSIPEngine::addHistory(const QString &number, const std::optional<QString> &name, CallDirection direction,
                               CallStatus status, const QDateTime &start, std::optional<int> duration)
{
    recordCall(m_sip, number, name, direction, status, start, duration);
}

// ---------------------------------------------------------------- video (SIPVideo)

void FakeSIPEngine::refreshVideoState(const LegPtr &call)
{
    // Agreed video is the condition for both directions. With video agreed, the camera on and no
    // far-end picture yet, this gives receiving false and sending true. A null leg gives false for
    // both.
    const bool negotiated = call && call->video;
    const bool receiving = negotiated && m_remoteVideoSeen;
    const bool sending = negotiated && m_usingRealCamera;
    const auto &active = m_sip.activeCall();
    // Publishes and logs on a change, not on each report. Without an active call there is nothing
    // to compare with, so it goes in as well.
    if (!(active && active->hasRemoteVideo == receiving && active->isSendingVideo == sending)) {
        modifyActiveCall([&](ActiveCall &c) {
            c.hasRemoteVideo = receiving;
            c.isSendingVideo = sending;
        });
        const auto text = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        log(QStringLiteral("Video state -> receiving: ") + text(receiving) + QStringLiteral(", sending camera: ")
                + text(sending),
            LogEntry::LogLevel::info);
    }
}

void FakeSIPEngine::toggleCamera()
{
    const LegPtr call = m_currentCall;
    if (!call || !m_coreStarted)
        return;
    // The camera chosen as liblinphone lists it here.
    const bool on = !m_usingRealCamera;
    log(on ? QStringLiteral("Camera ON -> FakeCamera: cámara de la prueba")
           : QStringLiteral("Camera OFF -> imagen estática"),
        LogEntry::LogLevel::info);
    m_usingRealCamera = on;
    modifyActiveCall([on](ActiveCall &c) { c.isSendingVideo = on; });
    // With video already agreed, switching the camera just changes the picture that is sent, so no
    // new negotiation is needed.
    if (call->video)
        return;
    // An audio-only call asks for video with a re-INVITE, which the far end takes.
    if (call->state != State::StreamsRunning) {
        log(QStringLiteral("toggleCamera update ERROR: liblinphone rechazó el re-INVITE"), LogEntry::LogLevel::error);
        return;
    }
    // Set before the queued StreamsRunning, whose handler calls refreshVideoState and must find
    // the video agreed.
    call->video = true;
    moveNow(call, State::Updating, QStringLiteral("Updating call"));
    moveLater(call, State::Updating, State::StreamsRunning, QStringLiteral("Streams running"));
    log(QStringLiteral("Video re-INVITE sent"), LogEntry::LogLevel::info);
}

void FakeSIPEngine::resetVideoState()
{
    // Both flags outlive a leg, so they are cleared at the end of a call; otherwise the next one
    // would begin with the camera on or a far-end picture already seen.
    m_usingRealCamera = false;
    m_remoteVideoSeen = false;
}

// ---------------------------------------------------------------- transfers (SIPTransfers)

void FakeSIPEngine::blindTransfer(const QString &to)
{
    const QString number = to.trimmed();
    if (number.isEmpty())
        return;
    const auto user = SIPManager::sanitizeDialString(number);
    if (!user) {
        setLastCallError(m_sip, QStringLiteral("No se pudo transferir: el número no es válido"));
        log(QStringLiteral("Transfer: número no válido"), LogEntry::LogLevel::error);
        return;
    }
    const LegPtr call = m_currentCall;
    if (!call || !m_sip.config())
        return;
    // The call is not ended here: it stays current until the far end hangs up or the transfer is
    // reported as failed.
    if (!sendRefer(call, QStringLiteral("sip:") + *user + QLatin1Char('@') + m_sip.config()->domain)) {
        log(QStringLiteral("Transfer ERROR: liblinphone rechazó el REFER"), LogEntry::LogLevel::error);
        return;
    }
    log(QStringLiteral("REFER a ") + number, LogEntry::LogLevel::sent);
}

void FakeSIPEngine::startAttendedTransfer(const QString &to)
{
    const QString number = to.trimmed();
    if (number.isEmpty())
        return;
    const auto user = SIPManager::sanitizeDialString(number);
    if (!user) {
        setLastCallError(m_sip, QStringLiteral("No se pudo llamar a ") + number
                                    + QStringLiteral(": el número no es válido"));
        log(QStringLiteral("startAttendedTransfer - número no válido"), LogEntry::LogLevel::error);
        return;
    }
    const auto &active = m_sip.activeCall();
    // The start time is the proof that the call was answered, so a call still ringing or dialling
    // cannot open a consultation.
    if (!m_coreStarted || !m_sip.config() || !m_currentCall || !active || !active->startTime
        || active->state == ActiveCallState::ended) {
        log(QStringLiteral("startAttendedTransfer - sin llamada establecida"), LogEntry::LogLevel::warning);
        return;
    }
    if (m_consultCall) {
        log(QStringLiteral("startAttendedTransfer - ya hay una consulta en curso"), LogEntry::LogLevel::warning);
        return;
    }
    // Left over from a previous transfer, a true value would make the End of this consultation
    // skip the step that resumes the original call.
    m_attendedTransferCompleted = false;
    const LegPtr held = m_currentCall;
    m_attendedOriginalCall = held;
    const bool pausedOrPausing = held->state == State::Paused || held->state == State::Pausing;
    // pause() refuses a call that is already held, so it is skipped for one in Paused or Pausing
    // instead of being taken for a failure.
    if (!pausedOrPausing && pause(held) != 0) {
        log(QStringLiteral("startAttendedTransfer ERROR: no se pudo poner la llamada en espera"),
            LogEntry::LogLevel::error);
        m_attendedOriginalCall.reset();
        resume(held);
        return;
    }
    // Placed without waiting for the hold to be confirmed, so the original may still be Pausing
    // when the consultation ends. m_currentCall stays on the original, and m_consultCall is what
    // routes the reports of this leg.
    m_consultCall = invite(QStringLiteral("sip:") + *user + QLatin1Char('@') + m_sip.config()->domain, std::nullopt);
    setAttendedTransferNumber(m_sip, number);
    setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::calling);
    log(QStringLiteral("Transferencia atendida: consultando a ") + number, LogEntry::LogLevel::sent);
}

bool FakeSIPEngine::completeAttendedTransfer()
{
    // A consultation that is still ringing cannot be completed: its state has to be connected.
    if (!m_attendedOriginalCall || !m_consultCall
        || m_sip.attendedTransferState() != SIPManager::AttendedTransferState::connected) {
        log(QStringLiteral("completeAttendedTransfer - la consulta no está establecida"), LogEntry::LogLevel::warning);
        return false;
    }
    // The held party goes to the consulted one, whose dialog it replaces.
    const QString replacing = m_consultCall->address + QStringLiteral("?Replaces=") + m_consultCall->callId;
    // The request goes out on the original call, not on the consultation. If it is refused, the
    // hold and the consultation stay as they were and the user can try again or cancel.
    if (!sendRefer(m_attendedOriginalCall, replacing)) {
        log(QStringLiteral("completeAttendedTransfer ERROR: liblinphone rechazó el REFER"), LogEntry::LogLevel::error);
        setLastCallError(m_sip, QStringLiteral("No se pudo completar la transferencia"));
        return false;
    }
    // From here on the End of the consultation no longer resumes the original call,
    // cancelAttendedTransfer refuses, and finishCall leaves the consultation alone.
    m_attendedTransferCompleted = true;
    log(QStringLiteral("Transferencia atendida: REFER enviado"), LogEntry::LogLevel::sent);
    return true;
}

void FakeSIPEngine::cancelAttendedTransfer()
{
    const LegPtr consult = m_consultCall;
    if (!consult || m_attendedTransferCompleted) {
        log(QStringLiteral("cancelAttendedTransfer - no hay consulta que cancelar"), LogEntry::LogLevel::warning);
        return;
    }
    log(QStringLiteral("Transferencia atendida cancelada: colgando la consulta"), LogEntry::LogLevel::sent);
    // Hanging up is enough while the leg is alive, as its End report brings the original call
    // back. A leg already over refuses terminate(), so the same rules are applied directly below.
    if (consult->state != State::End && consult->state != State::Released && consult->state != State::Error) {
        terminate(consult);
        return;
    }
    handleConsultCallState(State::End, QString());
}

void FakeSIPEngine::handleTransferState(State state)
{
    log(QStringLiteral("Transferencia: ") + stateName(state), LogEntry::LogLevel::info);
    if (state == State::Connected) {
        log(QStringLiteral("Transferencia aceptada por el destino"), LogEntry::LogLevel::received);
    } else if (state == State::Error) {
        log(QStringLiteral("Transferencia FALLIDA — la llamada sigue en este equipo"), LogEntry::LogLevel::error);
        setLastCallError(m_sip, QStringLiteral("La transferencia no se pudo completar"));
        // The attended transfer is open again: clearing the flag lets the user complete or cancel
        // it, and makes the End of the consultation resume the held call as usual.
        if (m_attendedTransferCompleted) {
            m_attendedTransferCompleted = false;
            if (m_consultCall)
                setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::connected);
        }
    }
}

void FakeSIPEngine::handleConsultCallState(State state, const QString &message)
{
    using S = State;
    log(QStringLiteral("Consulta: ") + stateName(state) + QStringLiteral(" - ") + message, LogEntry::LogLevel::info);
    switch (state) {
    case S::OutgoingInit:
    case S::OutgoingProgress:
    case S::OutgoingRinging:
        setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::calling);
        break;
    case S::Connected:
    case S::StreamsRunning:
        setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::connected);
        break;
    case S::Error:
    case S::End:
        // The consultation was used up by the transfer, so the held party must not be resumed. The
        // published state is cleared later, at Released.
        if (m_attendedTransferCompleted)
            break;
        setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::none);
        setAttendedTransferNumber(m_sip, QString());
        // A held call that has ended in the meantime fails this test, so nothing is resumed or
        // shown as active.
        if (const LegPtr held = m_attendedOriginalCall;
            held && (held->state == State::Paused || held->state == State::Pausing)) {
            // In Paused the resume works at once. In Pausing it is refused, and the Paused case of
            // handleCallState finishes the job through m_resumeWhenPaused. The call is shown as
            // active in both cases.
            if (resume(held) != 0 && held->state == State::Pausing)
                m_resumeWhenPaused = held;
            modifyActiveCall([](ActiveCall &c) {
                c.isOnHold = false;
                c.state = ActiveCallState::active;
            });
            log(QStringLiteral("Consulta terminada sin transferir — llamada original reanudada"),
                LogEntry::LogLevel::info);
        }
        m_attendedOriginalCall.reset();
        break;
    case S::Released:
        // Dropped at Released and not at End, so in between the leg's reports still come here and
        // startAttendedTransfer refuses a second consultation.
        m_consultCall.reset();
        if (m_attendedTransferCompleted) {
            setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::none);
            setAttendedTransferNumber(m_sip, QString());
        }
        break;
    default:
        break;
    }
}

void FakeSIPEngine::cleanUpAttendedTransfer()
{
    // m_consultCall itself is kept, so the End and Released that follow are still treated as the
    // consultation's and not as a foreign call's.
    if (const LegPtr consult = m_consultCall) {
        // A completed transfer leaves the consultation to the far ends (the
        // real engine hangs it up after 5 s if they did not).
        if (!m_attendedTransferCompleted)
            terminate(consult);
    }
    setAttendedTransferState(m_sip, SIPManager::AttendedTransferState::none);
    setAttendedTransferNumber(m_sip, QString());
    // m_attendedTransferCompleted is not touched here: the consultation may still report its end
    // and needs the flag; the next startAttendedTransfer clears it.
    m_attendedOriginalCall.reset();
}

/*
 * Takes one call at a time from dialling or ringing to its end and keeps the facade's active call
 * in step with the library's. The user's requests act on m_lin.currentCall; the library's reports
 * come in through handleCallState, which sorts out consult, second and foreign calls before it
 * touches the active one. finishCall shows a call as ended and has it released 500 ms later, while
 * a rejected call or a failed dialling is cleared at once. m_historyLoggedCallId holds the id of
 * the last call dealt with for the history, so that two reports of one end give one entry. In demo
 * mode timers and direct changes stand in for the library.
 */
#include "sip/SIPCalls.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "sip/CallManager.h"
#include "sip/SIPBusyLamps.h"
#include "sip/SIPCoreSetup.h"
#include "sip/SIPRegistration.h"
#include "sip/SIPTransfers.h"
#include "sip/SIPVideo.h"
#include "sip/SilentRingManager.h"

namespace {

const QString callSource = QStringLiteral("CALL");

bool isBlank(QChar c)
{
    return c.isSpace();
}

// Moves an index in from each end until it meets a non-blank. For two blanks, "12" and one blank,
// start is 2 and end is 4, so mid(2, 2) gives "12"; in an all-blank text the two meet and the
// result is empty.
QString trimmed(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

SIPCalls::SIPCalls(SIPManager &sip) : SIPPart(sip) {}

// Leaves the ended call on show for half a second, then removes it along with the library's
// handle.
void SIPCalls::scheduleCallRelease()
{
    const std::optional<QUuid> id = m_sip.m_activeCall ? std::optional<QUuid>(m_sip.m_activeCall->id) : std::nullopt;
    after(500, [this, id] {
        // A new call may be dialled within the 500 ms; its id differs, so the old call's timer
        // leaves it alone. With no active call left the rest still runs.
        if (m_sip.m_activeCall && (!id || m_sip.m_activeCall->id != *id))
            return;
        m_sip.setActiveCall(std::nullopt);
        m_lin.currentCall.reset();
        m_sip.setIncomingCallPending(false);
        // A registration put off because of the call is made up for only now that the call is
        // gone.
        m_sip.m_registration->runDeferredRegister();
    });
}


// Checks the number, then for a call in progress, then the line, and reports the first obstacle.
// The active call is set before the INVITE goes out, so each failure after that point has to take
// it back.
void SIPCalls::makeCall(const QString &to, const std::optional<QString> &name)
{
    m_sip.m_core->wakeCore();
    m_sip.setLastCallError(std::nullopt);
    const QString number = trimmed(to);
    // Blank input is no error, but the previous error has been cleared by now.
    if (number.isEmpty())
        return;
    const std::optional<QString> user = SIPManager::sanitizeDialString(number);
    if (!user) {
        reportCallError(QStringLiteral("Número no válido"));
        log(QStringLiteral("makeCall falló: número no válido"), LogEntry::LogLevel::error, callSource);
        return;
    }
    // A call that has ended but still awaits its release does not stand in the way of a new one.
    if (m_sip.m_activeCall && m_sip.m_activeCall->state != ActiveCallState::ended) {
        reportCallError(QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra"));
        log(QStringLiteral("makeCall ignorado: ya hay una llamada en curso"), LogEntry::LogLevel::warning, callSource);
        return;
    }
    // Decided before the registration and the core are tested, since a demo call uses neither.
    if (m_sip.m_isDemo) {
        makeDemoCall(number, name);
        return;
    }
    if (!m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered)) {
        reportCallError(QStringLiteral("Sin conexión con la centralita: la línea no está registrada"));
        log(QStringLiteral("makeCall falló: no registrado"), LogEntry::LogLevel::error, callSource);
        return;
    }
    if (!m_lin.core || !m_sip.m_config) {
        m_sip.setLastCallError(QStringLiteral("Motor SIP no disponible"));
        log(QStringLiteral("makeCall falló: core/config nil"), LogEntry::LogLevel::error, callSource);
        return;
    }
    auto core = m_lin.core;
    log(QStringLiteral("Llamando a ") + number + QStringLiteral("..."), LogEntry::LogLevel::sent, callSource);
    // Undoes a mute that may be left in the core from before.
    core->enableMic(true);
    // Set before the invitation, so that states reported for the new call find an active call to
    // change.
    m_sip.setActiveCall(ActiveCall::outgoing(number, name));
    if (m_sip.m_callManager)
        m_sip.m_callManager->notifyOutgoingCall(number, name);

    // For failures before the invitation: keeps the text as the last error and removes the active
    // call again.
    const auto failParams = [this](const QString &description) {
        m_sip.setLastCallError(description);
        log(QStringLiteral("makeCall ERROR: ") + description, LogEntry::LogLevel::error);
        m_sip.setActiveCall(std::nullopt);
    };
    // The null pointer asks for the parameters of a new call rather than of an existing one.
    auto params = core->createCallParams(nullptr);
    if (!params)
        return failParams(QStringLiteral("No se pudieron crear los parámetros de la llamada"));
    params->enableAudio(true);
    params->enableVideo(true);
    params->setVideoDirection(linphone::MediaDirection::SendRecv);
    const QString target = *user + QLatin1Char('@') + m_sip.m_config->domain;
    auto address = linphone::Factory::get()->createAddress(ss(QStringLiteral("sip:") + target));
    if (!address)
        return failParams(QStringLiteral("Dirección SIP no válida"));
    if (name && address->setDisplayName(ss(*name)) != 0)
        return failParams(QStringLiteral("Nombre no válido"));
    auto call = core->inviteAddressWithParams(address, params);
    if (!call) {
        m_sip.setLastCallError(QStringLiteral("No se pudo crear la llamada"));
        log(QStringLiteral("INVITE falló — call nil"), LogEntry::LogLevel::error);
        m_sip.setActiveCall(std::nullopt);
        return;
    }
    // handleCallState sets the same handle on the first outgoing states; from then on
    // isForeignCall compares other calls with it.
    m_lin.currentCall = call;
    log(QStringLiteral("INVITE enviado a ") + target, LogEntry::LogLevel::sent);
}

// Plays an outgoing call by timers: it rings after 700 ms and connects 1500 ms later, 2200 ms
// after dialling. Each step tests that the same call is still up.
void SIPCalls::makeDemoCall(const QString &number, const std::optional<QString> &name)
{
    log(QStringLiteral("[DEMO] Llamando a ") + number + QStringLiteral("..."), LogEntry::LogLevel::sent, callSource);
    const ActiveCall call = ActiveCall::outgoing(number, name);
    m_sip.setActiveCall(call);
    const QUuid id = call.id;
    after(700, [this, id] {
        if (!isCurrentDemoCall(id))
            return;
        m_sip.modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::ringing; });
        after(1500, [this, id] {
            if (!isCurrentDemoCall(id))
                return;
            m_sip.modifyActiveCall([at = now()](ActiveCall &c) {
                c.state = ActiveCallState::active;
                c.startTime = at;
            });
            log(QStringLiteral("[DEMO] Llamada conectada"), LogEntry::LogLevel::received, callSource);
        });
    });
}

// Becomes false once the call is hung up or replaced or the demo is over, so steps still waiting
// then do nothing.
bool SIPCalls::isCurrentDemoCall(const QUuid &id) const
{
    const auto &active = m_sip.m_activeCall;
    return m_sip.m_isDemo && active && active->id == id && active->state != ActiveCallState::ended;
}

// Answers only when both the facade and the library say that the call is ringing, and changes the
// facade only after the library has accepted.
void SIPCalls::answerCall()
{
    m_sip.m_core->wakeCore();
    const auto &active = m_sip.m_activeCall;
    // Once answered, a call has a start time and is no longer pending, so a second request stops
    // here.
    const bool ringing = active && active->direction == CallDirection::inbound && !active->startTime
                         && active->state == ActiveCallState::ringing && m_sip.m_incomingCallPending;
    if (!ringing) {
        log(QStringLiteral("answerCall — no hay ninguna entrante sonando"), LogEntry::LogLevel::warning, callSource);
        return;
    }
    const auto markAnswered = [this] {
        m_sip.modifyActiveCall([at = now()](ActiveCall &c) {
            c.state = ActiveCallState::active;
            c.startTime = at;
        });
        m_sip.setIncomingCallPending(false);
        withdrawIncomingNotification();
    };
    // A real library call takes the normal path even in demo mode.
    if (m_sip.m_isDemo && !m_lin.currentCall) {
        markAnswered();
        log(QStringLiteral("[DEMO] Entrante contestada"), LogEntry::LogLevel::sent, callSource);
        return;
    }
    auto call = m_lin.currentCall;
    // The caller may have given up before the facade heard of it, so the library's own state
    // decides. Idle only fills in for a missing call, which the next test refuses anyway.
    const auto state = call ? call->getState() : linphone::Call::State::Idle;
    if (!call
        || (state != linphone::Call::State::IncomingReceived && state != linphone::Call::State::IncomingEarlyMedia)) {
        log(QStringLiteral("answerCall — la llamada SIP ya no está sonando"), LogEntry::LogLevel::warning, callSource);
        return;
    }
    // Stays null without a core or if the library gives no parameters; the call is then accepted
    // with the library's defaults.
    std::shared_ptr<linphone::CallParams> params;
    if (m_lin.core) {
        params = m_lin.core->createCallParams(call);
        if (params)
            params->enableAudio(true);
    }
    const auto remote = call->getRemoteParams();
    // The answer has video only if the caller's offer has it.
    const bool remoteVideo = remote && remote->videoEnabled();
    if (params) {
        params->enableVideo(remoteVideo);
        if (remoteVideo)
            params->setVideoDirection(linphone::MediaDirection::SendRecv);
    }
    const int status = params ? call->acceptWithParams(params) : call->accept();
    // Zero means accepted. After a refusal nothing has been changed, so the call still rings and
    // can be answered again.
    if (status != 0) {
        log(QStringLiteral("answerCall ERROR: liblinphone rechazó aceptar la llamada"), LogEntry::LogLevel::error,
            callSource);
        return;
    }
    markAnswered();
    log(QStringLiteral("Llamada aceptada"), LogEntry::LogLevel::sent, callSource);
}

// Declines a ringing call and clears it at once, without finishCall and its delay; the steps that
// finishCall and the release would do for it are therefore repeated here.
void SIPCalls::rejectCall(bool busy)
{
    m_sip.m_core->wakeCore();
    const auto &active = m_sip.m_activeCall;
    // Wider than the test in answerCall: any incoming call not yet answered or ended counts,
    // pending or not.
    const bool ringing = active && active->direction == CallDirection::inbound && !active->startTime
                         && active->state != ActiveCallState::ended;
    if (!ringing) {
        log(QStringLiteral("rejectCall — no hay entrante sonando; se cuelga la llamada actual"),
            LogEntry::LogLevel::warning, callSource);
        // With no unanswered incoming call, rejecting means hanging up whatever call there is.
        if (m_sip.m_activeCall)
            hangupCall();
        return;
    }
    if (auto call = m_lin.currentCall) {
        const auto state = call->getState();
        if (state == linphone::Call::State::IncomingReceived || state == linphone::Call::State::IncomingEarlyMedia) {
            // Marked first, so the end the library reports for it later is ignored and cannot
            // touch a call that has come in meanwhile.
            markForeignCall(call);
            if (call->decline(busy ? linphone::Reason::Busy : linphone::Reason::Declined) != 0)
                log(QStringLiteral("rejectCall ERROR: liblinphone rechazó declinar la llamada"),
                    LogEntry::LogLevel::error, callSource);
        }
    }
    log(QStringLiteral("Llamada rechazada"), LogEntry::LogLevel::sent, callSource);
    // A copy, because the original is cleared before the method is done.
    const ActiveCall call = *m_sip.m_activeCall;
    m_historyLoggedCallId = call.id;
    // A rejected call enters the history as missed, without a duration.
    addHistory(call.remoteNumber, call.remoteName, CallDirection::inbound, CallStatus::missed,
               now(), std::nullopt);
    m_sip.setActiveCall(std::nullopt);
    m_sip.setIncomingCallPending(false);
    m_lin.currentCall.reset();
    if (m_lin.core)
        m_lin.core->enableMic(true);
    withdrawIncomingNotification();
    log(QStringLiteral("Llamada finalizada"), LogEntry::LogLevel::info, callSource);
    // scheduleCallRelease is not used on this path, so the postponed registration is run from
    // here.
    m_sip.m_registration->runDeferredRegister();
}

// The call counts as over for the user whatever the library answers: a refused terminate() is only
// logged. The history entry of a library call comes with its End, through recordEndedCall.
void SIPCalls::hangupCall()
{
    m_sip.m_core->wakeCore();
    if (auto call = m_lin.currentCall) {
        const auto state = call->getState();
        if (state != linphone::Call::State::End && state != linphone::Call::State::Released) {
            if (call->terminate() == 0)
                log(QStringLiteral("BYE enviado"), LogEntry::LogLevel::sent);
            else
                log(QStringLiteral("hangupCall ERROR: liblinphone rechazó colgar"), LogEntry::LogLevel::error);
        }
    } else if (m_sip.m_isDemo) {
        // No library call, so no end state from it: the demo's call goes
        // into the history here.
        recordEndedCall(nullptr);
    }
    finishCall();
}

// The library wants to know whether the microphone is on, hence the negation. Without a core only
// the flag on the active call changes.
void SIPCalls::setMuted(bool muted)
{
    if (m_lin.core)
        m_lin.core->enableMic(!muted);
    m_sip.modifyActiveCall([muted](ActiveCall &c) { c.isMuted = muted; });
    log(QStringLiteral("Micro: ") + (muted ? QStringLiteral("MUTE") : QStringLiteral("ON")), LogEntry::LogLevel::info,
        callSource);
}

// Holds or resumes through the library and updates the active call only if the library takes the
// request. The Pausing and Paused reports that follow set the same values again.
void SIPCalls::setHeld(bool held)
{
    m_sip.m_core->wakeCore();
    if (m_sip.m_isDemo && !m_lin.currentCall) {
        if (!m_sip.m_activeCall)
            return;
        m_sip.modifyActiveCall([held](ActiveCall &c) {
            c.isOnHold = held;
            c.state = held ? ActiveCallState::onHold : ActiveCallState::active;
        });
        log(QStringLiteral("[DEMO] Llamada ") + (held ? QStringLiteral("en espera") : QStringLiteral("reanudada")),
            LogEntry::LogLevel::info, callSource);
        return;
    }
    auto call = m_lin.currentCall;
    if (!call)
        return;
    const auto state = call->getState();
    // Pausing counts as paused, so a second hold request sent while the first is under way is not
    // sent to the library.
    const bool paused = state == linphone::Call::State::Paused || state == linphone::Call::State::Pausing;
    if (held && !paused) {
        if (call->pause() != 0) {
            log(QStringLiteral("setHeld ERROR: liblinphone rechazó poner en espera"), LogEntry::LogLevel::error,
                callSource);
            return;
        }
        m_sip.modifyActiveCall([](ActiveCall &c) {
            c.isOnHold = true;
            c.state = ActiveCallState::onHold;
        });
        log(QStringLiteral("Llamada en ESPERA"), LogEntry::LogLevel::sent, callSource);
        return;
    }
    if (!held && paused) {
        if (call->resume() != 0) {
            log(QStringLiteral("setHeld ERROR: liblinphone rechazó reanudar"), LogEntry::LogLevel::error, callSource);
            return;
        }
        m_sip.modifyActiveCall([](ActiveCall &c) {
            c.isOnHold = false;
            c.state = ActiveCallState::active;
        });
        log(QStringLiteral("Llamada REANUDADA"), LogEntry::LogLevel::sent, callSource);
        return;
    }
    // Reached when the library is already where the request wants it, for instance setHeld(true)
    // while pausing.
    log(QStringLiteral("setHeld(") + (held ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(") sin cambios (estado SIP ") + callStateName(int(state)) + QLatin1Char(')'),
        LogEntry::LogLevel::info, callSource);
}

// Sends only the first character: "12" gives the tone for 1.
void SIPCalls::sendDTMF(const QString &key)
{
    m_sip.m_core->wakeCore();
    auto call = m_lin.currentCall;
    if (!call || key.isEmpty())
        return;
    const QChar c = key.at(0);
    // The library takes a plain char, and the cast would cut a larger code down to some other
    // character.
    if (c.unicode() >= 0x80)
        return;
    if (call->sendDtmf(static_cast<char>(c.unicode())) == 0)
        log(QStringLiteral("DTMF enviado"), LogEntry::LogLevel::sent, callSource);
    else
        log(QStringLiteral("DTMF ERROR: liblinphone rechazó el tono"), LogEntry::LogLevel::error, callSource);
}

// Foreign means marked by us or different from the current call. While there is no current call,
// an unmarked one is not foreign, which lets a new outgoing call become current.
bool SIPCalls::isForeignCall(const std::shared_ptr<linphone::Call> &call) const
{
    const QString id = callIdOf(call);
    if (!id.isEmpty() && m_foreignCallIds.contains(id))
        return true;
    return m_lin.currentCall && !isSameCall(m_lin.currentCall, call);
}

void SIPCalls::markForeignCall(const std::shared_ptr<linphone::Call> &call)
{
    const QString id = callIdOf(call);
    // An empty id could stand for several calls, so it is not kept; such a call is told apart only
    // by comparison with the current one.
    if (!id.isEmpty())
        m_foreignCallIds.insert(id);
}

// Sorts the report before acting on it. The order matters: consult call, new incoming call,
// foreign call, call already hung up, and only then the active call's own states.
void SIPCalls::handleCallState(const std::shared_ptr<linphone::Call> &call, int stateValue, const QString &message)
{
    using S = linphone::Call::State;
    const auto state = static_cast<S>(stateValue);
    // A call opens and closes its own transports (and may open a connection).
    m_sip.m_core->transportsChanged();
    // Comes before the foreign test, which would drop the reports of a consult call because it is
    // not the current one.
    if (m_lin.consultCall && isSameCall(m_lin.consultCall, call)) {
        m_sip.m_transfers->handleConsultCallState(stateValue, message);
        return;
    }
    // Also before the foreign test: a second incoming call differs from the current one and would
    // be ignored there instead of being declined as busy.
    if (state == S::IncomingReceived) {
        const auto remote = call->getRemoteAddress();
        QString number = remote ? qs(remote->getUsername()) : QString();
        if (number.isEmpty())
            number = QStringLiteral("Desconocido");
        std::optional<QString> name;
        if (remote && !remote->getDisplayName().empty())
            name = qs(remote->getDisplayName());
        log(QStringLiteral("Llamada ENTRANTE de ") + name.value_or(number), LogEntry::LogLevel::received, callSource);
        handleIncomingCall(number, name, call);
        return;
    }
    if (isForeignCall(call)) {
        log(QStringLiteral("Evento ") + callStateName(stateValue) + QStringLiteral(" de una llamada ajena — ignorado"),
            LogEntry::LogLevel::info, callSource);
        // Released is the last state of a call, so its id can be forgotten and the set does not
        // keep growing.
        if (state == S::Released) {
            const QString id = callIdOf(call);
            if (!id.isEmpty())
                m_foreignCallIds.remove(id);
        }
        return;
    }
    // Hung up here, the call is over for the user whatever the library still
    // reports of it (an answer or a hold queued before the hang-up): only its
    // end still counts, for the history.
    const auto &active = m_sip.m_activeCall;
    if (active && active->state == ActiveCallState::ended && state != S::End && state != S::Error
        && state != S::Released) {
        log(QStringLiteral("Evento ") + callStateName(stateValue)
                + QStringLiteral(" de una llamada ya colgada — ignorado"),
            LogEntry::LogLevel::info, callSource);
        return;
    }
    switch (state) {
    case S::OutgoingInit:
    case S::OutgoingProgress:
        m_lin.currentCall = call;
        log(QStringLiteral("Llamada saliente iniciada"), LogEntry::LogLevel::sent, callSource);
        break;
    case S::OutgoingRinging:
        m_sip.modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::ringing; });
        log(QStringLiteral("Llamada saliente: conectando..."), LogEntry::LogLevel::info, callSource);
        log(QStringLiteral("Remoto sonando (180 Ringing)"), LogEntry::LogLevel::received, callSource);
        break;
    case S::Connected:
    // Both states come for one call, and StreamsRunning comes again after a hold. The start time
    // is therefore set only if missing, and the duration counts from the first connection; for an
    // incoming call answerCall has set it already.
    case S::StreamsRunning: {
        if (!active || !active->startTime) {
            m_sip.modifyActiveCall([at = now()](ActiveCall &c) { c.startTime = at; });
            if (active && active->direction == CallDirection::outbound)
                log(QStringLiteral("Llamada saliente: CONECTADA"), LogEntry::LogLevel::received, callSource);
            log(QStringLiteral("Llamada CONECTADA — audio activo"), LogEntry::LogLevel::received, callSource);
        }
        // Brings the call back from either side's hold, and changes nothing when it is already
        // active.
        if (!(active && active->state == ActiveCallState::active && !active->isOnHold)) {
            m_sip.modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::active; });
            m_sip.modifyActiveCall([](ActiveCall &c) { c.isOnHold = false; });
        }
        m_sip.setIncomingCallPending(false);
        m_sip.m_video->refreshVideoState(call);
        break;
    }
    case S::Paused:
        // Resumes the call as soon as its hold is complete. The mark is cleared first so that it
        // works only once; if the resume is refused, the call falls through and is shown as held.
        if (m_lin.resumeWhenPaused && isSameCall(m_lin.resumeWhenPaused, call)) {
            m_lin.resumeWhenPaused.reset();
            if (call->resume() == 0)
                break;
        }
        [[fallthrough]];
    case S::Pausing:
        m_sip.modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::onHold; });
        m_sip.modifyActiveCall([](ActiveCall &c) { c.isOnHold = true; });
        log(QStringLiteral("Llamada en espera"), LogEntry::LogLevel::info, callSource);
        break;
    case S::Resuming:
        log(QStringLiteral("Reanudando llamada..."), LogEntry::LogLevel::info, callSource);
        break;
    // Only the state changes: isOnHold is left for a hold made on this side.
    case S::PausedByRemote:
        m_sip.modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::onHold; });
        log(QStringLiteral("Llamada en espera (remoto)"), LogEntry::LogLevel::received, callSource);
        break;
    case S::Error: {
        const int reason = int(call->getReason());
        log(QStringLiteral("Call ERROR: ") + message + QStringLiteral(" (reason ") + reasonName(reason) + QLatin1Char(')'),
            LogEntry::LogLevel::error, callSource);
        reportCallError(SIPManager::callErrorText(reason, message));
        // With no active call there is nothing for the history, but the transfer, the video and
        // the microphone still have to be reset.
        if (!m_sip.m_activeCall) {
            finishCall();
            break;
        }
        // The failed entry starts at the connection if there was one, otherwise now, and has no
        // duration. Noting the id keeps a later End from adding a second entry.
        if (m_historyLoggedCallId != m_sip.m_activeCall->id) {
            const ActiveCall c = *m_sip.m_activeCall;
            m_historyLoggedCallId = c.id;
            addHistory(c.remoteNumber, c.remoteName, c.direction, CallStatus::failed,
                       c.startTime.value_or(now()), std::nullopt);
        }
        finishCall();
        break;
    }
    case S::End:
        log(QStringLiteral("Llamada FINALIZADA: ") + message, LogEntry::LogLevel::info, callSource);
        recordEndedCall(call);
        finishCall();
        break;
    case S::Released:
        log(QStringLiteral("Call released"), LogEntry::LogLevel::info, callSource);
        if (m_lin.resumeWhenPaused && isSameCall(m_lin.resumeWhenPaused, call))
            m_lin.resumeWhenPaused.reset();
        // By now a newer call may be the current one, so the handle is dropped only if it is this
        // call's.
        if (m_lin.currentCall && isSameCall(m_lin.currentCall, call))
            m_lin.currentCall.reset();
        break;
    default:
        log(QStringLiteral("Call state: ") + callStateName(stateValue) + QStringLiteral(" — ") + message,
            LogEntry::LogLevel::info, callSource);
        break;
    }
}

// Takes the call only if there is no consult call, no active call and no current handle; otherwise
// it is declined as busy. A call that ended less than 500 ms ago still counts as active here.
void SIPCalls::handleIncomingCall(const QString &number, const std::optional<QString> &name,
                                    const std::shared_ptr<linphone::Call> &call)
{
    if (!m_lin.consultCall && !m_sip.m_activeCall && !m_lin.currentCall) {
        m_lin.currentCall = call;
        if (m_lin.core)
            m_lin.core->enableMic(true);
        m_sip.setActiveCall(ActiveCall::incoming(number, name));
        m_sip.setIncomingCallPending(true);
        m_sip.m_core->applyRingMode();
        if (m_sip.m_silentRing.isEnabled())
            log(QStringLiteral("Silencio activo: la entrante se muestra SIN sonar en este equipo"),
                LogEntry::LogLevel::info, callSource);
        if (m_sip.m_callManager) {
            // The result may arrive after the manager is gone; the QPointer is then null and the
            // callback returns.
            m_sip.m_callManager->notifyIncomingCall(number, name, [self = QPointer<SIPManager>(&m_sip)](bool ok) {
                if (!self)
                    return;
                if (ok)
                    self->log(QStringLiteral("Notificación entrante: OK"), LogEntry::LogLevel::info, callSource);
                else
                    self->log(QStringLiteral("Notificación entrante: falló"), LogEntry::LogLevel::error, callSource);
            });
        }
        return;
    }
    const QString cause = (m_sip.m_activeCall && m_sip.m_activeCall->state == ActiveCallState::ended)
                              ? QStringLiteral("la llamada anterior aún se está cerrando")
                              : QStringLiteral("ya hay una llamada en curso");
    log(QStringLiteral("Entrante de ") + number + QStringLiteral(" RECHAZADA (486 ocupado): ") + cause,
        LogEntry::LogLevel::warning, callSource);
    // The mark still holds after the current call is released, when comparing handles would no
    // longer tell this call apart.
    markForeignCall(call);
    call->decline(linphone::Reason::Busy);
    addHistory(number, name, CallDirection::inbound, CallStatus::missed, now(), std::nullopt);
}

// Writes the history entry of the active call, once per id. The call may be null, as for a demo
// call; the entry then rests on the active call alone.
void SIPCalls::recordEndedCall(const std::shared_ptr<linphone::Call> &call)
{
    if (!m_sip.m_activeCall || m_historyLoggedCallId == m_sip.m_activeCall->id)
        return;
    const ActiveCall c = *m_sip.m_activeCall;
    // Noted before the returns below, so a call taken or declined on another device gets no entry
    // now and none from a later report.
    m_historyLoggedCallId = c.id;
    std::optional<linphone::Call::Status> status;
    if (call) {
        if (auto callLog = call->getCallLog())
            status = callLog->getStatus();
    }
    // Counts only for a call not answered here. Without a call log the status is empty and equals
    // neither value.
    if (!c.startTime && status == linphone::Call::Status::AcceptedElsewhere) {
        log(QStringLiteral("Entrante contestada en otro dispositivo de la extensión"), LogEntry::LogLevel::info,
            callSource);
        return;
    }
    if (!c.startTime && status == linphone::Call::Status::DeclinedElsewhere) {
        log(QStringLiteral("Entrante rechazada en otro dispositivo de la extensión"), LogEntry::LogLevel::info,
            callSource);
        return;
    }
    const QDateTime ended = now();
    std::optional<int> duration;
    // From connection to end: 10:00:00 to 10:01:30 gives 90 seconds. A call that never connected
    // has no duration, is entered as missed and takes its end time as its start.
    if (c.startTime)
        duration = static_cast<int>(c.startTime->secsTo(ended));
    addHistory(c.remoteNumber, c.remoteName, c.direction, c.startTime ? CallStatus::answered : CallStatus::missed,
               c.startTime.value_or(ended), duration);
}

// Runs twice for a call hung up here, first at the hang-up and again at the library's End. The
// second run leaves m_lastEndedCall and the log as they are and only repeats the resets.
void SIPCalls::finishCall()
{
    // A local hang-up ends the call at once; the library's End for it comes
    // later and must not announce the end a second time.
    const auto &active = m_sip.m_activeCall;
    // Read before the state is changed below: active refers to the facade's own value and would
    // then say ended in every case.
    const bool alreadyEnded = active && active->state == ActiveCallState::ended;
    if (active && !alreadyEnded)
        m_lastEndedCall = SIPManager::EndedCall{active->remoteNumber, active->startTime, now()};
    m_sip.modifyActiveCall([](ActiveCall &c) { c.state = ActiveCallState::ended; });
    withdrawIncomingNotification();
    if (!alreadyEnded)
        log(QStringLiteral("Llamada finalizada"), LogEntry::LogLevel::info, callSource);
    m_sip.m_transfers->cleanUpAttendedTransfer();
    m_sip.m_video->resetVideoState();
    // A call may end muted; the next one must not start that way.
    if (m_lin.core)
        m_lin.core->enableMic(true);
    scheduleCallRelease();
}

// The text is stored in any case, but the extra notice goes out only while the calls tab is not on
// show. If no callback is set, the tab counts as not shown.
void SIPCalls::reportCallError(const QString &text)
{
    m_sip.setLastCallError(text);
    if (m_sip.m_options.callsTabShown && m_sip.m_options.callsTabShown())
        return;
    Q_EMIT m_sip.callErrorNoticeRequested(text);
}


void SIPCalls::withdrawIncomingNotification()
{
    if (m_sip.m_callManager)
        m_sip.m_callManager->withdrawIncomingCall();
}

// Stores nothing itself: the entry leaves as a signal of the facade. An absent duration means that
// the call was not answered or that it failed.
void SIPCalls::addHistory(const QString &number, const std::optional<QString> &name, CallDirection direction,
                            CallStatus status, const QDateTime &start, std::optional<int> duration)
{
    Q_EMIT m_sip.callRecorded(number, name, direction, status, start, duration);
}

/*
 * Transfers the current call, either blindly or after consulting the target on a second call. A
 * consultation holds the original call, dials the target, and then either joins the two with a
 * REFER or gives up and resumes the original. The handles of both legs live in the shared library
 * state, and events of the consultation leg drive the published transfer state. One flag, set once
 * the REFER has been accepted for sending, decides whether the end of the consultation means
 * success or a return to the held call.
 */
#include "sip/SIPTransfers.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "sip/SIPCalls.h"
#include "sip/SIPCoreSetup.h"

namespace {

QString trimmedText(const QString &text)
{
    return text.trimmed();
}

// Pausing counts as held too: the hold has been asked for, even if the other side has not
// confirmed it yet.
bool isPausedOrPausing(const std::shared_ptr<linphone::Call> &call)
{
    if (!call)
        return false;
    const auto state = call->getState();
    return state == linphone::Call::State::Paused || state == linphone::Call::State::Pausing;
}

} // namespace

SIPTransfers::SIPTransfers(SIPManager &sip) : SIPPart(sip) {}

void SIPTransfers::blindTransfer(const QString &to)
{
    m_sip.m_core->wakeCore();
    const QString number = trimmedText(to);
    if (number.isEmpty())
        return;
    // Reduces the text to something that can be dialled, or to nothing. Only its result goes into
    // the SIP address; the text as typed serves for messages.
    const auto user = SIPManager::sanitizeDialString(number);
    if (!user) {
        m_sip.setLastCallError(QStringLiteral("No se pudo transferir: el número no es válido"));
        log(QStringLiteral("Transfer: número no válido"), LogEntry::LogLevel::error);
        return;
    }
    auto call = m_lin.currentCall;
    if (!call || !m_sip.m_config)
        return;
    const QString target = QStringLiteral("sip:") + *user + QLatin1Char('@') + m_sip.m_config->domain;
    auto address = linphone::Factory::get()->createAddress(ss(target));
    if (!address) {
        log(QStringLiteral("Transfer ERROR: dirección SIP no válida"), LogEntry::LogLevel::error);
        return;
    }
    // Zero only means that the library took the request. Whether the target accepts is learned
    // later, in handleTransferState().
    if (call->transferTo(address) != 0) {
        log(QStringLiteral("Transfer ERROR: liblinphone rechazó el REFER"), LogEntry::LogLevel::error);
        return;
    }
    log(QStringLiteral("REFER a ") + number, LogEntry::LogLevel::sent);
}

void SIPTransfers::startAttendedTransfer(const QString &to)
{
    m_sip.m_core->wakeCore();
    const QString number = trimmedText(to);
    if (number.isEmpty())
        return;
    const auto user = SIPManager::sanitizeDialString(number);
    if (!user) {
        m_sip.setLastCallError(QStringLiteral("No se pudo llamar a ") + number
                               + QStringLiteral(": el número no es válido"));
        log(QStringLiteral("startAttendedTransfer - número no válido"), LogEntry::LogLevel::error);
        return;
    }
    // The start time is what marks the call as established: one that is still ringing has none and
    // cannot be held for a consultation.
    if (!m_lin.core || !m_sip.m_config || !m_lin.currentCall || !m_sip.m_activeCall || !m_sip.m_activeCall->startTime
        || m_sip.m_activeCall->state == ActiveCallState::ended) {
        log(QStringLiteral("startAttendedTransfer - sin llamada establecida"), LogEntry::LogLevel::warning);
        return;
    }
    // One consultation at a time. The handle stays set until the old leg is released, so a new one
    // can be refused for a moment after the previous has ended.
    if (m_lin.consultCall) {
        log(QStringLiteral("startAttendedTransfer - ya hay una consulta en curso"), LogEntry::LogLevel::warning);
        return;
    }
    // A value left from an earlier transfer would make the end of this consultation look like a
    // success and leave the original call on hold.
    m_attendedTransferCompleted = false;
    auto held = m_lin.currentCall;
    m_lin.attendedOriginalCall = held;

    // Undoes what was begun: both handles are dropped and the original call is asked to resume. It
    // is captured by value, so it does not depend on the handle being reset.
    const auto fail = [this, held](const QString &description) {
        log(QStringLiteral("startAttendedTransfer ERROR: ") + description, LogEntry::LogLevel::error);
        m_lin.attendedOriginalCall.reset();
        m_lin.consultCall.reset();
        held->resume();
    };
    // A call that the user has already put on hold is not paused a second time.
    if (!isPausedOrPausing(held) && held->pause() != 0)
        return fail(QStringLiteral("no se pudo poner la llamada en espera"));
    auto params = m_lin.core->createCallParams(nullptr);
    if (!params)
        return fail(QStringLiteral("no se pudieron crear los parámetros de la consulta"));
    params->enableAudio(true);
    params->enableVideo(false);
    const QString target = QStringLiteral("sip:") + *user + QLatin1Char('@') + m_sip.m_config->domain;
    auto address = linphone::Factory::get()->createAddress(ss(target));
    if (!address)
        return fail(QStringLiteral("dirección SIP no válida"));
    m_lin.consultCall = m_lin.core->inviteAddressWithParams(address, params);
    if (m_lin.consultCall) {
        // Published only once the INVITE exists, so the failure path below has no transfer state
        // to take back.
        m_sip.setAttendedTransferNumber(number);
        m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::calling);
        log(QStringLiteral("Transferencia atendida: consultando a ") + number, LogEntry::LogLevel::sent);
        return;
    }
    log(QStringLiteral("Transferencia atendida: el INVITE de consulta falló"), LogEntry::LogLevel::error);
    m_sip.setLastCallError(QStringLiteral("No se pudo llamar a ") + number);
    m_lin.attendedOriginalCall.reset();
    held->resume();
}

bool SIPTransfers::completeAttendedTransfer()
{
    m_sip.m_core->wakeCore();
    // Both legs must exist and the consultation must have been answered; a target that is still
    // ringing cannot be joined this way.
    if (!m_lin.attendedOriginalCall || !m_lin.consultCall
        || m_sip.m_attendedTransferState != SIPManager::AttendedTransferState::connected) {
        log(QStringLiteral("completeAttendedTransfer - la consulta no está establecida"), LogEntry::LogLevel::warning);
        return false;
    }
    if (m_lin.attendedOriginalCall->transferToAnother(m_lin.consultCall) != 0) {
        log(QStringLiteral("completeAttendedTransfer ERROR: liblinphone rechazó el REFER"), LogEntry::LogLevel::error);
        m_sip.setLastCallError(QStringLiteral("No se pudo completar la transferencia"));
        return false;
    }
    // Set only after the REFER was taken. If it was refused, the consultation goes on and can
    // still be cancelled or completed.
    m_attendedTransferCompleted = true;
    log(QStringLiteral("Transferencia atendida: REFER enviado"), LogEntry::LogLevel::sent);
    // True means the REFER was sent; a later failure is reported through handleTransferState(),
    // which takes the flag back.
    return true;
}

// Gives up the consultation: its leg is ended, and its End event (not yet a
// completed transfer) resumes the held call through the consultation rules.
void SIPTransfers::cancelAttendedTransfer()
{
    m_sip.m_core->wakeCore();
    auto consult = m_lin.consultCall;
    // Once the REFER is out the consultation can no longer be cancelled, unless the transfer fails
    // and the flag is cleared.
    if (!consult || m_attendedTransferCompleted) {
        log(QStringLiteral("cancelAttendedTransfer - no hay consulta que cancelar"), LogEntry::LogLevel::warning);
        return;
    }
    log(QStringLiteral("Transferencia atendida cancelada: colgando la consulta"), LogEntry::LogLevel::sent);
    const auto state = consult->getState();
    if (state != linphone::Call::State::End && state != linphone::Call::State::Released
        && state != linphone::Call::State::Error) {
        consult->terminate();
        return;
    }
    // The consultation is already over: resume here rather than wait for an
    // event that has come and gone.
    handleConsultCallState(int(linphone::Call::State::End), QString());
}

void SIPTransfers::handleTransferState(int stateValue)
{
    log(QStringLiteral("Transferencia: ") + callStateName(stateValue), LogEntry::LogLevel::info);
    const auto state = static_cast<linphone::Call::State>(stateValue);
    if (state == linphone::Call::State::Connected) {
        log(QStringLiteral("Transferencia aceptada por el destino"), LogEntry::LogLevel::received);
    } else if (state == linphone::Call::State::Error) {
        log(QStringLiteral("Transferencia FALLIDA — la llamada sigue en este equipo"), LogEntry::LogLevel::error);
        m_sip.setLastCallError(QStringLiteral("La transferencia no se pudo completar"));
        // The transfer failed but the consultation may still be up. Going back to connected lets
        // the user complete or cancel it again, and its end will once more resume the held call.
        if (m_attendedTransferCompleted) {
            m_attendedTransferCompleted = false;
            if (m_lin.consultCall)
                m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::connected);
        }
    }
}

void SIPTransfers::handleConsultCallState(int stateValue, const QString &message)
{
    using S = linphone::Call::State;
    log(QStringLiteral("Consulta: ") + callStateName(stateValue) + QStringLiteral(" - ") + message,
        LogEntry::LogLevel::info);
    switch (static_cast<S>(stateValue)) {
    case S::OutgoingInit:
    case S::OutgoingProgress:
    case S::OutgoingRinging:
        m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::calling);
        break;
    case S::Connected:
    case S::StreamsRunning:
        m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::connected);
        break;
    case S::Error:
    case S::End:
        // After a REFER the end of this leg is expected, so the held call is left alone; the
        // published state is cleared when the leg is released.
        if (m_attendedTransferCompleted)
            break;
        m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::none);
        m_sip.setAttendedTransferNumber(QString());
        if (auto held = m_lin.attendedOriginalCall; held && isPausedOrPausing(held)) {
            // A resume can be refused while the hold is still being negotiated. The call is then
            // kept aside to be resumed when the hold completes; other refusals are not retried
            // here.
            if (held->resume() != 0 && held->getState() == linphone::Call::State::Pausing)
                m_lin.resumeWhenPaused = held;
            // The call is shown as active at once, even if the resume has to wait. Without a
            // published call this does nothing.
            m_sip.modifyActiveCall([](ActiveCall &c) {
                c.isOnHold = false;
                c.state = ActiveCallState::active;
            });
            log(QStringLiteral("Consulta terminada sin transferir — llamada original reanudada"),
                LogEntry::LogLevel::info);
        }
        // A repeated End or Error then finds no held call and resumes nothing twice.
        m_lin.attendedOriginalCall.reset();
        break;
    // The last event of the leg, and the point where its handle is dropped, which makes room for
    // another consultation.
    case S::Released:
        m_lin.consultCall.reset();
        if (m_attendedTransferCompleted) {
            m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::none);
            m_sip.setAttendedTransferNumber(QString());
        }
        break;
    default:
        break;
    }
}

void SIPTransfers::cleanUpAttendedTransfer()
{
    if (auto consult = m_lin.consultCall) {
        // After a REFER the other side normally ends the consultation leg itself, so it gets a
        // nominal five seconds before it is hung up from here. Without one nobody else would end
        // it, and it is terminated at once.
        if (m_attendedTransferCompleted)
            after(5000, [this, consult] { hangUpOrphanConsult(consult); });
        else
            consult->terminate();
    }
    m_sip.setAttendedTransferState(SIPManager::AttendedTransferState::none);
    m_sip.setAttendedTransferNumber(QString());
    // With the handle gone, an End of the consultation that arrives later has no original call to
    // resume.
    m_lin.attendedOriginalCall.reset();
}

void SIPTransfers::hangUpOrphanConsult(const std::shared_ptr<linphone::Call> &call)
{
    // By now the leg may have been released, or a new consultation may have taken its place; only
    // the one this check was set for is hung up.
    if (m_lin.consultCall != call)
        return;
    const auto state = call->getState();
    if (state == linphone::Call::State::End || state == linphone::Call::State::Released)
        return;
    log(QStringLiteral("Consulta huérfana tras transferir — colgando"), LogEntry::LogLevel::warning);
    call->terminate();
}

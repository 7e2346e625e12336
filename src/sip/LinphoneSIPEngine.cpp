/*
 * Builds the engine from its parts and forwards the facade's requests to them with little added on
 * the way. The constructor creates the library's handles and then the parts, and sets a raw
 * pointer to each on the facade as soon as it exists; the destructor ends subscriptions, calls and
 * core and sets those pointers back to null. Only forgetAccount does work of its own: it takes
 * calls, registration and busy lamps through a fixed order, then clears what the core and the
 * facade still hold of the account.
 */
#include "sip/LinphoneSIPEngine.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "sip/IteratePacer.h"
#include "sip/SIPBusyLamps.h"
#include "sip/SIPCalls.h"
#include "sip/SIPCoreSetup.h"
#include "sip/SIPRegistration.h"
#include "sip/SIPTransfers.h"
#include "sip/SIPVideo.h"

#include <QFile>

// C linkage keeps the symbol's name unmangled and default visibility exports it, so the function
// can be looked up in the loaded module by its plain name.
extern "C" __attribute__((visibility("default"))) SIPEngine *corvalto_create_sip_engine(SIPManager &facade)
{
    // Nothing here keeps the pointer, so the caller owns the engine. The facade must outlive it,
    // because the engine's destructor still writes to the facade.
    return new LinphoneSIPEngine(facade);
}

// The parts find the library's handles and each other through the facade.
LinphoneSIPEngine::LinphoneSIPEngine(SIPManager &sip) : m_sip(sip), m_lin(std::make_unique<SIPManager::Lin>())
{
    // The handles are set before any part is built: a part receives only the facade and finds them
    // through it.
    sip.m_lin = m_lin.get();
    m_core = std::make_unique<SIPCoreSetup>(sip);
    sip.m_core = m_core.get();
    // A part's constructor may use only the parts set before it, here the core set-up; the
    // pointers to later parts are not yet filled in.
    m_registration = std::make_unique<SIPRegistration>(sip);
    sip.m_registration = m_registration.get();
    m_calls = std::make_unique<SIPCalls>(sip);
    sip.m_calls = m_calls.get();
    m_transfers = std::make_unique<SIPTransfers>(sip);
    sip.m_transfers = m_transfers.get();
    m_busyLamps = std::make_unique<SIPBusyLamps>(sip);
    sip.m_busyLamps = m_busyLamps.get();
    m_video = std::make_unique<SIPVideo>(sip);
    sip.m_video = m_video.get();
}

// Ends everything that could still call into the parts, then clears the facade's pointers while
// the parts still exist. The members themselves go after this body, in reverse order of
// declaration.
LinphoneSIPEngine::~LinphoneSIPEngine()
{
    // First of all, so that no tick or socket notice iterates the core while it is being taken
    // down. The pacer may not exist.
    if (m_core->m_iteratePacer)
        m_core->m_iteratePacer->stop();
    // Only tests destroy an engine; leave the sockets free for the next one.
    if (m_lin->core) {
        // Removed before the terminations and the stop below, so that what they cause is no longer
        // reported to the parts through this delegate.
        if (m_lin->coreDelegate)
            m_lin->core->removeListener(m_lin->coreDelegate);
        for (auto &[number, event] : m_lin->blfEvents)
            event->terminate();
        // Clearing the table only drops our references, which is why each subscription is
        // terminated before it.
        m_lin->blfEvents.clear();
        m_lin->currentCall.reset();
        m_lin->consultCall.reset();
        m_lin->attendedOriginalCall.reset();
        // A core in another state, such as one already off or shutting down, is not stopped again.
        if (m_lin->core->getGlobalState() == linphone::GlobalState::On)
            m_lin->core->stop();
    }
    // From here on the facade has no engine parts, so nothing can reach them through it while they
    // are destroyed.
    m_sip.m_core = nullptr;
    m_sip.m_registration = nullptr;
    m_sip.m_calls = nullptr;
    m_sip.m_transfers = nullptr;
    m_sip.m_busyLamps = nullptr;
    m_sip.m_video = nullptr;
    m_sip.m_lin = nullptr;
}

int LinphoneSIPEngine::localSIPPort() { return m_core->localSIPPort(); }
void LinphoneSIPEngine::applyRingMode() { m_core->applyRingMode(); }
void LinphoneSIPEngine::setMicGain(float db) { m_core->setMicGain(db); }
void LinphoneSIPEngine::setPlaybackGain(float db) { m_core->setPlaybackGain(db); }
void LinphoneSIPEngine::setEchoCancellation(bool on) { m_core->setEchoCancellation(on); }
void LinphoneSIPEngine::calibrateEchoCanceller() { m_core->calibrateEchoCanceller(); }
bool LinphoneSIPEngine::hasCore() const { return m_core->hasCore(); }
SIPManager::LibraryTraces LinphoneSIPEngine::libraryTraces() const { return m_core->libraryTraces(); }
std::optional<SIPManager::CoreAudio> LinphoneSIPEngine::coreAudio() const { return m_core->coreAudio(); }
std::optional<QSize> LinphoneSIPEngine::preferredVideoSize() const { return m_core->preferredVideoSize(); }
// May be null; the destructor tests the same pointer before it uses it.
const IteratePacer *LinphoneSIPEngine::iteratePacer() const { return m_core->m_iteratePacer; }

void LinphoneSIPEngine::setTransportOverride(std::optional<SIPTransport> transport)
{
    m_registration->setTransportOverride(transport);
}
bool LinphoneSIPEngine::restoreFromKeychain() { return m_registration->restoreFromKeychain(); }
void LinphoneSIPEngine::configure(const SIPAccountConfig &config) { m_registration->configure(config); }
bool LinphoneSIPEngine::needsRegistration(const SIPAccountConfig &config) const
{
    return m_registration->needsRegistration(config);
}
void LinphoneSIPEngine::activateDemoRegistration() { m_registration->activateDemoRegistration(); }
void LinphoneSIPEngine::unregister() { m_registration->unregister(); }
void LinphoneSIPEngine::registerAccount() { m_registration->registerAccount(); }
void LinphoneSIPEngine::scheduleReconnect() { m_registration->scheduleReconnect(); }
void LinphoneSIPEngine::reconnectNow() { m_registration->reconnectNow(); }
void LinphoneSIPEngine::refreshRegistration(const QString &reason) { m_registration->refreshRegistration(reason); }
void LinphoneSIPEngine::transportsChanged() { m_core->transportsChanged(); }
void LinphoneSIPEngine::localAddressesChanged() { m_core->localAddressesChanged(); }
bool LinphoneSIPEngine::registerDeferred() const { return m_registration->m_registerDeferred; }

void LinphoneSIPEngine::makeCall(const QString &to, const std::optional<QString> &name) { m_calls->makeCall(to, name); }
void LinphoneSIPEngine::answerCall() { m_calls->answerCall(); }
void LinphoneSIPEngine::rejectCall(bool busy) { m_calls->rejectCall(busy); }
void LinphoneSIPEngine::hangupCall() { m_calls->hangupCall(); }
void LinphoneSIPEngine::setMuted(bool muted) { m_calls->setMuted(muted); }
void LinphoneSIPEngine::setHeld(bool held) { m_calls->setHeld(held); }
void LinphoneSIPEngine::sendDTMF(const QString &key) { m_calls->sendDTMF(key); }
// Refers to the calls part's own field: it lives as long as the engine, and its value changes when
// finishCall records another call.
const std::optional<SIPManager::EndedCall> &LinphoneSIPEngine::lastEndedCall() const { return m_calls->m_lastEndedCall; }

void LinphoneSIPEngine::toggleCamera() { m_video->toggleCamera(); }
void LinphoneSIPEngine::setRemoteVideoWindow(quintptr windowId) { m_video->setRemoteVideoWindow(windowId); }
void LinphoneSIPEngine::setPreviewWindow(quintptr windowId) { m_video->setPreviewWindow(windowId); }

void LinphoneSIPEngine::blindTransfer(const QString &to) { m_transfers->blindTransfer(to); }
void LinphoneSIPEngine::startAttendedTransfer(const QString &to) { m_transfers->startAttendedTransfer(to); }
bool LinphoneSIPEngine::completeAttendedTransfer() { return m_transfers->completeAttendedTransfer(); }
void LinphoneSIPEngine::cancelAttendedTransfer() { m_transfers->cancelAttendedTransfer(); }

void LinphoneSIPEngine::setBLFNumbers(const QStringList &numbers) { m_busyLamps->setBLFNumbers(numbers); }
void LinphoneSIPEngine::markBLFFree(const QString &number) { m_busyLamps->markBLFFree(number); }
void LinphoneSIPEngine::applyBLFNotify(const QString &number, const QString &body)
{
    m_busyLamps->applyBLFNotify(number, body);
}
const QHash<QString, QDateTime> &LinphoneSIPEngine::blfStateChangedAt() const
{
    return m_busyLamps->m_blfStateChangedAt;
}
const QStringList &LinphoneSIPEngine::blfNumbers() const { return m_busyLamps->m_blfNumbers; }

// Unlinking: whatever call is up ends, and nothing of the user stays.
void LinphoneSIPEngine::forgetAccount()
{
    m_core->wakeCore();
    if (m_sip.m_activeCall && m_sip.m_activeCall->state != ActiveCallState::ended) {
        // Counting the call as already logged keeps it out of the history: recordEndedCall and the
        // error branch of handleCallState both skip an id that is noted here.
        m_calls->m_historyLoggedCallId = m_sip.m_activeCall->id;
        if (auto call = m_lin->currentCall) {
            const auto state = call->getState();
            if (state != linphone::Call::State::End && state != linphone::Call::State::Released) {
                // Marked before it is terminated, so handleCallState ignores the end reported for
                // it instead of finishing the call a second time.
                m_calls->markForeignCall(call);
                call->terminate();
            }
        }
        m_sip.log(QStringLiteral("Dispositivo desvinculado con una llamada en curso: colgada"),
                  LogEntry::LogLevel::warning, QStringLiteral("CALL"));
        // Shows the call as ended now, without waiting for the library; scheduleCallRelease
        // removes it 500 ms later.
        m_calls->finishCall();
    }
    m_registration->forget();
    // The lamps' subscriptions are terminated here while the core still has its accounts, which
    // are cleared further down.
    m_busyLamps->forget();
    m_registration->unregister();
    // The account goes now (its removal still sends the un-REGISTER), not
    // after the delayed clean-up, so nothing of the user outlives the unlink.
    if (m_lin->core) {
        m_lin->core->clearCallLogs();
        m_lin->core->clearAccounts();
        m_lin->core->clearAllAuthInfo();
        // The ZRTP cache keeps the local address; start it afresh.
        const std::string zrtpCache = m_lin->core->getZrtpSecretsFile();
        // An empty path means that no cache file is set, so there is nothing to delete or to set
        // again.
        if (!zrtpCache.empty()) {
            QFile::remove(qs(zrtpCache));
            // The same path is given back once the file is gone, so the cache stays in its place
            // but loses its contents.
            m_lin->core->setZrtpSecretsFile(zrtpCache);
        }
    }
    // subscribeBLF and makeCall both test m_config, so neither sends anything until an account is
    // configured again.
    m_sip.m_config.reset();
    m_sip.m_provisionedConfig.reset();
    m_sip.m_userDisconnected = false;
    m_sip.setLastCallError(std::nullopt);
    m_sip.log(QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)"), LogEntry::LogLevel::info);
}


#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "platform/NetworkMonitor.h"
#include "platform/SleepMonitor.h"
#include "session/KeychainManager.h"
#include "sip/CallManager.h"
#include "sip/IteratePacer.h"
#include "sip/SIPBusyLamps.h"
#include "sip/SIPCalls.h"
#include "sip/SIPCoreSetup.h"
#include "sip/SIPRegistration.h"
#include "sip/SIPTransfers.h"
#include "sip/SIPVideo.h"
#include "sip/SilentRingManager.h"

#include <QFile>
#include <QStandardPaths>

#include <cmath>

// The facade: the published state and the API the rest of the application
// knows; the work is done by the parts (core set-up, registration, calls,
// transfers, busy lamps, video).

SIPManager &SIPManager::shared()
{
    static SIPManager *instance = [] {
        Options options;
        options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/Corvalto/linphone");
        auto *manager = new SIPManager(ActivityLogManager::shared(), KeychainManager::shared(),
                                       SilentRingManager::shared(), new NetlinkNetworkMonitor,
                                       new LogindSleepMonitor, options);
        manager->setCallManager(&CallManager::shared());
        return manager;
    }();
    return *instance;
}

SIPManager::SIPManager(ActivityLogManager &activityLog, KeychainManager &keychain, SilentRingManager &silentRing,
                       NetworkMonitor *networkMonitor, SleepMonitor *sleepMonitor, Options options, QObject *parent)
    : QObject(parent), m_log(activityLog), m_keychain(keychain), m_silentRing(silentRing),
      m_networkMonitor(networkMonitor), m_sleepMonitor(sleepMonitor), m_options(std::move(options)),
      m_lin(std::make_unique<Lin>()), m_core(std::make_unique<SIPCoreSetup>(*this)),
      m_registration(std::make_unique<SIPRegistration>(*this)), m_calls(std::make_unique<SIPCalls>(*this)),
      m_transfers(std::make_unique<SIPTransfers>(*this)), m_busyLamps(std::make_unique<SIPBusyLamps>(*this)),
      m_video(std::make_unique<SIPVideo>(*this))
{
    if (m_options.timeScale <= 0)
        m_options.timeScale = 1.0;
    m_silentRing.setRingModeApplier([self = QPointer<SIPManager>(this)] {
        if (self)
            self->applyRingMode();
    });

    log(QStringLiteral("SIPManager inicializado"), LogEntry::LogLevel::info, QStringLiteral("APP"));

    if (m_networkMonitor) {
        m_networkMonitor->setParent(this);
        connect(m_networkMonitor, &NetworkMonitor::pathUpdated, this, &SIPManager::handleNetworkPath);
        m_networkMonitor->start();
    }
    if (m_sleepMonitor) {
        m_sleepMonitor->setParent(this);
        connect(m_sleepMonitor, &SleepMonitor::willSleep, this, [this] { m_registration->onWillSleep(); });
        connect(m_sleepMonitor, &SleepMonitor::didWake, this, [this] { m_registration->onDidWake(); });
        m_sleepMonitor->start();
    }
}

SIPManager::~SIPManager()
{
    if (m_core->m_iteratePacer)
        m_core->m_iteratePacer->stop();
    m_silentRing.setRingModeApplier({});
    // Only tests destroy an engine; leave the sockets free for the next one.
    if (m_lin->core) {
        if (m_lin->coreDelegate)
            m_lin->core->removeListener(m_lin->coreDelegate);
        for (auto &[number, event] : m_lin->blfEvents)
            event->terminate();
        m_lin->blfEvents.clear();
        m_lin->currentCall.reset();
        m_lin->consultCall.reset();
        m_lin->attendedOriginalCall.reset();
        if (m_lin->core->getGlobalState() == linphone::GlobalState::On)
            m_lin->core->stop();
    }
}

void SIPManager::setCallManager(CallManager *callManager)
{
    m_callManager = callManager;
    if (callManager)
        callManager->setSIPManager(this);
}

// ---------------------------------------------------------------- plain state

const QHash<QString, QDateTime> &SIPManager::blfStateChangedAt() const
{
    return m_busyLamps->m_blfStateChangedAt;
}

const QStringList &SIPManager::blfNumbers() const
{
    return m_busyLamps->m_blfNumbers;
}

const std::optional<SIPManager::EndedCall> &SIPManager::lastEndedCall() const
{
    return m_calls->m_lastEndedCall;
}

const IteratePacer *SIPManager::iteratePacer() const
{
    return m_core->m_iteratePacer;
}

bool SIPManager::registerDeferred() const
{
    return m_registration->m_registerDeferred;
}

bool SIPManager::hasCore() const
{
    return m_core->hasCore();
}

SIPManager::LibraryTraces SIPManager::libraryTraces() const
{
    return m_core->libraryTraces();
}

std::optional<SIPManager::CoreAudio> SIPManager::coreAudio() const
{
    return m_core->coreAudio();
}

std::optional<QSize> SIPManager::preferredVideoSize() const
{
    return m_core->preferredVideoSize();
}

// ---------------------------------------------------------------- the parts' API

int SIPManager::localSIPPort()
{
    return m_core->localSIPPort();
}

void SIPManager::applyRingMode()
{
    m_core->applyRingMode();
}

void SIPManager::setMicGain(float db)
{
    m_core->setMicGain(db);
}

void SIPManager::setPlaybackGain(float db)
{
    m_core->setPlaybackGain(db);
}

void SIPManager::setEchoCancellation(bool on)
{
    m_core->setEchoCancellation(on);
}

void SIPManager::calibrateEchoCanceller()
{
    m_core->calibrateEchoCanceller();
}

void SIPManager::setTransportOverride(std::optional<SIPTransport> transport)
{
    m_registration->setTransportOverride(transport);
}

bool SIPManager::restoreFromKeychain()
{
    return m_registration->restoreFromKeychain();
}

void SIPManager::configure(const SIPAccountConfig &config)
{
    m_registration->configure(config);
}

bool SIPManager::needsRegistration(const SIPAccountConfig &config) const
{
    return m_registration->needsRegistration(config);
}

void SIPManager::activateDemoRegistration()
{
    m_registration->activateDemoRegistration();
}

void SIPManager::unregister()
{
    m_registration->unregister();
}

void SIPManager::registerAccount()
{
    m_registration->registerAccount();
}

void SIPManager::scheduleReconnect()
{
    m_registration->scheduleReconnect();
}

void SIPManager::reconnectNow()
{
    m_registration->reconnectNow();
}

void SIPManager::refreshRegistration(const QString &reason)
{
    m_registration->refreshRegistration(reason);
}

void SIPManager::handleNetworkPath(bool satisfied, const QString &signature)
{
    m_registration->handleNetworkPath(satisfied, signature);
}

void SIPManager::makeCall(const QString &to, const std::optional<QString> &name)
{
    m_calls->makeCall(to, name);
}

void SIPManager::answerCall()
{
    m_calls->answerCall();
}

void SIPManager::rejectCall(bool busy)
{
    m_calls->rejectCall(busy);
}

void SIPManager::hangupCall()
{
    m_calls->hangupCall();
}

std::optional<QString> SIPManager::sanitizeDialString(const std::optional<QString> &text)
{
    return SIPCalls::sanitizeDialString(text);
}

void SIPManager::setMuted(bool muted)
{
    m_calls->setMuted(muted);
}

void SIPManager::setHeld(bool held)
{
    m_calls->setHeld(held);
}

void SIPManager::sendDTMF(const QString &key)
{
    m_calls->sendDTMF(key);
}

QString SIPManager::callErrorText(int reason, const QString &message)
{
    return SIPCalls::callErrorText(reason, message);
}

void SIPManager::toggleCamera()
{
    m_video->toggleCamera();
}

void SIPManager::setRemoteVideoWindow(quintptr windowId)
{
    m_video->setRemoteVideoWindow(windowId);
}

void SIPManager::setPreviewWindow(quintptr windowId)
{
    m_video->setPreviewWindow(windowId);
}

void SIPManager::blindTransfer(const QString &to)
{
    m_transfers->blindTransfer(to);
}

void SIPManager::startAttendedTransfer(const QString &to)
{
    m_transfers->startAttendedTransfer(to);
}

void SIPManager::completeAttendedTransfer()
{
    m_transfers->completeAttendedTransfer();
}

void SIPManager::cancelAttendedTransfer()
{
    m_transfers->cancelAttendedTransfer();
}

void SIPManager::setBLFNumbers(const QStringList &numbers)
{
    m_busyLamps->setBLFNumbers(numbers);
}

void SIPManager::markBLFFree(const QString &number)
{
    m_busyLamps->markBLFFree(number);
}

SIPManager::DialogInfo SIPManager::parseDialogInfo(const QString &body)
{
    return ::parseDialogInfo(body);
}

BLFState SIPManager::blfState(const QHash<QString, QString> &dialogs)
{
    return SIPBusyLamps::blfState(dialogs);
}

void SIPManager::applyBLFNotify(const QString &number, const QString &body)
{
    m_busyLamps->applyBLFNotify(number, body);
}

// Unlinking: whatever call is up ends, and nothing of the user stays.
void SIPManager::forgetAccount()
{
    m_core->wakeCore();
    if (m_activeCall && m_activeCall->state != ActiveCallState::ended) {
        m_calls->m_historyLoggedCallId = m_activeCall->id;
        if (auto call = m_lin->currentCall) {
            const auto state = call->getState();
            if (state != linphone::Call::State::End && state != linphone::Call::State::Released) {
                m_calls->markForeignCall(call);
                call->terminate();
            }
        }
        log(QStringLiteral("Dispositivo desvinculado con una llamada en curso: colgada"), LogEntry::LogLevel::warning,
            QStringLiteral("CALL"));
        m_calls->finishCall();
    }
    m_registration->forget();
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
        if (!zrtpCache.empty()) {
            QFile::remove(qs(zrtpCache));
            m_lin->core->setZrtpSecretsFile(zrtpCache);
        }
    }
    m_config.reset();
    m_provisionedConfig.reset();
    m_userDisconnected = false;
    setLastCallError(std::nullopt);
    log(QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)"), LogEntry::LogLevel::info);
}

// ---------------------------------------------------------------- published

void SIPManager::setRegistrationState(const SIPRegistrationState &state)
{
    if (state == m_registrationState)
        return;
    m_registrationState = state;
    Q_EMIT registrationStateChanged(state);
}

void SIPManager::setActiveCall(const std::optional<ActiveCall> &call)
{
    if (call == m_activeCall)
        return;
    m_activeCall = call;
    Q_EMIT activeCallChanged();
}

void SIPManager::setIncomingCallPending(bool pending)
{
    if (pending == m_incomingCallPending)
        return;
    m_incomingCallPending = pending;
    Q_EMIT incomingCallPendingChanged(pending);
}

void SIPManager::setLastCallError(const std::optional<QString> &text)
{
    if (text == m_lastCallError)
        return;
    m_lastCallError = text;
    Q_EMIT lastCallErrorChanged();
}

void SIPManager::setAttendedTransferState(AttendedTransferState state)
{
    if (state == m_attendedTransferState)
        return;
    m_attendedTransferState = state;
    Q_EMIT attendedTransferStateChanged(state);
}

void SIPManager::setAttendedTransferNumber(const QString &number)
{
    if (number == m_attendedTransferNumber)
        return;
    m_attendedTransferNumber = number;
    Q_EMIT attendedTransferNumberChanged(number);
}

void SIPManager::setEchoCalibrating(bool on)
{
    if (on == m_echoCalibrating)
        return;
    m_echoCalibrating = on;
    Q_EMIT echoCalibratingChanged(on);
}

void SIPManager::setBLFState(const QString &number, BLFState state)
{
    const auto it = m_blfStates.constFind(number);
    if (it != m_blfStates.constEnd() && it.value() == state)
        return;
    m_blfStates.insert(number, state);
    Q_EMIT blfStatesChanged();
}

void SIPManager::log(const QString &message, LogEntry::LogLevel level, const QString &source)
{
    m_log.log(message, level, source);
}

void SIPManager::after(int nominalMs, std::function<void()> work)
{
    const int ms = static_cast<int>(std::lround(nominalMs * m_options.timeScale));
    QTimer::singleShot(ms, this, std::move(work));
}

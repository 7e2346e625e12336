#pragma once

#include "platform/Clock.h"
#include "sip/CallManager.h"
#include "sip/SIPManager.h"

// The liblinphone-facing half of SIPManager: built as a module of its own
// (libcorvalto-sip.so) and loaded when the engine is first needed, so the
// application starts without liblinphone and its dependencies. The facade
// forwards its work here; the engine writes the facade's published state.
class SIPEngine {
public:
    virtual ~SIPEngine() = default;

    // Core set-up and audio.
    virtual int localSIPPort() = 0;
    virtual void applyRingMode() = 0;
    virtual void setMicGain(float db) = 0;
    virtual void setPlaybackGain(float db) = 0;
    virtual void setEchoCancellation(bool on) = 0;
    virtual void calibrateEchoCanceller() = 0;
    virtual bool hasCore() const = 0;
    virtual SIPManager::LibraryTraces libraryTraces() const = 0;
    virtual std::optional<SIPManager::CoreAudio> coreAudio() const = 0;
    virtual std::optional<QSize> preferredVideoSize() const = 0;
    virtual const IteratePacer *iteratePacer() const = 0;

    // Account and registration.
    virtual void setTransportOverride(std::optional<SIPTransport> transport) = 0;
    virtual bool restoreFromKeychain() = 0;
    virtual void configure(const SIPAccountConfig &config) = 0;
    virtual bool needsRegistration(const SIPAccountConfig &config) const = 0;
    virtual void activateDemoRegistration() = 0;
    virtual void unregister() = 0;
    virtual void forgetAccount() = 0;
    virtual void registerAccount() = 0;
    virtual void scheduleReconnect() = 0;
    virtual void reconnectNow() = 0;
    virtual void refreshRegistration(const QString &reason) = 0;
    // The network changed: the core's sockets may have too.
    virtual void transportsChanged() = 0;
    // SIPManager::m_localAddresses has a new value.
    virtual void localAddressesChanged() = 0;
    virtual bool registerDeferred() const = 0;

    // Calls and their controls.
    virtual void makeCall(const QString &to, const std::optional<QString> &name) = 0;
    virtual void answerCall() = 0;
    virtual void rejectCall(bool busy) = 0;
    virtual void hangupCall() = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setHeld(bool held) = 0;
    virtual void sendDTMF(const QString &key) = 0;
    virtual const std::optional<SIPManager::EndedCall> &lastEndedCall() const = 0;

    // Video.
    virtual void toggleCamera() = 0;
    virtual void setRemoteVideoWindow(quintptr windowId) = 0;
    virtual void setPreviewWindow(quintptr windowId) = 0;

    // Transfers.
    virtual void blindTransfer(const QString &to) = 0;
    virtual void startAttendedTransfer(const QString &to) = 0;
    virtual bool completeAttendedTransfer() = 0;
    virtual void cancelAttendedTransfer() = 0;

    // Busy lamps.
    virtual void setBLFNumbers(const QStringList &numbers) = 0;
    virtual void markBLFFree(const QString &number) = 0;
    virtual void applyBLFNotify(const QString &number, const QString &body) = 0;
    virtual const QHash<QString, QDateTime> &blfStateChangedAt() const = 0;
    virtual const QStringList &blfNumbers() const = 0;

protected:
    // What an engine writes on the facade: its published state (each setter
    // emits only on a change), the account in use, its signals and its log.
    // The module's parts reach these as the facade's friends; an engine of
    // its own (a test's scripted one) goes through here.
    static void setRegistrationState(SIPManager &sip, const SIPRegistrationState &state)
    {
        sip.setRegistrationState(state);
    }
    static void setActiveCall(SIPManager &sip, const std::optional<ActiveCall> &call) { sip.setActiveCall(call); }
    static void setIncomingCallPending(SIPManager &sip, bool pending) { sip.setIncomingCallPending(pending); }
    static void setLastCallError(SIPManager &sip, const std::optional<QString> &text) { sip.setLastCallError(text); }
    static void setAttendedTransferState(SIPManager &sip, SIPManager::AttendedTransferState state)
    {
        sip.setAttendedTransferState(state);
    }
    static void setAttendedTransferNumber(SIPManager &sip, const QString &number)
    {
        sip.setAttendedTransferNumber(number);
    }
    static void setEchoCalibrating(SIPManager &sip, bool on) { sip.setEchoCalibrating(on); }
    static void setMicGainDb(SIPManager &sip, float db)
    {
        if (db == sip.m_micGainDb)
            return;
        sip.m_micGainDb = db;
        Q_EMIT sip.micGainDbChanged(db);
    }
    static void setPlaybackGainDb(SIPManager &sip, float db)
    {
        if (db == sip.m_playbackGainDb)
            return;
        sip.m_playbackGainDb = db;
        Q_EMIT sip.playbackGainDbChanged(db);
    }
    static void setEchoCancellationEnabled(SIPManager &sip, bool on)
    {
        if (on == sip.m_echoCancellationEnabled)
            return;
        sip.m_echoCancellationEnabled = on;
        Q_EMIT sip.echoCancellationEnabledChanged(on);
    }
    static void setBLFState(SIPManager &sip, const QString &number, BLFState state) { sip.setBLFState(number, state); }
    // Every lamp at once (numbers added or dropped): one change signal.
    static void setBLFStates(SIPManager &sip, const QMap<QString, BLFState> &states)
    {
        if (states == sip.m_blfStates)
            return;
        sip.m_blfStates = states;
        Q_EMIT sip.blfStatesChanged();
    }
    // The account the engine uses (the transport maybe forced) and the one
    // provisioned; none after the account is forgotten.
    static void setAccount(SIPManager &sip, const std::optional<SIPAccountConfig> &inUse,
                           const std::optional<SIPAccountConfig> &provisioned)
    {
        sip.m_config = inUse;
        sip.m_provisionedConfig = provisioned;
    }
    static void setDemo(SIPManager &sip, bool demo) { sip.m_isDemo = demo; }

    static KeychainManager &keychain(SIPManager &sip) { return sip.m_keychain; }
    static SilentRingManager &silentRing(SIPManager &sip) { return sip.m_silentRing; }
    static CallManager *callManager(SIPManager &sip) { return sip.m_callManager.data(); }
    // Whether the dial pad is on screen to show a call error itself.
    static bool callsTabShown(const SIPManager &sip)
    {
        return sip.m_options.callsTabShown && sip.m_options.callsTabShown();
    }

    static void recordCall(SIPManager &sip, const QString &number, const std::optional<QString> &name,
                           CallDirection direction, CallStatus status, const QDateTime &start,
                           std::optional<int> durationSeconds)
    {
        Q_EMIT sip.callRecorded(number, name, direction, status, start, durationSeconds);
    }
    static void requestCallErrorNotice(SIPManager &sip, const QString &text)
    {
        Q_EMIT sip.callErrorNoticeRequested(text);
    }
    static void log(SIPManager &sip, const QString &message, LogEntry::LogLevel level,
                    const QString &source = QStringLiteral("SIP"))
    {
        sip.log(message, level, source);
    }
    // On the engine's clock; dropped once the facade is gone.
    static void after(SIPManager &sip, int nominalMs, std::function<void()> work)
    {
        sip.after(nominalMs, std::move(work));
    }
    // The time on the engine's clock.
    static QDateTime now(SIPManager &sip) { return sip.clock().now(); }
};

// The module's one entry point: a new engine for `facade`.
using CreateSIPEngine = SIPEngine *(*)(SIPManager &facade);
inline constexpr const char *createSIPEngineSymbol = "corvalto_create_sip_engine";

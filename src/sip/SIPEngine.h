#pragma once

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
};

// The module's one entry point: a new engine for `facade`.
using CreateSIPEngine = SIPEngine *(*)(SIPManager &facade);
inline constexpr const char *createSIPEngineSymbol = "corvalto_create_sip_engine";

/*
 * Declares the engine as a thin layer whose overrides hand over to six parts, each held by a
 * unique_ptr to a class that is only forward-declared here. The facade keeps raw pointers to these
 * same objects, so they are created once, in the constructor, and must not be replaced during the
 * engine's life.
 */
#pragma once

#include "sip/SIPEngine.h"

#include <memory>

class SIPBusyLamps;
class SIPCalls;
class SIPCoreSetup;
class SIPRegistration;
class SIPTransfers;
class SIPVideo;

// The engine over liblinphone: owns the library's handles and the parts
// (core set-up, registration, calls, transfers, busy lamps, video), which
// work on the facade's shared state. Lives in the engine's module.
class LinphoneSIPEngine final : public SIPEngine {
public:
    explicit LinphoneSIPEngine(SIPManager &sip);
    // Defined in the source file, where the parts are complete types; a unique_ptr cannot delete a
    // class that is only declared.
    ~LinphoneSIPEngine() override;
    // A copy would own a second set of parts while the facade's pointers can name only one.
    LinphoneSIPEngine(const LinphoneSIPEngine &) = delete;
    LinphoneSIPEngine &operator=(const LinphoneSIPEngine &) = delete;

    int localSIPPort() override;
    void applyRingMode() override;
    void setMicGain(float db) override;
    void setPlaybackGain(float db) override;
    void setEchoCancellation(bool on) override;
    void calibrateEchoCanceller() override;
    bool hasCore() const override;
    SIPManager::LibraryTraces libraryTraces() const override;
    std::optional<SIPManager::CoreAudio> coreAudio() const override;
    std::optional<QSize> preferredVideoSize() const override;
    const IteratePacer *iteratePacer() const override;

    void setTransportOverride(std::optional<SIPTransport> transport) override;
    bool restoreFromKeychain() override;
    void configure(const SIPAccountConfig &config) override;
    bool needsRegistration(const SIPAccountConfig &config) const override;
    void activateDemoRegistration() override;
    void unregister() override;
    void forgetAccount() override;
    void registerAccount() override;
    void scheduleReconnect() override;
    void reconnectNow() override;
    void refreshRegistration(const QString &reason) override;
    void transportsChanged() override;
    void localAddressesChanged() override;
    bool registerDeferred() const override;

    void makeCall(const QString &to, const std::optional<QString> &name) override;
    void answerCall() override;
    void rejectCall(bool busy) override;
    void hangupCall() override;
    void setMuted(bool muted) override;
    void setHeld(bool held) override;
    void sendDTMF(const QString &key) override;
    // A reference into the calls part; copy the value if it has to outlast the next call.
    const std::optional<SIPManager::EndedCall> &lastEndedCall() const override;

    void toggleCamera() override;
    void setRemoteVideoWindow(quintptr windowId) override;
    void setPreviewWindow(quintptr windowId) override;

    void blindTransfer(const QString &to) override;
    void startAttendedTransfer(const QString &to) override;
    bool completeAttendedTransfer() override;
    void cancelAttendedTransfer() override;

    void setBLFNumbers(const QStringList &numbers) override;
    void markBLFFree(const QString &number) override;
    void applyBLFNotify(const QString &number, const QString &body) override;
    const QHash<QString, QDateTime> &blfStateChangedAt() const override;
    const QStringList &blfNumbers() const override;

private:
    // Not owned, and used up to the end of the destructor, so the facade must live longer.
    SIPManager &m_sip;
    // Declared before the parts and so destroyed after them: they work on these handles.
    std::unique_ptr<SIPManager::Lin> m_lin;
    std::unique_ptr<SIPCoreSetup> m_core;
    std::unique_ptr<SIPRegistration> m_registration;
    std::unique_ptr<SIPCalls> m_calls;
    std::unique_ptr<SIPTransfers> m_transfers;
    std::unique_ptr<SIPBusyLamps> m_busyLamps;
    std::unique_ptr<SIPVideo> m_video;
};

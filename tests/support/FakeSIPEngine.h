#pragma once

#include "sip/SIPEngine.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <linphone++/enums.hh>

// The engine in place of liblinphone's, for screens and features: in the
// test's process, with no network and no clock. The test plays the registrar
// and the far ends; what the engine sent them (invitations, tones, transfer
// requests) is kept for the test to check. Each event goes through the rules
// of the real engine's parts (src/sip), with what the library would do played
// here, so the facade publishes and logs what it would over liblinphone.
//
// What the test says happens at once. What the library reports by itself
// after the engine called it (the states of a call placed, held, hung up or
// transferred, and the far end's automatic answers to them) comes queued, as
// its callbacks do: after the current turn of the event loop, and always
// before the next thing the test says.
class FakeSIPEngine final : public SIPEngine {
public:
    using Reason = linphone::Reason;
    // liblinphone's call states, with its names and values.
    enum class State {
        Idle,
        IncomingReceived,
        PushIncomingReceived,
        OutgoingInit,
        OutgoingProgress,
        OutgoingRinging,
        OutgoingEarlyMedia,
        Connected,
        StreamsRunning,
        Pausing,
        Paused,
        Resuming,
        Referred,
        Error,
        End,
        PausedByRemote,
        UpdatedByRemote,
        IncomingEarlyMedia,
        Updating,
        Released,
    };
    static QString stateName(State state);

    explicit FakeSIPEngine(SIPManager &sip);
    ~FakeSIPEngine() override;
    FakeSIPEngine(const FakeSIPEngine &) = delete;
    FakeSIPEngine &operator=(const FakeSIPEngine &) = delete;

    // ------------------------------------------------ what the test plays

    // The registrar's answer to the REGISTER the engine sent.
    void registrationSucceeds();
    // A failure the engine would retry (the retry ladder runs on the real
    // engine only: reconnectsScheduled() counts what it asked for).
    // `reason`: the library's message ("Not Found"; empty when it said none).
    void registrationFails(const QString &reason);
    // 401 or 403 to the credentials themselves: no retries until "Conectar".
    void registrationRefusesCredentials(int code, const QString &reason);
    // The registration is gone: the answer to an un-REGISTER (the line then
    // goes down), or one the engine takes for a refresh's.
    void registrationCleared();

    // A call from `number`; one arriving while the line is busy is turned
    // away with 486 by the engine.
    void incomingCall(const QString &number, const std::optional<QString> &name = std::nullopt,
                      bool video = false);
    // The caller gave up before it was answered.
    void callerHangsUp();
    // Another device of the extension took, or refused, the ringing call.
    void answeredElsewhere();
    void declinedElsewhere();

    // The far end of a call placed here.
    void farEndRings();
    void farEndAnswers(bool video = false);
    void farEndDeclines();
    void farEndBusy();
    // Any other failure the library reports (no answer, not found...), with
    // the library's message.
    void callFails(Reason reason, const QString &message);
    // The far end of the current call, whoever placed it.
    void farEndHangsUp();
    void farEndHolds();
    void farEndResumes();
    // The far end's picture reaches this side.
    void remoteVideoArrives();

    // The party a transfer request went to took the call to its target (the
    // consulted one, for an attended transfer) and hung up here.
    void transferSucceeds();
    // The target could not be reached: the call stays here.
    void transferFails();
    // The library refuses to send the next transfer request.
    void refuseNextTransfer() { m_refuseTransfer = true; }

    // The consulted party of an attended transfer.
    void consultRings();
    void consultAnswers();
    void consultDeclines();
    void consultHangsUp();

    void echoCalibrationEnds();

    // Time passes: the library reports now what it still had queued.
    void settle() { deliverQueued(); }

    // ------------------------------------------------ what the engine did

    // Tones sent on the current call (on the last one once it ended).
    QString dtmfSent() const;
    // Refer-To of every transfer request, in order: "sip:2003@pbx", with
    // "?Replaces=..." for an attended transfer.
    const QStringList &referTo() const { return m_referTo; }
    // Every address invited, consultations included: "sip:2002@pbx".
    const QStringList &invited() const { return m_invited; }
    // The display name the last invitation carried.
    const std::optional<QString> &invitedName() const { return m_invitedName; }
    // How the engine turned the last incoming call away, if it did.
    std::optional<Reason> declinedWith() const;
    // The library's state of the current call (of the last one once it
    // ended), and of the consultation: "StreamsRunning", "Paused"...
    QString callState() const;
    QString consultState() const;
    bool micEnabled() const { return m_micEnabled; }
    int registersSent() const { return m_registersSent; }
    int reconnectsScheduled() const { return m_reconnectsScheduled; }
    // Numbers with a busy-lamp subscription, sorted.
    QStringList subscribedLamps() const;
    quintptr remoteVideoWindow() const { return m_remoteVideoWindow; }
    quintptr previewWindow() const { return m_previewWindow; }

    // ------------------------------------------------ SIPEngine

    int localSIPPort() override;
    // The ring is the library's own: nothing to play here.
    void applyRingMode() override {}
    void setMicGain(float db) override;
    void setPlaybackGain(float db) override;
    void setEchoCancellation(bool on) override;
    void calibrateEchoCanceller() override;
    bool hasCore() const override { return m_coreStarted; }
    SIPManager::LibraryTraces libraryTraces() const override;
    std::optional<SIPManager::CoreAudio> coreAudio() const override;
    std::optional<QSize> preferredVideoSize() const override;
    const IteratePacer *iteratePacer() const override { return nullptr; }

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
    void transportsChanged() override {}
    void localAddressesChanged() override {}
    bool registerDeferred() const override { return m_registerDeferred; }

    void makeCall(const QString &to, const std::optional<QString> &name) override;
    void answerCall() override;
    void rejectCall(bool busy) override;
    void hangupCall() override;
    void setMuted(bool muted) override;
    void setHeld(bool held) override;
    void sendDTMF(const QString &key) override;
    const std::optional<SIPManager::EndedCall> &lastEndedCall() const override { return m_lastEndedCall; }

    void toggleCamera() override;
    void setRemoteVideoWindow(quintptr windowId) override { m_remoteVideoWindow = windowId; }
    void setPreviewWindow(quintptr windowId) override { m_previewWindow = windowId; }

    void blindTransfer(const QString &to) override;
    void startAttendedTransfer(const QString &to) override;
    bool completeAttendedTransfer() override;
    void cancelAttendedTransfer() override;

    void setBLFNumbers(const QStringList &numbers) override;
    void markBLFFree(const QString &number) override;
    void applyBLFNotify(const QString &number, const QString &body) override;
    const QHash<QString, QDateTime> &blfStateChangedAt() const override { return m_blfStateChangedAt; }
    const QStringList &blfNumbers() const override { return m_blfNumbers; }

private:
    enum class Registration { progress, ok, cleared, failed };
    enum class Elsewhere { no, accepted, declined };
    // One call as the library holds it.
    struct Leg {
        QString callId;
        // The far end: its address, user part and display name.
        QString address;
        QString remoteUser;
        std::optional<QString> remoteName;
        State state = State::Idle;
        Reason reason = Reason::None;
        // What the caller offered, and what was agreed.
        bool offersVideo = false;
        bool video = false;
        QString dtmf;
        std::optional<Reason> declinedWith;
        // How the call log ends: taken or refused on another device of the extension.
        Elsewhere elsewhere = Elsewhere::no;
    };
    using LegPtr = std::shared_ptr<Leg>;
    static inline const QString callSource = QStringLiteral("CALL");

    // The library: its calls, and how their states reach the engine.
    void post(std::function<void()> event);
    void deliverQueued();
    void moveNow(const LegPtr &leg, State state, const QString &message);
    void moveLater(const LegPtr &leg, State from, State to, const QString &message);
    void happens(const LegPtr &leg, State state, const QString &message);
    LegPtr newLeg(const QString &address, const QString &user, const std::optional<QString> &name);
    LegPtr invite(const QString &address, const std::optional<QString> &name);
    int accept(const LegPtr &leg);
    int decline(const LegPtr &leg, Reason reason);
    int terminate(const LegPtr &leg);
    int pause(const LegPtr &leg);
    int resume(const LegPtr &leg);
    bool sendRefer(const LegPtr &leg, const QString &target);
    static bool hasMedia(const Leg &leg);
    LegPtr currentLeg(const char *step) const;
    void ringingEnds(Elsewhere elsewhere);

    // The engine's rules, part by part.
    void handleCallState(const LegPtr &call, State state, const QString &message);
    void handleIncomingCall(const QString &number, const std::optional<QString> &name, const LegPtr &call);
    void handleConsultCallState(State state, const QString &message);
    void handleTransferState(State state);
    void handleRegistrationState(Registration state, const QString &message, bool credentialsRefused = false,
                                 int code = 0);
    void makeDemoCall(const QString &number, const std::optional<QString> &name);
    bool isCurrentDemoCall(const QUuid &id) const;
    bool isForeignCall(const LegPtr &call) const;
    void markForeignCall(const LegPtr &call);
    void recordEndedCall(const LegPtr &call);
    void finishCall();
    void scheduleCallRelease();
    void reportCallError(const QString &text);
    void withdrawIncomingNotification();
    void addHistory(const QString &number, const std::optional<QString> &name, CallDirection direction,
                    CallStatus status, const QDateTime &start, std::optional<int> duration);
    void refreshVideoState(const LegPtr &call);
    void resetVideoState();
    void cleanUpAttendedTransfer();
    void refuseCredentials(const QString &reason, int code);
    void runDeferredRegister();
    void subscribeBLF();
    void dropAllBLFSubscriptions();
    void modifyActiveCall(const std::function<void(ActiveCall &)> &change);
    void log(const QString &message, LogEntry::LogLevel level, const QString &source = QStringLiteral("SIP")) const;

    SIPManager &m_sip;
    // Context of the queued deliveries: none outlives the engine.
    QObject m_events;
    std::deque<std::function<void()>> m_queue;
    int m_nextCallId = 1;

    // The library's handles, as the real engine holds them.
    LegPtr m_currentCall;
    LegPtr m_consultCall;
    LegPtr m_attendedOriginalCall;
    LegPtr m_resumeWhenPaused;
    // What the test's steps and checks refer to once a call is gone.
    LegPtr m_lastCall;
    LegPtr m_lastIncoming;
    LegPtr m_transferred;

    // The library's own state.
    bool m_coreStarted = false;
    bool m_micEnabled = true;
    bool m_accountAdded = false;
    int m_callLogs = 0;
    int m_registersSent = 0;
    int m_reconnectsScheduled = 0;
    bool m_refuseTransfer = false;
    QStringList m_referTo;
    QStringList m_invited;
    std::optional<QString> m_invitedName;

    // The parts' own state.
    QSet<QString> m_foreignCallIds;
    std::optional<QUuid> m_historyLoggedCallId;
    std::optional<SIPManager::EndedCall> m_lastEndedCall;
    bool m_attendedTransferCompleted = false;
    bool m_intentionalUnregister = false;
    // The clean-up of an un-REGISTER, waiting for the registrar's answer,
    // and the registration it belongs to.
    bool m_unregisterPending = false;
    quint64 m_unregisterGeneration = 0;
    bool m_credentialsRefused = false;
    bool m_registerDeferred = false;
    quint64 m_registerGeneration = 0;
    bool m_usingRealCamera = false;
    bool m_remoteVideoSeen = false;
    quintptr m_remoteVideoWindow = 0;
    quintptr m_previewWindow = 0;
    QSet<QString> m_blfSubscriptions;
    QHash<QString, QDateTime> m_blfStateChangedAt;
    QHash<QString, QHash<QString, QString>> m_blfDialogs;
    QStringList m_blfNumbers;
};

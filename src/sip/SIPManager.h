#pragma once

#include "model/CallTypes.h"
#include "model/LogEntry.h"
#include "sip/DialogInfo.h"
#include "sip/SIPTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

#include "model/ActiveCall.h"

class ActivityLogManager;
class CallManager;
class IteratePacer;
class KeychainManager;
class NetworkMonitor;
class Notices;
class SilentRingManager;
class SleepMonitor;

namespace linphone {
class Call;
class Core;
class CoreListener;
class CallListener;
class Event;
} // namespace linphone

// The application's one SIP user agent over liblinphone: registration and its
// recovery, the one call, its controls, transfers and busy lamps. Main thread
// only; the core is iterated every 20 ms while anything is under way (more
// slowly when quiet, see IteratePacer) and every liblinphone callback is
// re-posted to run after the tick that produced it.
class SIPManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool incomingCallPending READ incomingCallPending NOTIFY incomingCallPendingChanged)
    Q_PROPERTY(QString attendedTransferNumber READ attendedTransferNumber NOTIFY attendedTransferNumberChanged)
    Q_PROPERTY(float micGainDb READ micGainDb NOTIFY micGainDbChanged)
    Q_PROPERTY(float playbackGainDb READ playbackGainDb NOTIFY playbackGainDbChanged)
    Q_PROPERTY(bool echoCancellationEnabled READ echoCancellationEnabled NOTIFY echoCancellationEnabledChanged)
    Q_PROPERTY(bool echoCalibrating READ echoCalibrating NOTIFY echoCalibratingChanged)

public:
    enum class AttendedTransferState { none, calling, connected };

    using BLFDialog = ::BLFDialog;
    using DialogInfo = ::DialogInfo;

    struct EndedCall {
        QString remoteNumber;
        std::optional<QDateTime> startedAt;
        QDateTime endedAt;
    };

    using HistorySink = std::function<void(const QString &number, const std::optional<QString> &name,
                                           CallDirection direction, CallStatus status, const QDateTime &start,
                                           std::optional<int> durationSeconds)>;

    struct Options {
        // Folder for liblinphone's own data and configuration.
        QString dataDir;
        // Headless machines have no sound card: play and record files.
        bool useFiles = false;
        // Multiplies every wait of the engine (retry ladder, release, checks);
        // tests shrink it, production keeps 1.
        double timeScale = 1.0;
        QString defaultStunServer = QStringLiteral("stun.l.google.com:19302");
        // Empty: the build's version.
        QString userAgentVersion;
        // liblinphone's own logging: warnings and above, or nothing at all
        // (tests, whose output should be the engine's own lines).
        bool silenceLibraryLog = false;
        // Empty: the local history of the call screens.
        HistorySink historySink;
        // Whether the dial-pad tab is on screen (it shows call errors itself).
        std::function<bool()> callsTabShown;
        // Once nothing has happened for `quietBeforeIdleMs`, the core is
        // iterated every `idleIterateMs` (and whenever its sockets have data).
        int idleIterateMs = 250;
        int quietBeforeIdleMs = 2000;
    };

    static SIPManager &shared();

    // Collaborators are not owned, except the two monitors (re-parented).
    SIPManager(ActivityLogManager &log, KeychainManager &keychain, Notices &notices,
               SilentRingManager &silentRing, NetworkMonitor *networkMonitor, SleepMonitor *sleepMonitor,
               Options options, QObject *parent = nullptr);
    ~SIPManager() override;

    void setCallManager(CallManager *callManager);

    // Published state.
    const SIPRegistrationState &registrationState() const { return m_registrationState; }
    const std::optional<ActiveCall> &activeCall() const { return m_activeCall; }
    bool incomingCallPending() const { return m_incomingCallPending; }
    const std::optional<QString> &lastCallError() const { return m_lastCallError; }
    AttendedTransferState attendedTransferState() const { return m_attendedTransferState; }
    const QString &attendedTransferNumber() const { return m_attendedTransferNumber; }
    float micGainDb() const { return m_micGainDb; }
    float playbackGainDb() const { return m_playbackGainDb; }
    bool echoCancellationEnabled() const { return m_echoCancellationEnabled; }
    bool echoCalibrating() const { return m_echoCalibrating; }
    const QMap<QString, BLFState> &blfStates() const { return m_blfStates; }

    // Plain state read by neighbours.
    const QHash<QString, QDateTime> &blfStateChangedAt() const { return m_blfStateChangedAt; }
    const QStringList &blfNumbers() const { return m_blfNumbers; }
    const std::optional<EndedCall> &lastEndedCall() const { return m_lastEndedCall; }
    const std::optional<SIPAccountConfig> &config() const { return m_config; }
    const std::optional<SIPAccountConfig> &provisionedConfig() const { return m_provisionedConfig; }
    bool userDisconnected() const { return m_userDisconnected; }
    void setUserDisconnected(bool value) { m_userDisconnected = value; }
    bool isDemo() const { return m_isDemo; }
    // Null until the core has started.
    const IteratePacer *iteratePacer() const { return m_iteratePacer; }
    bool hasCore() const;
    // What the library itself still holds of a user (unlinking must leave none).
    struct LibraryTraces {
        int callLogs = 0;
        int authInfos = 0;
        int accounts = 0;
    };
    LibraryTraces libraryTraces() const;
    // The audio settings as the running core holds them (none without a core).
    struct CoreAudio {
        float micGainDb = 0;
        float playbackGainDb = 0;
        bool echoCancellation = false;
        bool echoLimiter = false;
    };
    std::optional<CoreAudio> coreAudio() const;
    // The video size the running core asks for (none without a core).
    std::optional<QSize> preferredVideoSize() const;
    bool registerDeferred() const { return m_registerDeferred; }

    // Core set-up.
    int localSIPPort();
    void applyRingMode();

    // Audio, echo and transport.
    void setMicGain(float db);
    void setPlaybackGain(float db);
    void setEchoCancellation(bool on);
    void calibrateEchoCanceller();
    void setTransportOverride(std::optional<SIPTransport> transport);

    // Account.
    bool restoreFromKeychain();
    void configure(const SIPAccountConfig &config);
    bool needsRegistration(const SIPAccountConfig &config) const;
    void activateDemoRegistration();
    void unregister();
    void forgetAccount();

    // Registration.
    void registerAccount();
    void scheduleReconnect();
    void reconnectNow();
    void refreshRegistration(const QString &reason);
    void handleNetworkPath(bool satisfied, const QString &signature);

    // Calls.
    void makeCall(const QString &to, const std::optional<QString> &name = std::nullopt);
    void answerCall();
    void rejectCall(bool busy);
    void hangupCall();
    static std::optional<QString> sanitizeDialString(const std::optional<QString> &text);

    // In-call controls.
    void setMuted(bool muted);
    void setHeld(bool held);
    void sendDTMF(const QString &key);

    // Video: the surfaces hand over native window ids; 0 goes back to none.
    void toggleCamera();
    void setRemoteVideoWindow(quintptr windowId);
    void setPreviewWindow(quintptr windowId);

    // Transfers.
    void blindTransfer(const QString &to);
    void startAttendedTransfer(const QString &to);
    void completeAttendedTransfer();
    void cancelAttendedTransfer();

    // Busy lamps.
    void setBLFNumbers(const QStringList &numbers);
    void markBLFFree(const QString &number);
    static DialogInfo parseDialogInfo(const QString &body);
    static BLFState blfState(const QHash<QString, QString> &dialogs);
    // The NOTIFY handling once the number is known (the benchmark drives it).
    void applyBLFNotify(const QString &number, const QString &body);

    // Spanish text for a liblinphone reason (its numeric value).
    static QString callErrorText(int reason, const QString &message);

Q_SIGNALS:
    void registrationStateChanged(const SIPRegistrationState &state);
    void activeCallChanged();
    void incomingCallPendingChanged(bool pending);
    void lastCallErrorChanged();
    void attendedTransferStateChanged(SIPManager::AttendedTransferState state);
    void attendedTransferNumberChanged(const QString &number);
    void micGainDbChanged(float db);
    void playbackGainDbChanged(float db);
    void echoCancellationEnabledChanged(bool on);
    void echoCalibratingChanged(bool on);
    void blfStatesChanged();

private:
    struct Lin;
    friend struct SIPManagerCallbacks;

    // Setters of published state (emit only on change).
    void setRegistrationState(const SIPRegistrationState &state);
    void setActiveCall(const std::optional<ActiveCall> &call);
    template<typename F> void modifyActiveCall(F &&change);
    void setIncomingCallPending(bool pending);
    void setLastCallError(const std::optional<QString> &text);
    void setAttendedTransferState(AttendedTransferState state);
    void setAttendedTransferNumber(const QString &number);
    void setEchoCalibrating(bool on);
    void setBLFState(const QString &number, BLFState state);

    void log(const QString &message, LogEntry::LogLevel level, const QString &source = QStringLiteral("SIP"));
    // Something was asked of the core or came out of it: iterate at full pace.
    void wakeCore();
    // The core's sockets may have changed: the pacer looks them up again.
    void transportsChanged();
    // Runs `work` after `nominalMs` (scaled); dropped when this object is gone.
    void after(int nominalMs, std::function<void()> work);

    // Core.
    void startCore();
    void startIterateTimer();

    // Registration internals.
    void handleRegistrationState(int state, const QString &message);
    void secondLookAfterCleared();
    void verifyRegistration(const QString &reason);
    void runLadderStep();
    void finishLadderAttempt();
    void cancelReconnect();
    // Cancels and starts the next ladder at its first wait.
    void resetReconnect();
    void onWillSleep();
    void onDidWake();
    void scheduleCallRelease();
    void runDeferredRegister();
    void subscribeBLF();

    // Calls internals.
    void makeDemoCall(const QString &number, const std::optional<QString> &name);
    bool isCurrentDemoCall(const QUuid &id) const;
    void handleCallState(const std::shared_ptr<linphone::Call> &call, int state, const QString &message);
    void handleIncomingCall(const QString &number, const std::optional<QString> &name,
                            const std::shared_ptr<linphone::Call> &call);
    void recordEndedCall(const std::shared_ptr<linphone::Call> &call);
    void finishCall();
    void reportCallError(const QString &text);
    void cleanUpAttendedTransfer();
    void dropAllBLFSubscriptions();
    bool isForeignCall(const std::shared_ptr<linphone::Call> &call) const;
    void markForeignCall(const std::shared_ptr<linphone::Call> &call);
    void withdrawIncomingNotification();
    void addHistory(const QString &number, const std::optional<QString> &name, CallDirection direction,
                    CallStatus status, const QDateTime &start, std::optional<int> duration);

    // Transfers internals.
    void handleTransferState(int state);
    void handleConsultCallState(int state, const QString &message);
    void hangUpOrphanConsult(const std::shared_ptr<linphone::Call> &call);

    // Busy lamps internals.
    void handleBLFSubscriptionState(const std::shared_ptr<linphone::Event> &event, int state);
    void handleBLFNotify(const std::shared_ptr<linphone::Event> &event, const QString &eventName,
                         const QString &body);
    std::optional<QString> blfNumber(const std::shared_ptr<linphone::Event> &event) const;

    // Video internals.
    void refreshVideoState(const std::shared_ptr<linphone::Call> &call);
    void resetVideoState();
    void watchRemoteVideo(const std::shared_ptr<linphone::Call> &call);
    void scheduleKeyframeRequests(const std::shared_ptr<linphone::Call> &call);
    void markRemoteVideoSeen(const std::shared_ptr<linphone::Call> &call, const QString &reason);
    void applyCameraChoice(bool on, const std::shared_ptr<linphone::Core> &core,
                           const std::shared_ptr<linphone::Call> &call);
    void selectStaticImageDevice();

    ActivityLogManager &m_log;
    KeychainManager &m_keychain;
    Notices &m_notices;
    SilentRingManager &m_silentRing;
    QPointer<CallManager> m_callManager;
    NetworkMonitor *m_networkMonitor = nullptr;
    SleepMonitor *m_sleepMonitor = nullptr;
    Options m_options;
    std::unique_ptr<Lin> m_lin;

    SIPRegistrationState m_registrationState = SIPRegistrationState::unregistered();
    std::optional<ActiveCall> m_activeCall;
    bool m_incomingCallPending = false;
    std::optional<QString> m_lastCallError;
    AttendedTransferState m_attendedTransferState = AttendedTransferState::none;
    QString m_attendedTransferNumber;
    bool m_attendedTransferCompleted = false;
    float m_micGainDb = -3.0f;
    float m_playbackGainDb = 0.0f;
    bool m_echoCancellationEnabled = true;
    bool m_echoCalibrating = false;
    std::optional<SIPAccountConfig> m_config;
    std::optional<SIPAccountConfig> m_provisionedConfig;
    bool m_userDisconnected = false;
    bool m_isDemo = false;
    QMap<QString, BLFState> m_blfStates;
    QHash<QString, QDateTime> m_blfStateChangedAt;
    QHash<QString, QHash<QString, QString>> m_blfDialogs;
    QStringList m_blfNumbers;
    bool m_usingRealCamera = false;
    bool m_videoNegotiated = false;
    bool m_remoteVideoSeen = false;
    quintptr m_remoteVideoWindow = 0;
    quintptr m_previewWindow = 0;
    bool m_lastNetworkSatisfied = true;
    bool m_intentionalUnregister = false;
    std::optional<QString> m_lastPathSignature;
    bool m_registerDeferred = false;
    QSet<QString> m_foreignCallIds;
    std::optional<QUuid> m_historyLoggedCallId;
    std::optional<QString> m_defaultRingPath;
    std::optional<EndedCall> m_lastEndedCall;

    IteratePacer *m_iteratePacer = nullptr;

    // The retry ladder: one at a time, cancelled by a newer one.
    enum class LadderPhase { idle, waiting, awaitingResult };
    QTimer *m_ladderTimer = nullptr;
    LadderPhase m_ladderPhase = LadderPhase::idle;
    int m_ladderIndex = 0;

    // The pending reaction to a network change.
    QTimer *m_networkChangeTimer = nullptr;
    QString m_networkChangeReason;

    // A later register() must win over the delayed clean-up of unregister().
    quint64 m_registerGeneration = 0;
};

Q_DECLARE_METATYPE(SIPManager::AttendedTransferState)

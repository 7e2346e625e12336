#pragma once

#include "model/CallTypes.h"
#include "model/LogEntry.h"
#include "platform/Clock.h"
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

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/ActiveCall.h"

class ActivityLogManager;
class CallManager;
class IteratePacer;
class SIPBusyLamps;
class SIPEngine;
class SIPCalls;
class SIPCoreSetup;
class SIPRegistration;
class SIPTransfers;
class SIPVideo;
class KeychainManager;
class NetworkMonitor;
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

    struct Options {
        // Folder for liblinphone's own data and configuration; empty: the
        // user's own, defaultDataDir(). Used only when it is a folder of
        // this user's, made private (0700), not a link.
        QString dataDir;
        // Headless machines have no sound card: play and record files.
        bool useFiles = false;
        // The source of every wait of the engine (retry ladder, release,
        // checks); required, not owned. Tests pass one that runs faster, or
        // one they move by hand.
        Clock *clock = nullptr;
        QString defaultStunServer = QStringLiteral("stun.l.google.com:19302");
        // Empty: the build's version.
        QString userAgentVersion;
        // liblinphone's own logging: warnings and above, or nothing at all
        // (tests, whose output should be the engine's own lines).
        bool silenceLibraryLog = false;
        // Whether the dial-pad tab is on screen (it shows call errors itself).
        std::function<bool()> callsTabShown;
        // Whether this computer has a microphone and a speaker; empty: not
        // asked. Without them a call is still placed, with a warning.
        std::function<bool()> soundDevices;
        // Once nothing has happened for `quietBeforeIdleMs`, the core is
        // iterated when its SIP stack next has something due (a refresh, a
        // retry, a keep-alive; at full pace while a request or a look-up is
        // under way, or while the stack's log stops telling what a
        // registration needs), at most `idleIterateMs` apart, and whenever
        // its sockets have data. A registered, idle line then costs about what a
        // softphone that sleeps on its sockets does.
        int idleIterateMs = 10'000;
        int quietBeforeIdleMs = 2000;
        // The SIP stack's keep-alive period; 0: its own (30 s). Tests shorten it.
        int keepAlivePeriodMs = 0;
        // Each line of the SIP stack's log as the engine's timer watch reads
        // it; empty: as the stack wrote it. Tests word it as a later library
        // might.
        std::function<std::string(const std::string &)> stackLogLine;
        // The engine's module (libcorvalto-sip.so). Empty: next to the
        // executable, in the installed lib/corvalto folder, then in the
        // build tree.
        QString engineModule;
        // Makes the engine instead of the module (a test's scripted one);
        // empty: the module's. Asked once, when the engine is first needed.
        std::function<std::unique_ptr<SIPEngine>(SIPManager &)> engineFactory;
        // Where the core listens, each an inclusive range: its SIP port is
        // drawn inside `sip` (a stored port outside it is still used), its
        // audio and video take theirs inside `audio` and `video`. Empty: the
        // SIP port from 10000–65000 and the media on any free port, so a
        // second softphone on the machine still works.
        struct ListenPorts {
            std::pair<int, int> sip;
            std::pair<int, int> audio;
            std::pair<int, int> video;
        };
        std::optional<ListenPorts> listenPorts;
    };

    // Collaborators are not owned, except the two monitors (re-parented).
    // The call history and the notices are reached through the signals
    // callRecorded and callErrorNoticeRequested.
    SIPManager(ActivityLogManager &log, KeychainManager &keychain, SilentRingManager &silentRing,
               NetworkMonitor *networkMonitor, SleepMonitor *sleepMonitor, Options options, QObject *parent = nullptr);
    ~SIPManager() override;

    void setCallManager(CallManager *callManager);
    // The shell answers whether the dial-pad tab is on screen (see Options).
    void setCallsTabShown(std::function<bool()> query) { m_options.callsTabShown = std::move(query); }

    // Published state.
    const SIPRegistrationState &registrationState() const { return m_registrationState; }
    const std::optional<ActiveCall> &activeCall() const { return m_activeCall; }
    bool incomingCallPending() const { return m_incomingCallPending; }
    const std::optional<QString> &lastCallError() const { return m_lastCallError; }
    // The user dismissed the error the screens show.
    void clearLastCallError() { setLastCallError(std::nullopt); }
    AttendedTransferState attendedTransferState() const { return m_attendedTransferState; }
    const QString &attendedTransferNumber() const { return m_attendedTransferNumber; }
    float micGainDb() const { return m_micGainDb; }
    float playbackGainDb() const { return m_playbackGainDb; }
    bool echoCancellationEnabled() const { return m_echoCancellationEnabled; }
    bool echoCalibrating() const { return m_echoCalibrating; }
    const QMap<QString, BLFState> &blfStates() const { return m_blfStates; }

    // Plain state read by neighbours.
    const QHash<QString, QDateTime> &blfStateChangedAt() const;
    const QStringList &blfNumbers() const;
    const std::optional<EndedCall> &lastEndedCall() const;
    const std::optional<SIPAccountConfig> &config() const { return m_config; }
    const std::optional<SIPAccountConfig> &provisionedConfig() const { return m_provisionedConfig; }
    bool userDisconnected() const { return m_userDisconnected; }
    void setUserDisconnected(bool value) { m_userDisconnected = value; }
    bool isDemo() const { return m_isDemo; }
    // Null until the core has started.
    const IteratePacer *iteratePacer() const;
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
    bool registerDeferred() const;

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
    // Uses the account from now on and stores it in the keychain, off the UI
    // thread; a store that refuses is told by lineErrorNoticeRequested.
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
    // The addresses the machine reaches out from (NetworkMonitor's
    // localAddressesUpdated); the core follows them when the monitor watches.
    void handleLocalAddresses(const QString &addresses);

    // Calls.
    void makeCall(const QString &to, const std::optional<QString> &name = std::nullopt);
    void answerCall();
    void rejectCall(bool busy);
    void hangupCall();
    // The user part to call: PhoneNumber::sipDialString().
    // The engine's data folder in the user's own data folder.
    static QString defaultDataDir();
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
    // False when the transfer request could not be sent (lastCallError then
    // says why, when the engine has a text for it).
    bool completeAttendedTransfer();
    void cancelAttendedTransfer();

    // Busy lamps.
    void setBLFNumbers(const QStringList &numbers);
    void markBLFFree(const QString &number);
    static DialogInfo parseDialogInfo(const QString &body);
    static BLFState blfState(const QHash<QString, QString> &dialogs);
    // The NOTIFY handling once the number is known (the benchmark drives it).
    void applyBLFNotify(const QString &number, const QString &body);

    // Spanish text for a failed call, from liblinphone's reason (its numeric
    // value); a reason without a word of its own shows the library's message.
    static QString callErrorText(int reason, const QString &message);
    // What a failed registration publishes and logs: the library's message,
    // or "Fallo de registro" when it gave none.
    static QString registrationFailureText(const QString &message);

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
    // A call for the local history (the engine keeps none itself).
    void callRecorded(const QString &number, const std::optional<QString> &name, CallDirection direction,
                      CallStatus status, const QDateTime &start, std::optional<int> durationSeconds);
    // A call error the user should see as a notice (the dial pad, when on
    // screen, shows lastCallError itself and no notice is asked for).
    void callErrorNoticeRequested(const QString &text);
    // An error of the line itself, not of a call, the user should see as a
    // notice (its credentials could not be stored).
    void lineErrorNoticeRequested(const QString &text);

private:
    // The engine's parts, each with its own state; the facade holds what they
    // share (the published state, the account and the library's handles).
    struct Lin;
    friend struct SIPManagerCallbacks;
    friend class SIPPart;
    friend class SIPEngine;
    friend class LinphoneSIPEngine;
    friend class SIPBusyLamps;
    friend class SIPCalls;
    friend class SIPCoreSetup;
    friend class SIPRegistration;
    friend class SIPTransfers;
    friend class SIPVideo;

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
    // Runs `work` after `nominalMs` on the engine's clock; dropped when this
    // object is gone.
    void after(int nominalMs, std::function<void()> work);
    Clock &clock() const { return *m_clock; }

    ActivityLogManager &m_log;
    KeychainManager &m_keychain;
    SilentRingManager &m_silentRing;
    QPointer<CallManager> m_callManager;
    NetworkMonitor *m_networkMonitor = nullptr;
    SleepMonitor *m_sleepMonitor = nullptr;
    Options m_options;
    Clock *m_clock = nullptr;

    SIPRegistrationState m_registrationState = SIPRegistrationState::unregistered();
    std::optional<ActiveCall> m_activeCall;
    bool m_incomingCallPending = false;
    std::optional<QString> m_lastCallError;
    AttendedTransferState m_attendedTransferState = AttendedTransferState::none;
    QString m_attendedTransferNumber;
    float m_micGainDb = -3.0f;
    float m_playbackGainDb = 0.0f;
    bool m_echoCancellationEnabled = true;
    bool m_echoCalibrating = false;
    std::optional<SIPAccountConfig> m_config;
    std::optional<SIPAccountConfig> m_provisionedConfig;
    bool m_userDisconnected = false;
    bool m_isDemo = false;
    QMap<QString, BLFState> m_blfStates;

    void onWillSleep();
    void onDidWake();

    // Loads the engine's module and makes the engine, once; false (the line
    // then shows why) when the module is missing or broken.
    bool ensureEngine();
    // Writes the entries of the account that differ from the keychain's, as
    // one unit on its queue.
    QCoro::Task<> saveCredentials(SIPAccountConfig config);

    std::unique_ptr<SIPEngine> m_engine;
    // Rises with every save of the credentials: only the latest one reports.
    quint64 m_credentialsSave = 0;
    // Lamps asked for before the engine was loaded.
    QStringList m_pendingBLFNumbers;
    bool m_engineUnavailable = false;
    // The pending reaction to a network change.
    TimerHandle m_networkChange;
    QString m_networkChangeReason;
    bool m_lastNetworkSatisfied = true;
    std::optional<QString> m_lastPathSignature;
    std::optional<QString> m_localAddresses;
    // Whether the monitor's localAddressesUpdated follows every change, so
    // the core need not poll for them itself.
    bool m_monitorWatchesLocalAddresses = false;
    // Set while the engine is loaded (it owns them).
    Lin *m_lin = nullptr;
    SIPCoreSetup *m_core = nullptr;
    SIPRegistration *m_registration = nullptr;
    SIPCalls *m_calls = nullptr;
    SIPTransfers *m_transfers = nullptr;
    SIPBusyLamps *m_busyLamps = nullptr;
    SIPVideo *m_video = nullptr;
};

Q_DECLARE_METATYPE(SIPManager::AttendedTransferState)

#pragma once

#include "api/APIEndpoint.h"
#include "api/APIError.h"
#include "model/ActiveCall.h"
#include "model/CallRecord.h"
#include "model/CopilotSuggestion.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorPanelSnapshot.h"
#include "operator/ParkedCall.h"
#include "operator/QueueStatus.h"
#include "operator/TrayItem.h"
#include "platform/Clock.h"
#include "session/OwnLinePanel.h"
#include "sip/SIPTypes.h"
#include "ui/PollBackoff.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class APIError;
class ActivityLogManager;
class AppNotifications;
class KeychainManager;
class Notices;
class OperatorSoftphone;
struct WebSocketEvent;

// The operator console's single source of live PBX data, main thread only.
//
// Polling: startPolling(interval) polls the panel endpoint every `interval`
// seconds (the callers choose 1.5 s while a panel screen is shown, 5 s
// otherwise), backing off after failures (up to 8 s for transient ones, 60 s
// for unauthorized or forbidden) and asking the session for one token
// refresh per run of 401s; a failed poll is published (isOnline, lastError, consecutiveFailures), not
// logged. stopPolling() stops and empties everything; replies still in flight are dropped. Only a reply
// newer than the one shown is applied, whatever order replies arrive in.
//
// Published (each emits its *Changed signal only on a real change):
// extensions (the snapshot merged with the softphone's busy lamps and own
// call), liveCalls (tracked across polls, ringing first), parked, queues and
// the connection picture isOnline / hasLoadedOnce / lastError /
// consecutiveFailures / isStale.
//
// Actions (sendAction and the five helpers) log under "OP", post an error
// notice on failure and refresh the panel after a success; they refuse,
// with a notice, when this computer's operator extension is unknown.
class OperatorService final : public QObject, public OwnLinePanel {
    Q_OBJECT
    Q_PROPERTY(QList<OperatorExtensionDTO> extensions READ extensions NOTIFY extensionsChanged)
    Q_PROPERTY(QList<ParkedCall> parked READ parked NOTIFY parkedChanged)
    Q_PROPERTY(QList<QueueStatus> queues READ queues NOTIFY queuesChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool hasLoadedOnce READ hasLoadedOnce NOTIFY hasLoadedOnceChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(int consecutiveFailures READ consecutiveFailures NOTIFY consecutiveFailuresChanged)
    Q_PROPERTY(bool isStale READ isStale NOTIFY isStaleChanged)

public:
    // One tracked live call: the call as last merged, the extension that
    // carried it and when a snapshot last contained it.
    struct LiveCallEntry {
        LiveCall call;
        QString extNumber;
        QString extName;
        QDateTime lastSeen;

        const QString &id() const { return call.id; }
        bool operator==(const LiveCallEntry &) const = default;
    };

    // Extensions keyed by the digits of their number and by their short key
    // (digits of the short number without leading zeros; a key two
    // extensions share is left out). Built for one list; rebuild for another.
    struct NumberIndex {
        QList<OperatorExtensionDTO> list; // shares the indexed list's data
        QHash<QString, qsizetype> byNumber;
        QHash<QString, qsizetype> byShort;
    };

    // Everything the service talks to. A path that needs a member left null
    // fails loudly; an empty function is "not wired".
    struct Collaborators {
        APIClient *api = nullptr;
        Clock *clock = nullptr;
        ActivityLogManager *log = nullptr;
        Notices *notices = nullptr;
        AppNotifications *events = nullptr;  // source of "webSocketEvent"
        KeychainManager *keychain = nullptr; // the own extension number
        // Busy lamps and the own call; null: none.
        OperatorSoftphone *softphone = nullptr;
        // Whether polling may start (linked, operator mode granted); empty: always.
        std::function<bool()> pollingAllowed;
        // The session's single token refresh; empty: none.
        std::function<QCoro::Task<>()> refreshToken;
    };

    static constexpr double callGrace = 8.0;        // seconds an unseen call survives
    static constexpr double callHardCap = 14400.0;  // ... while its line's lamp is busy or ringing
    static constexpr int blfWatchLimit = 100;       // user extensions whose lamps are watched
    static constexpr std::chrono::milliseconds coalesceDelay{150};
    // What a panel request may take beyond the poll's pace before it counts
    // as failed (a late answer of a few seconds still arrives in time).
    static constexpr std::chrono::milliseconds pollDeadlineGrace{4500};

    explicit OperatorService(Collaborators collaborators, QObject *parent = nullptr);
    ~OperatorService() override;

    // The composition root hands in what only the session and the engine
    // know. Call before the first startPolling().
    void setSoftphone(OperatorSoftphone *softphone) { m_c.softphone = softphone; }
    void setPollingAllowed(std::function<bool()> allowed) { m_c.pollingAllowed = std::move(allowed); }
    void setTokenRefresher(std::function<QCoro::Task<>()> refresh) { m_c.refreshToken = std::move(refresh); }

    // ---- published state ----
    const QList<OperatorExtensionDTO> &extensions() const { return m_extensions; }
    const QList<LiveCallEntry> &liveCalls() const { return m_liveCalls; }
    const QList<ParkedCall> &parked() const { return m_parked; }
    const QList<QueueStatus> &queues() const { return m_queues; }
    bool isOnline() const { return m_isOnline; }
    bool hasLoadedOnce() const { return m_hasLoadedOnce; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    // The failure lastError describes: screens explain it by its kind, not
    // by words that a server's message may hold too.
    const std::optional<APIError> &lastFailure() const { return m_lastFailure; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    const std::optional<QDateTime> &lastUpdated() const { return m_lastUpdated; }
    // The last good answer is older than the pace allows (one wait and one
    // request's deadline): what is shown may no longer be so. False before
    // the first success and once polling stops.
    bool isStale() const { return m_isStale; }

    // ---- polling ----
    // Starts the poll (and the busy-lamp, own-call and event subscriptions)
    // or, when it runs, only changes its period; a shorter period refreshes
    // once at once unless a back-off wait is pending. Does nothing while
    // polling is not allowed.
    void startPolling(double intervalSeconds);
    // Stops everything and empties the published state.
    void stopPolling();
    // The pace a live screen asks for: fast while it is shown, slow once it
    // is hidden — never bringing back a poll that was stopped meanwhile
    // (unlinking hides every screen).
    void followScreen(bool shown);
    // Whether the window is on screen: a live screen in a minimised or
    // hidden window (or on a sleeping machine) gets the slow pace too.
    void followWindow(bool shown);
    // One poll now; never fails towards the caller.
    QCoro::Task<> refresh();
    bool isPolling() const { return m_polling; }
    // Panel requests sent and not yet answered.
    int refreshesInFlight() const { return m_inFlight; }
    double pollInterval() const { return m_pollInterval; }
    // The whole-request deadline of a panel request at the current pace.
    std::chrono::milliseconds pollDeadline() const;
    // How old the last good answer may be before the panel is stale.
    std::chrono::milliseconds staleAfter() const;
    const PollBackoff &backoff() const { return m_backoff; }
    // Bumped by stopPolling(); replies started under an older value are dropped.
    quint64 generation() const { return m_generation; }

    // ---- actions (true: the PBX accepted) ----
    // Sends one operator action; the body gets "operator" = the own extension.
    QCoro::Task<bool> sendAction(APIEndpoint endpoint, QJsonObject body, QString verb);
    // The destination keeps its digits and "+", "*", "#" ("+34 612…" stays
    // international, "*8*101" keeps its feature code).
    QCoro::Task<bool> transferCall(QString callId, QString to, bool attended);
    // `extension` absent: to the own extension.
    QCoro::Task<bool> retrieveParked(ParkedCall parked, std::optional<QString> extension = std::nullopt);
    QCoro::Task<bool> setDND(QString number, bool enabled);
    QCoro::Task<bool> monitorCall(QString target, SupervisorMode mode);
    // action: "pause" or "unpause".
    QCoro::Task<bool> setQueueAgentState(QString queue, QString agent, QString action);
    // Newest first; empty on any failure.
    QCoro::Task<QList<CallRecord>> fetchExtensionCalls(QString number);
    // Absent on any failure.
    QCoro::Task<std::optional<CopilotSuggestion>> fetchCopilot(QString callId);
    // The destination as sent: PhoneNumber::dialString().
    static QString dialableTarget(const QString &destination);

    // ---- number resolution (pure, any thread) ----
    // This computer's extension: OwnExtension::ownExtensionNumber().
    static QString ownExtensionNumber(KeychainManager &keychain);
    // The first extension whose number is the same number by PhoneNumber's
    // rule, one with the same line before one in its international or
    // national form. "4201" is never "201".
    static std::optional<OperatorExtensionDTO> findExtension(const QString &number,
                                                             const QList<OperatorExtensionDTO> &list);
    // Whether two numbers name the same line by findExtension()'s rule.
    static bool sameNumber(const QString &a, const QString &b);
    // With `previous`, whose lines have the same numbers and short numbers in
    // the same places (most polls), its keys are kept and not worked out again.
    static NumberIndex buildNumberIndex(const QList<OperatorExtensionDTO> &list,
                                        const NumberIndex *previous = nullptr);
    // Typed text, a dial string or a short number to the extension it names:
    // its last "*"-separated piece must be digits alone; by full number when
    // it has no "*", else by short number (a line of at most 5 digits,
    // PhoneNumber::shortKey()). Short numbers two extensions share name none.
    static std::optional<OperatorExtensionDTO> resolveExtension(const QString &text, const NumberIndex &index);
    // The extension's short number (see OperatorExtensionDTO::shortNumber()).
    static QString shortNumber(const OperatorExtensionDTO &extension) { return extension.shortNumber(); }

    // ---- lookups over the published extensions ----
    // Exact text match only.
    std::optional<OperatorExtensionDTO> extension(const QString &forNumber) const;
    // buildNumberIndex() of the published extensions, kept with them: the
    // tray and the counters look up every live call on every poll.
    const NumberIndex &numberIndex() const { return m_numberIndex; }
    QList<OperatorExtensionDTO> userExtensions() const;
    bool isOwnExtension(const QString &number) const;
    // ownExtensionNumber() of this service's keychain: what the PBX is told.
    QString ownNumber() const;
    // OwnExtension::ownLineNumber() of this service's keychain: what the own
    // line is looked for and compared by.
    QString ownLine() const;
    // findExtension(ownNumber(), extensions()), worked out once for each
    // published list: the tray, the counters, the call bar and the panel all
    // ask on every poll, and a search of a large tenant reads every number.
    std::optional<OperatorExtensionDTO> ownExtension() const;
    // TrayItem::gather() of the published lists, kept until one of them
    // changes: the tray, the sidebar's counters and the wallboard read it on
    // every poll.
    QList<TrayItem> trayItems() const;

    // ---- merge steps (pure given the softphone's state) ----
    // `index` as buildNumberIndex() takes `previous`.
    static QList<OperatorExtensionDTO> labelPeerCalls(const QList<OperatorExtensionDTO> &list,
                                                      const NumberIndex *index = nullptr);
    // The busy-lamp overlay and the own answered call.
    static QList<OperatorExtensionDTO> mergeExtensions(const QList<OperatorExtensionDTO> &raw,
                                                       const QMap<QString, BLFState> &blf,
                                                       const QHash<QString, QDateTime> &changedAt,
                                                       const std::optional<ActiveCall> &ownCall,
                                                       const QString &ownNumber, const QDateTime &now);
    static QList<OperatorExtensionDTO> applyOwnSipCall(const QList<OperatorExtensionDTO> &list,
                                                       const std::optional<ActiveCall> &ownCall,
                                                       const QString &ownNumber);
    static QList<OperatorExtensionDTO> patchDND(const QList<OperatorExtensionDTO> &list, const QString &number,
                                                bool dnd);

    // OwnLinePanel: the own-line rules read the published list through these.
    std::optional<QString> matchingShortNumber(const QString &number) const override;
    std::optional<QString> exactShortNumber(const QString &number) const override;
    QMetaObject::Connection followChanges(QObject *context, std::function<void()> onChange) override;

Q_SIGNALS:
    void extensionsChanged();
    void liveCallsChanged();
    void parkedChanged();
    void queuesChanged();
    void isOnlineChanged();
    void hasLoadedOnceChanged();
    void lastErrorChanged();
    void consecutiveFailuresChanged();
    void isStaleChanged();

protected:
    // Publishes a merged list (the poll, and tests).
    void setExtensions(const QList<OperatorExtensionDTO> &list);
    // Takes one snapshot in as a successful poll would.
    void applySnapshot(const OperatorPanelSnapshot &snapshot);
    friend class OperatorServiceTestAccess;

private:
    APIClient &api() const;
    Clock &clock() const;
    ActivityLogManager &activityLog() const;
    Notices &notices() const;
    KeychainManager &keychain() const;
    QMap<QString, BLFState> currentBLF() const;

    // Poll loop.
    void schedulePoll(std::chrono::milliseconds wait, quint64 loop);
    void pollStep(quint64 loop);
    QCoro::Task<> pollTurn(quint64 loop);
    std::chrono::milliseconds nextWait() const;
    QCoro::Task<> failPoll(APIError error);
    // Marks the panel stale once the last good answer is too old, looking
    // again when that time comes while a request is under way.
    void checkStaleness();

    // Merge and tracking.
    QList<OperatorExtensionDTO> merged(const QList<OperatorExtensionDTO> &raw) const;
    void remerge();
    void updateBLFNumbers();
    void trackCalls(const QList<OperatorExtensionDTO> &raw);
    void publishLiveCalls();
    void applyBLFStates();
    void applyOwnCallChange();
    static QString ownCallSignature(const std::optional<ActiveCall> &call);

    // Real-time events.
    void handleSocketEvent(const WebSocketEvent &event);
    void applyPresenceChange(const WebSocketEvent &event);
    void forgetCall(const QString &id);
    void scheduleCoalescedRefresh();

    // Actions.
    void postError(const QString &text);
    static QString logText(const QJsonObject &body);

    void setParked(const QList<ParkedCall> &list);
    void setQueues(const QList<QueueStatus> &list);
    void setLiveCalls(const QList<LiveCallEntry> &list);
    void setIsOnline(bool value);
    void setHasLoadedOnce(bool value);
    void setLastError(const std::optional<APIError> &failure);
    void setConsecutiveFailures(int value);
    void setIsStale(bool value);

    Collaborators m_c;

    QList<OperatorExtensionDTO> m_extensions;
    NumberIndex m_numberIndex;
    QHash<QString, qsizetype> m_positionByNumber; // first extension of each number
    struct OwnLookup {
        bool valid = false;
        QString number;
        std::optional<OperatorExtensionDTO> found;
    };
    mutable OwnLookup m_ownLookup; // ownExtension() for m_extensions
    struct TrayLookup {
        QString ownNumber;
        QList<TrayItem> items;
    };
    mutable std::optional<TrayLookup> m_trayLookup; // trayItems() for the published lists
    QList<OperatorExtensionDTO> m_rawExtensions;
    // The last panel reply and its data: an unchanged answer is applied
    // again without being decoded again.
    struct PanelReply {
        QByteArray bytes;
        std::optional<OperatorPanelSnapshot> data;
    };
    PanelReply m_lastPanel;
    QList<LiveCallEntry> m_liveCalls;
    QHash<QString, LiveCallEntry> m_callTracker;
    QList<ParkedCall> m_parked;
    QList<QueueStatus> m_queues;
    bool m_isOnline = false;
    bool m_hasLoadedOnce = false;
    std::optional<QDateTime> m_lastUpdated;
    std::optional<QString> m_lastError;
    std::optional<APIError> m_lastFailure;
    int m_consecutiveFailures = 0;
    bool m_isStale = false;
    TimerHandle m_staleCheck;
    QStringList m_lastBLFNumbers;

    bool m_polling = false;
    double m_pollInterval = 1.5;
    bool m_screenShown = false;
    bool m_windowShown = true;
    PollBackoff m_backoff;
    quint64 m_generation = 0;
    quint64 m_loop = 0;
    TimerHandle m_pollWait;
    // Requests are numbered as sent; a reply older than the shown one is dropped.
    quint64 m_requestSeq = 0;
    quint64 m_shownSeq = 0;
    int m_inFlight = 0;
    // The skipped-element warning is logged once per run of such replies.
    bool m_skipLogged = false;

    bool m_subscribed = false;
    QString m_ownCallKey;
    QMetaObject::Connection m_eventConnection;
    TimerHandle m_coalesce;
    quint64 m_coalesceSeq = 0;
};

#pragma once

#include "api/APIEndpoint.h"
#include "chat/WAInboxActionsService.h"
#include "chat/WAInboxRecords.h"
#include "chat/data/WATranslationMode.h"
#include "model/ChatOperator.h"
#include "model/Contact.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/User.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ActivityLogManager;
class AppVisibility;
class Clock;
class ConversationsCacheQueue;
class DemoBackends;
class KeychainManager;
class LauncherEntry;
class Notices;
class UnreadCountManager;
class WAChatPrefs;
class WAChatScreenState;
class WAInboxAnnouncer;
class WAInboxRows;
class WAInboxSnapshot;
class WAInboxSync;
class WANotifications;

// The shared conversation inbox (WhatsApp, SMS, web chat and voice), main
// thread only.
//
// Polling: the open list every 5 s while the user looks at the inbox or a
// chat, 20 s while the application is active otherwise or its window is
// shown, 60 s in the background, nothing while the machine or its screens
// sleep; changes only between full lists (at least every 30 minutes), closed
// lists every third cycle while the archive is shown. Failures stretch the
// wait (up to 8 s, 60 s for 401 and 403) and a run of 401s asks the session
// for one token refresh. A reset drops every answer that was on its way.
//
// Published: the conversations (all channels but voice, newest first), the
// loading picture, the in-app banner, the unread counters and the launcher
// badge. New messages are announced only after the first list of a start:
// an in-app banner while another tab is in front, up to three desktop
// notifications while the application is in the background, nothing while
// the inbox is in front.
//
// The conversations and the messages seen survive a restart in the encrypted
// snapshot, restored only for the user who wrote it. Actions (start,
// transfer, hand-over to the assistant, two-click close) report with a
// notice and a line under "CHAT".
//
// The store is the inbox's one face: it keeps what the user sees and hands
// the rest to its parts, each with its own state: WAInboxSync (the poll and
// the table), WAInboxSnapshot (the file), WAInboxRows (the rows shown),
// WAInboxAnnouncer (banner, notifications, counters, badge) and
// WAInboxActionsService (the backend's actions and the agents). Each part is
// read through a const accessor; every change goes through the store.
class WAInboxStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Conversation> conversations READ conversations NOTIFY conversationsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(std::optional<WABanner> banner READ banner NOTIFY bannerChanged)
    Q_PROPERTY(std::optional<bool> supportsWhatsAppTools READ supportsWhatsAppTools NOTIFY supportsWhatsAppToolsChanged)
    Q_PROPERTY(std::optional<QString> badgeLabel READ badgeLabel NOTIFY badgeLabelChanged)

public:
    // Everything the store talks to. A path that needs a member left null
    // fails loudly, except where said.
    struct Collaborators {
        // Whether the computer is linked and in operator mode.
        std::function<bool()> mayStart{};
        // The simulated backends whose inbox a reset reseeds (null: none).
        std::function<DemoBackends *()> simulated{};
        // Keeps the inbox's snapshot between runs.
        ConversationsCacheQueue *conversationsCache = nullptr;

        APIClient *api = nullptr;
        Clock *clock = nullptr;
        ActivityLogManager *log = nullptr;
        Notices *notices = nullptr;
        WAChatPrefs *prefs = nullptr;
        // Null: no sidebar counters.
        UnreadCountManager *unread = nullptr;
        // The SIP account's values: the snapshot's owner, the own agent.
        KeychainManager *keychain = nullptr;
        // Null: always active, shown and awake.
        AppVisibility *visibility = nullptr;
        // Null: nothing is posted.
        WANotifications *notifications = nullptr;
        // Null: no launcher badge.
        LauncherEntry *launcher = nullptr;
        // The signed-in user; empty: nobody known.
        std::function<std::optional<User>()> currentUser{};
        // The session's single token refresh; empty: none.
        std::function<QCoro::Task<>()> refreshToken{};
        // Demo mode keeps no snapshot; empty: off.
        std::function<bool()> demoActive{};
        // A contact's name for a customer's number; empty: none.
        std::function<std::optional<QString>(const QString &phone)> contactName{};
        // Hands the tenant's phonebook to the names; empty: not fetched.
        std::function<QCoro::Task<>(QList<Contact>)> refreshContacts{};
        // Brings the main window forward with the inbox; empty: nothing.
        std::function<void()> presentInbox{};
        // The short sound of a banner; empty: silent.
        std::function<void()> playBannerSound{};
    };

    using ActionOutcome = WAInboxActionsService::ActionOutcome;
    using AgentsFailure = WAInboxActionsService::AgentsFailure;

    static constexpr std::chrono::seconds frontPeriod{5};
    static constexpr std::chrono::seconds activePeriod{20};
    static constexpr std::chrono::seconds backgroundPeriod{60};

    explicit WAInboxStore(Collaborators collaborators, QObject *parent = nullptr);
    ~WAInboxStore() override;

    // ---- start, reset and lookups ----
    // Starts the inbox once, and only on a linked computer in operator mode:
    // follows what the user sees and the signed-in user, restores the
    // snapshot and polls.
    void start();
    bool isStarted() const { return m_started; }
    // Stops everything and forgets the former link's conversations, the
    // snapshot on disk and its key, its notifications and marks in memory.
    void reset();
    // Stops polling and following the user's view, keeping the inbox and its
    // snapshot: the application is quitting.
    void stop();
    // Where the inbox loads its snapshot at start and saves it as it changes.
    ConversationsCacheQueue &conversationsCache() const;
    // Bumped by reset(); replies started under an older value are dropped.
    quint64 generation() const { return m_generation; }
    // A published conversation; one kept only in the table is not found.
    std::optional<Conversation> conversation(qint64 id) const;

    // ---- the parts, to read ----
    const WAInboxSync &sync() const { return *m_sync; }
    const WAInboxSnapshot &snapshot() const { return *m_snapshot; }
    const WAInboxRows &rows() const { return *m_rows; }
    const WAInboxAnnouncer &announcer() const { return *m_announcer; }
    const WAInboxActionsService &actions() const { return *m_actions; }

    // ---- published state ----
    const QList<Conversation> &conversations() const;
    bool isLoading() const;
    // A list arrived, or the snapshot gave conversations.
    bool hasLoaded() const;
    // Nothing could be loaded yet: the inbox shows the error, not an empty list.
    bool loadFailed() const;
    const std::optional<WABanner> &banner() const;
    // The screens take the banner away when it has been seen.
    void clearBanner();
    // What the chat's screens remember (selection, open request, composer
    // focus, unsent texts, translation choices); its own setters write it.
    WAChatScreenState &screen() { return *m_screen; }
    const WAChatScreenState &screen() const { return *m_screen; }
    const std::optional<qint64> &openRequest() const;
    const std::optional<bool> &supportsWhatsAppTools() const { return m_supportsWhatsAppTools; }
    // Sets the flag when unknown or different.
    void setSupportsWhatsAppTools(bool supported);
    const std::optional<qint64> &selectedConversationId() const;
    const std::optional<qint64> &pendingComposerFocus() const;
    const WACloseConfirm &closeArming() const;
    // The launcher's label: none at 0, the count up to 99, "99+" above.
    const std::optional<QString> &badgeLabel() const;
    int voiceUnread() const;

    // Unsent texts and translation settings per conversation, kept until a
    // reset; read here, written through screen().
    const QHash<qint64, QString> &drafts() const;
    const QHash<qint64, WATranslationMode> &translationModes() const;
    const QHash<qint64, QString> &operatorLanguages() const;

    // ---- what the user sees ----
    // The inbox tab is (or stops being) the tab in front: an open chat is
    // read when it comes to the front of an active application, and the pace
    // follows.
    void setTabVisible(bool visible);
    bool isTabVisible() const { return m_isTabVisible; }
    // The archive is on screen: the closed lists are fetched every third cycle.
    void setArchivedVisible(bool visible);
    bool isArchivedVisible() const { return m_isArchivedVisible; }
    // The chat on screen, set and cleared by its chat; the caller re-plans.
    void setOpenConversationId(std::optional<qint64> id);
    const std::optional<qint64> &openConversationId() const { return m_openConversationId; }
    bool appActive() const { return m_appActive; }
    bool appVisible() const { return m_appVisible; }
    bool systemAsleep() const { return m_systemAsleep; }
    // The window is shown and the machine awake.
    bool isShown() const { return m_appVisible && !m_systemAsleep; }

    // ---- polling ----
    // Restarts the poll, which refreshes at once unless a back-off wait is
    // still due. Nothing while stopped or asleep.
    void planPolling();
    // The period the poll waits now, before any back-off.
    std::chrono::seconds basePeriod() const;
    // One cycle; single-flight: a call during a cycle returns at once, or,
    // asking for the closed lists, runs its own cycle after it.
    QCoro::Task<> refresh(bool includeClosed);
    // Takes a full open list into the table, with the server's clock as the
    // cursor of the changes that follow; publishing is the caller's.
    void takeFullList(const QList<Conversation> &rows, const std::optional<QString> &serverTime);
    // The table after a full open list: open conversations it no longer
    // lists go, closed ones stay.
    QHash<qint64, Conversation> reconciledFullList(const QList<Conversation> &rows) const;
    // The table after a list of changes: a closed voice conversation goes.
    QHash<qint64, Conversation> appliedChanges(const QList<Conversation> &rows) const;
    // The table with the closed lists in place of the closed rows it had.
    QHash<qint64, Conversation> mergedClosedLists(const QList<Conversation> &rows) const;
    // The next cycle fetches the whole open list (the owner of a row changed).
    void requestFullList();

    // ---- snapshot ----
    // Writes the snapshot when something changed: at most every 10 s unless
    // forced; `sync` waits for the file (termination only).
    void saveCache(bool force, bool sync);
    // Restores the snapshot of the known user (else of the one this account
    // last had), once, before the first list.
    QCoro::Task<> loadCache();
    // A new signed-in user: another user's state is dropped with its file.
    void userDidChange(qint64 userId);
    // The signed-in user's id, else the snapshot's, else the agent matched
    // by extension.
    std::optional<qint64> effectiveUserId() const;
    // The signed-in user may have changed: follows it while started.
    void noteCurrentUser();
    // The messages seen of a conversation, and their update by its chat:
    // only the server's rows (the newest 500) of a conversation in the
    // table, and nothing while stopped, in demo mode, or when `generation`
    // is not the store's (a chat opened before a reset).
    QList<ConversationMessage> messages(qint64 conversationId) const;
    void cacheMessages(const QList<ConversationMessage> &messages, qint64 conversationId, quint64 generation);

    // ---- rows, read marks and announcements ----
    // Builds the published list from the table, announces new messages when
    // `fromServer` (after the first list), prunes the marks when the table
    // holds the closed rows too (`withClosed`) and updates the counters.
    void publishConversations(bool withClosed, bool fromServer);
    // The row shows a message just sent until the server's row changes or 30 s pass.
    void noteOutgoingPreview(qint64 conversationId, const QString &text);
    // Puts back the row's text from before the sends.
    void revertOutgoingPreview(qint64 conversationId);
    // Owner and status of a row changed locally (take, sends).
    void applyLocalChange(const Conversation &changed);
    void markHandedToAI(qint64 conversationId);
    void markTransferred(qint64 conversationId, qint64 userId, const QString &name);
    void markClosed(qint64 conversationId);
    // The conversation is somebody else's now: gone from the table and the
    // messages, and the next cycle fetches the full list.
    void removeConversation(qint64 conversationId);
    bool isMuted(qint64 conversationId) const;
    // Read here (the backend is not told): mark, count and notification go.
    void markRead(qint64 conversationId);
    void toggleUnread(const Conversation &conversation);
    // Muted or not: the badge and the rows follow.
    void toggleMute(qint64 conversationId);
    // Open, unread and not muted.
    int unreadChatCount() const;
    // Not muted, not voice, and waiting, or active and unread.
    int pendingChatCount() const;
    void updateBadge();
    // The operator's own agent: the one agent whose extension matches the
    // SIP user name or short extension; none when none or several do.
    static std::optional<qint64> matchOwnAgent(const QList<ChatOperator> &agents,
                                               const std::optional<QString> &username,
                                               const std::optional<QString> &shortExtension);

    // ---- actions ----
    // A new WhatsApp conversation with a first message; its id once the
    // list holds it.
    QCoro::Task<std::expected<qint64, WAError>> startChat(QString phone, std::optional<QString> contactName,
                                                          QString body);
    // The colleagues a conversation can go to, without the operator; cached 300 s.
    QCoro::Task<std::expected<QList<ChatOperator>, AgentsFailure>> loadAgents();
    QCoro::Task<bool> transferToAI(Conversation conversation);
    QCoro::Task<bool> transfer(Conversation conversation, qint64 userId, QString name);
    // The two-step close lives with the screens' state; these are its
    // first click from a menu, its test and its disarm timer.
    void armClose(qint64 conversationId);
    bool isCloseArmed(qint64 conversationId) const;
    // A click on the close: arms, ignores a double click, or closes.
    QCoro::Task<bool> close(Conversation conversation);
    void scheduleCloseDisarm();
    QCoro::Task<bool> performClose(Conversation conversation);
    QCoro::Task<ActionOutcome> postAction(APIEndpoint endpoint, QJsonObject body);

    // ---- visibility handlers (connected while started) ----
    void appDidBecomeActive();
    void appDidResignActive();
    void updateAppVisibility();
    void setSystemAsleep(bool asleep);

Q_SIGNALS:
    void conversationsChanged();
    void isLoadingChanged();
    void hasLoadedChanged();
    void loadFailedChanged();
    void bannerChanged();
    void supportsWhatsAppToolsChanged();
    void badgeLabelChanged();
    // Shown (window on screen and machine awake) changed; chats follow it.
    void visibilityChanged(bool shown);
    // Something the rows depend on changed (names, marks, the own agent).
    void changed();
    // A refresh cycle finished (or was dropped); tests and chats wait for it.
    void cycleFinished();

private:
    Clock &clock() const;
    WAChatPrefs &prefs() const;

    void makeParts();
    void setWhatsAppTools(std::optional<bool> supported);
    void observe();
    void unobserve();
    QCoro::Task<> startup(quint64 generation);
    // Changes the published row and the table's entry of an id; the change
    // is kept for the lists on their way, so it captures by value.
    void changeRow(qint64 conversationId, const std::function<void(Conversation &)> &change);

    Collaborators m_with;
    quint64 m_generation = 0;
    bool m_started = false;
    // Set while the snapshot is read at start: the first cycle waits for it.
    bool m_restoring = false;
    std::optional<bool> m_supportsWhatsAppTools;

    WAChatScreenState *m_screen; // a child

    // What the user sees.
    std::optional<qint64> m_openConversationId;
    bool m_isTabVisible = false;
    bool m_isArchivedVisible = false;
    bool m_appActive = true;
    bool m_appVisible = true;
    bool m_systemAsleep = false;
    QList<QMetaObject::Connection> m_observers;

    // The parts; they go before the collaborators they were handed.
    std::unique_ptr<WAInboxSync> m_sync;
    std::unique_ptr<WAInboxSnapshot> m_snapshot;
    std::unique_ptr<WAInboxRows> m_rows;
    std::unique_ptr<WAInboxAnnouncer> m_announcer;
    std::unique_ptr<WAInboxActionsService> m_actions;
};

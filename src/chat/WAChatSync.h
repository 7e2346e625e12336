#pragma once

#include "api/APIClient.h"
#include "chat/WAInboxRecords.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class WAInboxStore;
class WANotifications;

// The open chat's message list, main thread only, and the one place that
// writes it: opening against the store (its cached messages at once, then
// the history in pages), the 3-s poll while the chat is on screen, the merge
// of what arrives next to the messages still being sent, delivery states,
// the unread divider, and the loss of access when the backend answers 403.
// Sends and translations change the list through the small changes below.
class WAChatSync final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        WAInboxStore *store = nullptr;
        APIClient *api = nullptr;
        Clock *clock = nullptr;
        // Null: no desktop notifications.
        WANotifications *notifications = nullptr;
        // A contact's name for the conversation; empty: none.
        std::function<std::optional<QString>(const Conversation &)> contactName{};
        // Stops the voice note being played; empty: nothing plays.
        std::function<void()> stopPlayback{};
        // The chat's conversation as it is now; must be set.
        std::function<const Conversation &()> conversation{};
        // Reads the conversation back from the store.
        std::function<void()> refreshConversation{};
        // Looks at the 24-hour window again; empty: nothing to look at.
        std::function<QCoro::Task<WAWindowCheck>()> checkWindow{};
        // The window's remaining time may have run out.
        std::function<void()> updateWindowExpiry{};
        // Lists the attachments again, and whether the poll should.
        std::function<QCoro::Task<>()> refreshAttachments{};
        std::function<bool()> needsAttachmentRefresh{};
        // A short message over the chat.
        std::function<void(const QString &)> toast{};
    };

    static constexpr std::chrono::seconds pollPeriod{3};
    static constexpr qsizetype pageSize = 200;
    static constexpr int maxPages = 50;
    static constexpr qsizetype keptMessages = 2000;
    static constexpr qsizetype deliveryWindow = 80;

    // `unreadAtOpen`: the conversation's unread count when the chat opened.
    WAChatSync(qint64 conversationId, qint64 unreadAtOpen, Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatSync() override;

    // A page of the conversation's messages after `afterId`; without an id,
    // the first page. An absent list is an empty one.
    static QCoro::Task<APIResult<QList<ConversationMessage>>> fetchMessages(APIClient &api, qint64 conversationId,
                                                                            std::optional<qint64> afterId);

    // ---- published ----
    const QList<ConversationMessage> &messages() const { return m_messages; }
    bool isLoadingInitial() const { return m_isLoadingInitial; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<qint64> &firstUnreadId() const { return m_firstUnreadId; }
    qint64 unreadAtOpen() const { return m_unreadAtOpen; }
    // The view clears the divider once it was seen.
    void clearUnreadDivider();
    bool lostAccess() const { return m_lostAccess; }
    bool isActive() const { return m_active; }
    // Polls run since the chat was made.
    qint64 tick() const { return m_tick; }

    // ---- opening and polling ----
    void activate();
    void deactivate();
    QCoro::Task<> pollNow();
    QCoro::Task<> loadInitial();
    void mergeFetched(const QList<ConversationMessage> &fetched);
    QCoro::Task<> refreshDeliveryStatuses();
    void updateFirstUnread();

    // ---- the changes others make to the list ----
    // A local echo goes last.
    void appendLocal(const ConversationMessage &echo);
    // The local row with the same local id takes the new values; gone: nothing.
    void replaceLocal(const ConversationMessage &row);
    void removeLocal(const QUuid &localId);
    // The server's row of a local echo: it replaces a copy a poll brought
    // (keeping a later delivery state), else goes before the first local row.
    void confirmSent(const ConversationMessage &echo, const ConversationMessage &server);
    // Each server row listed takes its translation (absent included).
    void applyTranslations(const QHash<qint64, std::optional<QString>> &translations);

Q_SIGNALS:
    void messagesChanged();
    void isLoadingInitialChanged();
    void loadErrorChanged();
    void firstUnreadIdChanged();
    void unreadAtOpenChanged();
    void pollFinished();
    void initialLoadFinished();

private:
    WAInboxStore &store() const;
    APIClient &api() const;
    Clock &clock() const;
    const Conversation &conversation() const;

    void setMessages(QList<ConversationMessage> value);
    void setIsLoadingInitial(bool value);
    void setLoadError(std::optional<QString> value);
    void setFirstUnreadId(std::optional<qint64> value);

    QCoro::Task<> runPollTask(quint64 loop);
    void schedulePoll(quint64 loop);
    void noteLostAccess();
    void notifyCustomerMessage(const ConversationMessage &last);
    QCoro::Task<APIResult<QList<ConversationMessage>>> fetchAfter(std::optional<qint64> afterId);
    QCoro::Task<WAWindowCheck> checkWindow();
    QCoro::Task<> refreshAttachments();
    bool needsAttachmentRefresh() const;
    void refreshConversation();

    Collaborators m_with;
    const qint64 m_conversationId;
    // The store's generation when the chat was made: its writes after a
    // reset are dropped.
    const quint64 m_storeGeneration;

    QList<ConversationMessage> m_messages;
    bool m_isLoadingInitial = true;
    std::optional<QString> m_loadError;
    std::optional<qint64> m_firstUnreadId;
    qint64 m_unreadAtOpen = 0;

    bool m_active = false;
    quint64 m_pollLoop = 0;
    TimerHandle m_pollWait;
    qint64 m_tick = 0;
    bool m_isPolling = false;
    bool m_lostAccess = false;
    bool m_pausedSinceLastPoll = false;
    QMetaObject::Connection m_visibilityObserver;
};

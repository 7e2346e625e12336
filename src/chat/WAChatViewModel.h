#pragma once

#include "api/APIClient.h"
#include "chat/ChatAttachment.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAInboxRecords.h"
#include "chat/data/WATemplate.h"
#include "chat/data/WATranslationMode.h"
#include "chat/data/WAWindowStatus.h"
#include "chat/platform/WAOutgoingAttachment.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/User.h"
#include "platform/Clock.h"
#include "session/TokenRefreshOutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ActivityLogManager;
class WAInboxStore;
class WANotifications;

// What a look at the 24-hour window allows.
enum class WAWindowCheck { maySend, closed, undetermined };

// One open chat of the inbox, main thread only.
//
// Opening shows the store's cached messages at once, then pages in the
// history; while the chat is on screen it polls every 3 s, merges what
// arrives next to the messages still being sent, refreshes delivery states
// and attachments every second poll, and gives up for good when the backend
// answers 403 (another agent has the chat). Sends show a local echo at once
// that the server's row replaces, or that fails with a Spanish reason and can
// be retried or discarded. WhatsApp sends look at the 24-hour window first;
// outside it only templates go. Translation per chat, remembered by the store.
class WAChatViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Conversation conversation READ conversation NOTIFY conversationChanged)
    Q_PROPERTY(QList<ConversationMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(bool isLoadingInitial READ isLoadingInitial NOTIFY isLoadingInitialChanged)
    Q_PROPERTY(std::optional<QString> loadError READ loadError NOTIFY loadErrorChanged)
    Q_PROPERTY(std::optional<qint64> firstUnreadId READ firstUnreadId NOTIFY firstUnreadIdChanged)
    Q_PROPERTY(qint64 unreadAtOpen READ unreadAtOpen NOTIFY unreadAtOpenChanged)
    Q_PROPERTY(std::optional<WAWindowStatus> window READ window NOTIFY windowChanged)
    Q_PROPERTY(bool windowExpired READ windowExpired NOTIFY windowExpiredChanged)
    Q_PROPERTY(QList<WATemplate> templates READ templates NOTIFY templatesChanged)
    Q_PROPERTY(bool templatesLoading READ templatesLoading NOTIFY templatesLoadingChanged)
    Q_PROPERTY(std::optional<QString> toast READ toast NOTIFY toastChanged)
    Q_PROPERTY(bool isTaking READ isTaking NOTIFY isTakingChanged)
    Q_PROPERTY(AttachmentMap attachmentsByMessage READ attachmentsByMessage NOTIFY attachmentsByMessageChanged)
    Q_PROPERTY(WATranslationMode translationMode READ translationMode NOTIFY translationModeChanged)
    Q_PROPERTY(QString operatorLanguage READ operatorLanguage NOTIFY operatorLanguageChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)

public:
    using AttachmentMap = QHash<qint64, QList<ChatAttachment>>;

    // Everything the chat talks to; the store, client and attachment service
    // must be set and outlive the chat.
    struct Collaborators {
        WAInboxStore *store = nullptr;
        APIClient *api = nullptr;
        ChatAttachmentsService *attachments = nullptr;
        Clock *clock = nullptr;
        // The signed-in user; empty: nobody known.
        std::function<std::optional<User>()> currentUser{};
        // The session's single token refresh; empty: never refreshed.
        std::function<QCoro::Task<TokenRefreshOutcome>()> refreshToken{};
        // A contact's name for the conversation; empty: none.
        std::function<std::optional<QString>(const Conversation &)> contactName{};
        // Null: no desktop notifications.
        WANotifications *notifications = nullptr;
        // Stops the voice note being played; empty: nothing plays.
        std::function<void()> stopPlayback{};
        // Reads a dropped or picked file; empty: prepareOutgoingAttachment.
        std::function<QCoro::Task<PreparedAttachment>(QUrl)> prepareAttachment{};
        // Keeps a line of every failed action under "CHAT"; null: none kept.
        ActivityLogManager *log = nullptr;
    };

    static constexpr std::chrono::seconds pollPeriod{3};
    static constexpr qsizetype pageSize = 200;
    static constexpr int maxPages = 50;
    static constexpr qsizetype keptMessages = 2000;
    static constexpr qsizetype deliveryWindow = 80;
    static constexpr qsizetype attachmentPage = 500;
    static constexpr int olderAttachmentFetches = 3;
    static constexpr qsizetype missingAttachmentTail = 20;
    static constexpr int missingAttachmentTries = 4;
    static constexpr qint64 groupSeconds = 300;
    static constexpr qint64 maxMediaBytes = 16 * 1024 * 1024;
    static constexpr qsizetype maxDroppedFiles = 10;

    WAChatViewModel(Conversation conversation, Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatViewModel() override;

    // ---- published state ----
    const Conversation &conversation() const { return m_conversation; }
    const QList<ConversationMessage> &messages() const { return m_messages; }
    bool isLoadingInitial() const { return m_isLoadingInitial; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<qint64> &firstUnreadId() const { return m_firstUnreadId; }
    qint64 unreadAtOpen() const { return m_unreadAtOpen; }
    // The view clears the divider once it was seen.
    void clearUnreadDivider();
    const std::optional<WAWindowStatus> &window() const { return m_window; }
    bool windowExpired() const { return m_windowExpired; }
    const QList<WATemplate> &templates() const { return m_templates; }
    bool templatesLoading() const { return m_templatesLoading; }
    const std::optional<QString> &toast() const { return m_toast; }
    // The view takes the toast away when it has been shown.
    void clearToast();
    // A failed action of this chat, its own or its screen's: the toast says
    // why (none: the screen says it itself) and the activity log keeps a
    // line about this conversation.
    void reportFailure(const std::optional<QString> &toast, const QString &logLine);
    bool isTaking() const { return m_isTaking; }
    const AttachmentMap &attachmentsByMessage() const { return m_attachmentsByMessage; }
    WATranslationMode translationMode() const { return m_translationMode; }
    const QString &operatorLanguage() const { return m_operatorLanguage; }
    bool isTranslating() const { return m_isTranslating; }
    bool lostAccess() const { return m_lostAccess; }
    bool isActive() const { return m_active; }
    qint64 tick() const { return m_tick; }

    // ---- opening and polling ----
    // The chat is on screen: it is the store's open conversation, read when
    // the inbox is in front, and loads and polls until deactivate().
    void activate();
    void deactivate();
    // One poll; refused while another runs, after a 403, or while the
    // window is hidden or the machine asleep.
    QCoro::Task<> pollNow();
    QCoro::Task<> loadInitial();
    void mergeFetched(const QList<ConversationMessage> &fetched);
    QCoro::Task<> refreshDeliveryStatuses();
    void updateFirstUnread();
    void refreshConversationFromStore();

    // ---- rows and attachments ----
    QList<WADaySection> daySections() const;
    static bool continuesGroup(const ConversationMessage &previous, const ConversationMessage &current);
    bool showsSender(const ConversationMessage &message) const;
    QCoro::Task<> refreshAttachments();
    bool needsAttachmentRefresh() const;
    QList<ConversationMessage> messagesMissingAttachments() const;

    // ---- ownership and header ----
    QCoro::Task<> take();
    QCoro::Task<> transferToAI();
    QCoro::Task<> transfer(qint64 toUserId, QString name);
    QCoro::Task<> closeConversation();
    QString headerSubtitle() const;
    bool isOpenTextChat() const;
    bool isUnassigned() const;
    bool isMine() const;
    std::optional<qint64> ownUserId() const;
    std::optional<QString> currentUserName() const;

    // ---- window and templates ----
    bool isWindowClosed() const;
    QCoro::Task<WAWindowCheck> checkWindow();
    void updateWindowExpiry();
    QCoro::Task<> loadTemplates();
    // Placeholders filled in one pass: a value is never read as a placeholder.
    static QString renderTemplate(const QString &body, const QMap<QString, QString> &values);
    void sendTemplate(const WATemplate &templ, const QMap<QString, QString> &values);

    // ---- translation ----
    bool needsTranslation() const;
    void setTranslationMode(WATranslationMode mode);
    void setOperatorLanguage(const QString &code);
    QCoro::Task<> translateConversation(bool force);

    // ---- sending ----
    void sendText(const QString &text);
    void sendImage(const QByteArray &data);
    void sendFiles(const QList<QUrl> &urls);
    void sendVoiceNote(const QByteArray &data);
    void sendMedia(const QByteArray &data, const QString &fileName, const QString &mimeType,
                   const std::optional<QString> &caption = std::nullopt);
    void retry(const ConversationMessage &row);
    void discard(const ConversationMessage &row);
    QCoro::Task<> deliver(ConversationMessage echo, std::optional<QString> contentSid,
                          std::optional<QMap<QString, QString>> contentVariables);
    QCoro::Task<> uploadMedia(ConversationMessage echo);
    QCoro::Task<> uploadViaAttachments(ConversationMessage echo, QByteArray data);
    void confirmSent(const ConversationMessage &echo, const ConversationMessage &server);
    void replaceLocal(const ConversationMessage &row);
    // The local echo's id: negative, from the local id.
    static qint64 echoId(const QUuid &localId);
    // Deliveries started by sends, retries and templates still running
    // (tests wait for none before teardown).
    int deliveriesInFlight() const { return m_deliveries; }

Q_SIGNALS:
    void conversationChanged();
    void messagesChanged();
    void isLoadingInitialChanged();
    void loadErrorChanged();
    void firstUnreadIdChanged();
    void unreadAtOpenChanged();
    void windowChanged();
    void windowExpiredChanged();
    void templatesChanged();
    void templatesLoadingChanged();
    void toastChanged();
    void isTakingChanged();
    void attachmentsByMessageChanged();
    void translationModeChanged();
    void operatorLanguageChanged();
    void isTranslatingChanged();
    // A poll ended (run or refused); tests wait for it.
    void pollFinished();
    // The first load ended.
    void initialLoadFinished();
    // A delivery (send, retry, template, upload) wrote its outcome.
    void deliveryFinished();

private:
    WAInboxStore &store() const;
    APIClient &api() const;
    ChatAttachmentsService &attachmentsService() const;
    Clock &clock() const;
    QDateTime now() const { return clock().now(); }

    void setConversation(const Conversation &value);
    void setMessages(QList<ConversationMessage> value);
    void setIsLoadingInitial(bool value);
    void setLoadError(std::optional<QString> value);
    void setFirstUnreadId(std::optional<qint64> value);
    void setWindow(std::optional<WAWindowStatus> value);
    void setWindowExpired(bool value);
    void setTemplates(QList<WATemplate> value);
    void setTemplatesLoading(bool value);
    void setToast(std::optional<QString> value);
    void setIsTaking(bool value);
    void setAttachmentsByMessage(AttachmentMap value);
    void setIsTranslating(bool value);

    // The poll task: first load and window, then a poll every 3 s.
    QCoro::Task<> runPollTask(quint64 loop);
    void schedulePoll(quint64 loop);
    void noteLostAccess();
    void notifyCustomerMessage(const ConversationMessage &last);
    // Without an id: the whole list.
    QCoro::Task<APIResult<QList<ConversationMessage>>> fetchAfter(std::optional<qint64> afterId);

    ConversationMessage makeEcho(const std::optional<QString> &content, ConversationMessageType type) const;
    void appendEchoAndDeliver(ConversationMessage echo, const QString &preview);
    void failEcho(const ConversationMessage &echo, const QString &reason);
    void markSent(const ConversationMessage &echo);
    void claimLocally();
    void refuseForWindow(const ConversationMessage &echo, WAWindowCheck check, bool media);
    QCoro::Task<> uploadViaMultipart(ConversationMessage echo);
    QCoro::Task<PreparedAttachment> prepare(QUrl url);
    // Runs a delivery to its end, counted for deliveriesInFlight().
    void startDelivery(std::function<QCoro::Task<>()> work);
    void removeLocal(const QUuid &localId);

    Collaborators m_with;

    // Published.
    Conversation m_conversation;
    QList<ConversationMessage> m_messages;
    bool m_isLoadingInitial = true;
    std::optional<QString> m_loadError;
    std::optional<qint64> m_firstUnreadId;
    qint64 m_unreadAtOpen = 0;
    std::optional<WAWindowStatus> m_window;
    bool m_windowExpired = false;
    QDateTime m_windowFetchedAt;
    QList<WATemplate> m_templates;
    bool m_templatesLoading = false;
    std::optional<QString> m_toast;
    bool m_isTaking = false;
    AttachmentMap m_attachmentsByMessage;
    WATranslationMode m_translationMode = WATranslationMode::off;
    QString m_operatorLanguage = QStringLiteral("es");
    bool m_isTranslating = false;

    quint64 m_storeGeneration = 0;
    bool m_attachmentsLoaded = false;
    QHash<qint64, int> m_missingAttachmentChecks;
    QList<ChatAttachment> m_olderAttachments;
    bool m_olderAttachmentsLoaded = false;

    // Polling.
    bool m_active = false;
    quint64 m_pollLoop = 0;
    TimerHandle m_pollWait;
    qint64 m_tick = 0;
    bool m_isPolling = false;
    bool m_lostAccess = false;
    bool m_pausedSinceLastPoll = false;
    QMetaObject::Connection m_visibilityObserver;
    int m_deliveries = 0;
    // Template sends by their echo's local id: a retry goes as the template.
    struct TemplateSend {
        QString contentSid;
        QMap<QString, QString> variables;
    };
    QHash<QUuid, TemplateSend> m_templateSends;
};

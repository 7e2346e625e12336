#pragma once

#include "api/APIClient.h"
#include "chat/ChatAttachment.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatAttachments.h"
#include "chat/WAChatOwnership.h"
#include "chat/WAChatReplyWindow.h"
#include "chat/WAChatSending.h"
#include "chat/WAChatSync.h"
#include "chat/WAChatTranslation.h"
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
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ActivityLogManager;
class WAInboxStore;
class WANotifications;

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
//
// The view model is the chat's one face: it keeps the toast and hands the
// rest to its parts, each with its own state: WAChatSync (the message list
// and its poll, the list's one writer), WAChatOwnership (the conversation
// and who handles it, its one writer), WAChatReplyWindow (the 24-hour window
// and the templates), WAChatTranslation, WAChatAttachments and WAChatSending.
// Each part is read through a const accessor; what one part needs of
// another goes through the face. The rows are plain functions (WAChatRows).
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
    using AttachmentMap = WAChatAttachments::AttachmentMap;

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

    static constexpr std::chrono::seconds pollPeriod = WAChatSync::pollPeriod;

    WAChatViewModel(Conversation conversation, Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatViewModel() override;

    // ---- the parts, to read ----
    const WAChatSync &sync() const { return *m_sync; }
    const WAChatOwnership &ownership() const { return *m_ownership; }
    const WAChatReplyWindow &replyWindow() const { return *m_replyWindow; }
    const WAChatTranslation &translation() const { return *m_translation; }
    const WAChatAttachments &attachments() const { return *m_attachments; }
    const WAChatSending &sending() const { return *m_sending; }

    // ---- published state ----
    const Conversation &conversation() const { return m_ownership->conversation(); }
    const QList<ConversationMessage> &messages() const { return m_sync->messages(); }
    bool isLoadingInitial() const { return m_sync->isLoadingInitial(); }
    const std::optional<QString> &loadError() const { return m_sync->loadError(); }
    const std::optional<qint64> &firstUnreadId() const { return m_sync->firstUnreadId(); }
    qint64 unreadAtOpen() const { return m_sync->unreadAtOpen(); }
    // The view clears the divider once it was seen.
    void clearUnreadDivider();
    const std::optional<WAWindowStatus> &window() const { return m_replyWindow->window(); }
    bool windowExpired() const { return m_replyWindow->windowExpired(); }
    const QList<WATemplate> &templates() const { return m_replyWindow->templates(); }
    bool templatesLoading() const { return m_replyWindow->templatesLoading(); }
    const std::optional<QString> &toast() const { return m_toast; }
    // The view takes the toast away when it has been shown.
    void clearToast();
    // A failed action of this chat, its own or its screen's: the toast says
    // why (none: the screen says it itself) and the activity log keeps a
    // line about this conversation.
    void reportFailure(const std::optional<QString> &toast, const QString &logLine);
    bool isTaking() const { return m_ownership->isTaking(); }
    const AttachmentMap &attachmentsByMessage() const { return m_attachments->attachmentsByMessage(); }
    WATranslationMode translationMode() const { return m_translation->translationMode(); }
    const QString &operatorLanguage() const { return m_translation->operatorLanguage(); }
    bool isTranslating() const { return m_translation->isTranslating(); }
    bool lostAccess() const { return m_sync->lostAccess(); }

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
    std::optional<QString> currentUserName() const;

    // ---- window and templates ----
    bool isWindowClosed() const;
    QCoro::Task<WAWindowCheck> checkWindow();
    void updateWindowExpiry();
    QCoro::Task<> loadTemplates();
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
    // Deliveries started by sends, retries and templates still running
    // (tests wait for none before teardown).
    int deliveriesInFlight() const { return m_sending->deliveriesInFlight(); }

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
    Clock &clock() const;
    void makeParts(Conversation conversation);
    void setToast(std::optional<QString> value);

    Collaborators m_with;
    std::optional<QString> m_toast;

    // The parts; each reaches the others only through the hooks the face
    // hands it.
    std::unique_ptr<WAChatOwnership> m_ownership;
    std::unique_ptr<WAChatSync> m_sync;
    std::unique_ptr<WAChatReplyWindow> m_replyWindow;
    std::unique_ptr<WAChatTranslation> m_translation;
    std::unique_ptr<WAChatAttachments> m_attachments;
    std::unique_ptr<WAChatSending> m_sending;
};

#pragma once

#include "chat/ChatAttachment.h"
#include "chat/WAInboxRecords.h"
#include "chat/data/WATemplate.h"
#include "chat/platform/WAOutgoingAttachment.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "session/TokenRefreshOutcome.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class APIClient;
class ChatAttachmentsService;
class Clock;
class WAInboxStore;

// What the operator sends from the open chat, main thread only: text,
// templates, pasted images, dropped files and voice notes. Each send shows a
// local echo at once (through the chat, which keeps the list) and delivers
// it in a task nothing cancels; the server's row replaces the echo, or it
// fails with a Spanish reason and can be retried or discarded. WhatsApp
// sends look at the 24-hour window first; media go through the attachment
// API when the backend offers it, else as a multipart upload.
class WAChatSending final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        WAInboxStore *store = nullptr;
        APIClient *api = nullptr;
        ChatAttachmentsService *attachments = nullptr;
        Clock *clock = nullptr;
        // The session's single token refresh; empty: never refreshed.
        std::function<QCoro::Task<TokenRefreshOutcome>()> refreshToken{};
        // Reads a dropped or picked file; empty: prepareOutgoingAttachment.
        std::function<QCoro::Task<PreparedAttachment>(QUrl)> prepareAttachment{};

        // What the chat is now: its conversation (must be set), the
        // operator's name, the window (empty: always open) and the keys a
        // text takes to be translated.
        std::function<const Conversation &()> conversation{};
        std::function<std::optional<QString>()> currentUserName{};
        std::function<bool()> isWindowClosed{};
        std::function<QCoro::Task<WAWindowCheck>()> checkWindow{};
        std::function<QJsonObject()> translationKeys{};

        // The chat's changes to its list for an echo.
        std::function<void(const ConversationMessage &)> appendLocal{};
        std::function<void(const ConversationMessage &)> replaceLocal{};
        std::function<void(const QUuid &)> removeLocal{};
        std::function<void(const ConversationMessage &echo, const ConversationMessage &server)> confirmSent{};

        // The attachment of a file just uploaded.
        std::function<void(const ChatAttachment &)> attachmentUploaded{};
        // A send in an unassigned chat went through: the chat is the operator's.
        std::function<void()> claimLocally{};
        // One poll of the chat, after the backend dropped a send.
        std::function<QCoro::Task<>()> pollNow{};
        // A short message over the chat, and a failure with its log line.
        std::function<void(const QString &)> toast{};
        std::function<void(const std::optional<QString> &, const QString &)> reportFailure{};
    };

    static constexpr qint64 maxMediaBytes = 16 * 1024 * 1024;
    static constexpr qsizetype maxDroppedFiles = 10;

    explicit WAChatSending(Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatSending() override;

    void sendText(const QString &text);
    void sendTemplate(const WATemplate &templ, const QMap<QString, QString> &values);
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
    // The echo's server row: the echo goes and the row takes its place.
    void confirmSent(const ConversationMessage &echo, const ConversationMessage &server);
    // The local echo's id: negative, from the local id.
    static qint64 echoId(const QUuid &localId);
    // Deliveries started by sends, retries and templates still running
    // (tests wait for none before teardown).
    int deliveriesInFlight() const { return m_deliveries; }

Q_SIGNALS:
    // A delivery (send, retry, template, upload) wrote its outcome.
    void deliveryFinished();

private:
    WAInboxStore &store() const;
    APIClient &api() const;
    ChatAttachmentsService &attachmentsService() const;
    Clock &clock() const;
    const Conversation &conversation() const;

    ConversationMessage makeEcho(const std::optional<QString> &content, ConversationMessageType type) const;
    void appendEchoAndDeliver(ConversationMessage echo, const QString &preview);
    void replaceLocal(const ConversationMessage &row);
    void failEcho(const ConversationMessage &echo, const QString &reason);
    void markSent(const ConversationMessage &echo);
    void refuseForWindow(const ConversationMessage &echo, WAWindowCheck check, bool media);
    QCoro::Task<WAWindowCheck> checkWindow();
    void claimLocally();
    void toast(const QString &text);
    void reportFailure(const std::optional<QString> &toast, const QString &logLine);
    QCoro::Task<> uploadViaMultipart(ConversationMessage echo);
    QCoro::Task<PreparedAttachment> prepare(QUrl url);
    // Runs a delivery to its end, counted for deliveriesInFlight().
    void startDelivery(std::function<QCoro::Task<>()> work);

    Collaborators m_with;
    int m_deliveries = 0;
    // Template sends by their echo's local id: a retry goes as the template.
    struct TemplateSend {
        QString contentSid;
        QMap<QString, QString> variables;
    };
    QHash<QUuid, TemplateSend> m_templateSends;
};

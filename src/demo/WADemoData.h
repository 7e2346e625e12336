#pragma once

#include "chat/ChatAttachment.h"
#include "demo/DemoJSON.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

class APIEndpoint;

// The simulated conversation backend of demo mode: the seeded inbox, the
// conversation endpoints, a simulated customer who answers 8 s later and the
// attachment store with generated media. Kept in memory only.
//
// Every field below is guarded by lock(), which is not recursive: the request
// entry points take it themselves; seed(), assign(), listAttachments() and
// storedAttachmentData() expect the caller to hold it.
class WADemoData final {
public:
    struct Conv {
        qint64 id = 0;
        QString channel;
        std::optional<QString> name;
        std::optional<QString> phone;
        std::optional<QString> email;
        QString status;
        std::optional<qint64> operatorId;
        std::optional<QString> operatorName;
        qint64 unread = 0;
        QString lastMessage;
        QDateTime lastAt;
        QDateTime createdAt;
        std::optional<QString> language;
        bool windowOpen = true;
        QDateTime updatedAt;
        bool operator==(const Conv &) const = default;
    };

    struct Msg {
        qint64 id = 0;
        qint64 conv = 0;
        QString direction;
        QString sender;
        QString text;
        QDateTime at;
        QString type = QStringLiteral("text");
        std::optional<QString> status;
        std::optional<QString> name;
        std::optional<QString> error;
        std::optional<QString> mediaURL;
        std::optional<QString> mediaType;
        std::optional<QString> spanish;
        std::optional<QString> translated;
        bool progressive = false;
        std::optional<QDateTime> visibleAt;
        bool counted = false;
    };

    using Maker = std::function<std::optional<QByteArray>()>;

    struct Att {
        qint64 id = 0;
        qint64 conv = 0;
        qint64 messageId = 0;
        qint64 index = 0;
        QString direction;
        QString kind;
        QString mime;
        QString name;
        std::optional<QByteArray> data;
        Maker maker;
        QString status;
        std::optional<QDateTime> storedAt;
    };

    struct Operator {
        qint64 id = 0;
        QString name;
        QString ext;
        bool online = false;
    };

    // Tests build their own backend with a clock they move by hand and a
    // private media folder; the simulated backends' one has theirs and
    // "wa-demo".
    // The clock is not owned and must outlive the backend.
    explicit WADemoData(const Clock &clock, QString mediaFolder = {});

    std::mutex &lock() { return m_lock; }

    // Returns the whole changeable state to the seeded inbox. Caller holds lock().
    void seed();

    // Whether the endpoint is one of this backend's; answered without the lock.
    static bool serves(const APIEndpoint &endpoint);
    // The bytes a backend would send, or nothing for an endpoint this backend
    // does not serve. Takes the lock for the whole request.
    std::optional<QByteArray> handleDemoRequest(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body);

    // Attachment store. Caller holds lock() for these two.
    QList<ChatAttachment> listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId);
    std::optional<QByteArray> storedAttachmentData(qint64 id);
    // Takes the lock itself.
    QByteArray uploadAttachment(qint64 conversationId, const QByteArray &data, const QString &fileName,
                                const QString &mime, const std::optional<QString> &caption, const QString &clientRef);

    // Makes the generated media once for the process, outside any lock, so a
    // later listing under the lock does not stall other requests.
    static void prepareMedia();

    // Caller holds lock().
    void assign(qint64 conversationId, qint64 operatorId, const QString &operatorName);

    // The demo operator: agent 1.
    QString demoOperatorName() const;

    // ---- state (guarded by lock()) ----
    QList<Conv> conversations;
    QHash<qint64, QList<Msg>> messages;
    qint64 nextId = 5000;
    QDateTime start;
    QSet<qint64> autoReplied;
    QList<Att> attachmentList;
    QHash<QString, std::pair<qint64, qint64>> uploadsByRef;
    QList<Operator> operators;

    // Rows (caller holds lock()).
    QJsonObject conversationRow(const Conv &c) const;
    QJsonObject compactConversationRow(const Conv &c) const;
    QJsonObject messageRow(const Msg &m) const;
    // The same, with the moment that decides a progressive status.
    QJsonObject messageRow(const Msg &m, const QDateTime &moment) const;
    QByteArray conversationListJSON(const QList<Conv> &list) const;
    static QByteArray successTrueJSON();

    QString mediaFolder() const { return m_mediaFolder; }

private:
    // A media file that a message list found missing or wrong on disk.
    struct MediaJob {
        QString path;
        QString mediaType;
        QString title;
    };

    QByteArray route(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body, bool &served,
                     QList<MediaJob> &jobs);
    QByteArray messagesAnswer(qint64 conversationId, qint64 afterId, QList<MediaJob> &jobs);
    void revealDueMessages();
    void appendSystemLine(qint64 conversationId, const QString &text);
    void updateConversation(qint64 conversationId, const std::function<void(Conv &)> &change);
    void markRead(qint64 conversationId);
    void assignToDemoOperator(qint64 conversationId);
    void openWindow(qint64 conversationId);
    void closeConversation(qint64 conversationId);
    void handToAssistant(qint64 conversationId);
    Conv *findConversation(qint64 id);
    const Operator *findOperator(qint64 id) const;

    QByteArray inboxAnswer();
    QByteArray compactAnswer(const std::optional<QString> &updatedSince);
    QByteArray closedAnswer(const QString &channel, qint64 limit);
    QByteArray closeAnswer(qint64 conversationId);
    QByteArray transferAnswer(qint64 conversationId, const std::optional<QJsonObject> &body);
    QByteArray transferToAIAnswer(qint64 conversationId);
    QByteArray takeAnswer(const std::optional<QJsonObject> &body);
    QByteArray windowStatusAnswer(qint64 conversationId);
    QByteArray translateAnswer(qint64 conversationId, const std::optional<QJsonObject> &body);
    QByteArray agentsAnswer() const;
    static QByteArray templatesAnswer();

    QByteArray sendAnswer(qint64 conversationId, const std::optional<QJsonObject> &body);
    QByteArray uploadMediaAnswer(qint64 conversationId, const std::optional<QJsonObject> &body);
    QByteArray startWhatsAppAnswer(const std::optional<QJsonObject> &body);
    void scheduleCustomerReply(qint64 conversationId, bool afterTemplate);
    static void applyCustomerArrival(const Msg &message, Conv &conversation);

    std::optional<QByteArray> attachmentBytes(qint64 id);
    ChatAttachment chatAttachment(const Att &att);
    QByteArray uploadAnswer(qint64 messageId, qint64 attachmentId, qint64 conversationId);
    static QString uploadMessageText(const std::optional<QString> &caption, const QString &kind,
                                     const QString &fileName);
    QList<MediaJob> missingMediaFiles(qint64 conversationId) const;
    static void writeMediaFiles(const QList<MediaJob> &jobs);
    QString mediaURL(const QString &fileName) const;

    qint64 newId() { return ++nextId; }
    // Local time, as the simulated server writes its dates.
    QDateTime now() const { return m_clock->now().toLocalTime(); }

    std::mutex m_lock;
    const Clock *m_clock;
    QString m_mediaFolder;
};

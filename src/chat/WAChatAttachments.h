#pragma once

#include "chat/ChatAttachment.h"
#include "model/ConversationMessage.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

class ChatAttachmentsService;

// The attachments of the open chat's messages, main thread only: the newest
// listing with the older ones (looked for once, when a listing may have been
// cut short) merged in, and whether the poll should list again: while some
// are pending, or a recent media message still has none (five tries).
class WAChatAttachments final : public QObject {
    Q_OBJECT

public:
    using AttachmentMap = QHash<qint64, QList<ChatAttachment>>;

    // A path that needs a pointer left null fails loudly.
    struct Collaborators {
        ChatAttachmentsService *attachments = nullptr;
        // The chat's messages as they are now; must be set.
        std::function<const QList<ConversationMessage> &()> messages{};
    };

    static constexpr qsizetype attachmentPage = 500;
    static constexpr int olderAttachmentFetches = 3;
    static constexpr qsizetype missingAttachmentTail = 20;
    static constexpr int missingAttachmentTries = 4;

    WAChatAttachments(qint64 conversationId, Collaborators collaborators, QObject *parent = nullptr);
    ~WAChatAttachments() override;

    const AttachmentMap &attachmentsByMessage() const { return m_attachmentsByMessage; }
    QCoro::Task<> refreshAttachments();
    bool needsAttachmentRefresh() const;
    QList<ConversationMessage> messagesMissingAttachments() const;
    // A file just uploaded shows on its message until the next listing.
    void noteUploaded(const ChatAttachment &attachment);

Q_SIGNALS:
    void attachmentsByMessageChanged();

private:
    ChatAttachmentsService &attachmentsService() const;
    const QList<ConversationMessage> &messages() const;
    void setAttachmentsByMessage(AttachmentMap value);

    Collaborators m_with;
    const qint64 m_conversationId;
    AttachmentMap m_attachmentsByMessage;
    bool m_attachmentsLoaded = false;
    QHash<qint64, int> m_missingAttachmentChecks;
    QList<ChatAttachment> m_olderAttachments;
    bool m_olderAttachmentsLoaded = false;
};

#pragma once

#include "chat/ChatAttachment.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The simulated backend's attachment store, which answers the attachment
// service in demo mode. The demo layer implements it; every call takes the
// simulation's lock itself, so it is safe beside the demo router's thread.
class DemoAttachmentStore {
public:
    virtual ~DemoAttachmentStore() = default;

    // The conversation's attachments (uploads whose wait is over now stored); never fails.
    virtual QList<ChatAttachment> listAttachments(qint64 conversationId, std::optional<qint64> beforeMessageId) = 0;
    // The bytes of a stored attachment; nothing for an unknown or not yet stored one.
    virtual std::optional<QByteArray> storedAttachmentData(qint64 id) = 0;
    // The bytes of the upload envelope {"data": {"message", "attachment"}};
    // a client reference seen before answers as its first upload did.
    virtual QByteArray uploadAttachment(qint64 conversationId, const QByteArray &data, const QString &fileName,
                                        const QString &mime, const std::optional<QString> &caption,
                                        const QString &clientRef) = 0;

protected:
    DemoAttachmentStore() = default;
    DemoAttachmentStore(const DemoAttachmentStore &) = default;
    DemoAttachmentStore &operator=(const DemoAttachmentStore &) = default;
};

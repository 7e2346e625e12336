#include "chat/data/UploadApply.h"

#include "chat/data/AttachmentFiles.h"

#include <algorithm>

void applyUploadResult(const ChatAttachmentsService::UploadResult &result, const QUuid &localId,
                       QList<ConversationMessage> &messages, QHash<qint64, QList<ChatAttachment>> &attachmentsByMessage)
{
    const auto local = std::find_if(messages.begin(), messages.end(),
                                    [&localId](const ConversationMessage &m) { return m.localId == localId; });
    if (result.message) {
        const qint64 id = result.message->id;
        const bool known = std::any_of(messages.cbegin(), messages.cend(), [id](const ConversationMessage &m) {
            return !m.localId && m.id == id;
        });
        if (known) {
            // A poll brought the server's copy first (or the same reference
            // was answered again): the local echo just goes.
            if (local != messages.end())
                messages.erase(local);
            for (ConversationMessage &m : messages) {
                if (!m.localId && m.id == id)
                    m = *result.message;
            }
        } else if (local != messages.end()) {
            *local = *result.message;
        } else {
            messages.append(*result.message);
        }
    } else if (local != messages.end()) {
        // Taken, though the answer carried no message: sent, until a poll
        // brings the server's copy.
        local->localError.reset();
        local->deliveryStatus = MessageDeliveryStatus::sent;
    }
    if (result.attachment) {
        QList<ChatAttachment> &list = attachmentsByMessage[result.attachment->messageId];
        list = mergeAttachments(list, {*result.attachment});
    }
}

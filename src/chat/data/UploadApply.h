#pragma once

#include "chat/ChatAttachment.h"
#include "chat/ChatAttachmentsService.h"
#include "model/ConversationMessage.h"

#include <QHash>
#include <QList>
#include <QUuid>

// How a chat takes in what an upload answered: the server's message takes
// the place of the local one that showed the file while it was sent (the
// upload's client reference is that message's local id), never twice, and
// the stored attachment joins its message's list.
void applyUploadResult(const ChatAttachmentsService::UploadResult &result, const QUuid &localId,
                       QList<ConversationMessage> &messages,
                       QHash<qint64, QList<ChatAttachment>> &attachmentsByMessage);

#pragma once

#include "chat/ChatAttachment.h"
#include "model/ConversationMessage.h"
#include "model/Decoding.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The attachment API's success envelope {"data": ...}, read with exact keys.

// What an upload answers: each member on its own; missing, null or
// unreadable, it is absent without failing the other.
struct UploadPayload {
    std::optional<ConversationMessage> message;
    std::optional<ChatAttachment> attachment;
};

// A listing: "data" must be an array whose every element reads.
[[nodiscard]] Decoded<QList<ChatAttachment>> decodeAttachmentList(const QByteArray &body);
// An upload: "data" must be an object.
[[nodiscard]] Decoded<UploadPayload> decodeUploadPayload(const QByteArray &body);

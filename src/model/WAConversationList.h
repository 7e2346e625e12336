#pragma once

#include "model/Conversation.h"
#include "model/Decoding.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The reply of the conversation-list requests, read whole (no envelope
// around it): one bad conversation fails the whole list.
struct WAConversationList {
    bool success = false;
    std::optional<QList<Conversation>> data;
    // The server's clock, sent back as "updated_since" by the next request.
    std::optional<QString> serverTime;

    [[nodiscard]] static Decoded<WAConversationList> fromJson(const QJsonValue &value);
};

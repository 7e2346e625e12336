#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// What the backend reports after translating a conversation: how many of its
// messages were translated, of how many. Both are whole numbers when present.
struct TranslateConversationResponse {
    std::optional<qint64> translated;
    std::optional<qint64> total;

    [[nodiscard]] static Decoded<TranslateConversationResponse> fromJson(const QJsonValue &value);
    // Absent counts are left out.
    QJsonObject toJson() const;

    bool operator==(const TranslateConversationResponse &) const = default;
};

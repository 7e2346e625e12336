#pragma once

#include "model/Decoding.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The body of a refused conversation action. Every field is optional; one
// present with another kind of value fails the whole body.
struct WAErrorResponse {
    std::optional<bool> success;
    std::optional<QString> error;
    // "already_taken", "conversation_taken_by_other",
    // "whatsapp_window_closed_no_template" and others.
    std::optional<QString> errorCode;
    // Who holds the conversation, when another agent took it first.
    std::optional<QString> operatorName;

    [[nodiscard]] static Decoded<WAErrorResponse> fromJson(const QJsonValue &value);

    bool operator==(const WAErrorResponse &) const = default;
};

#pragma once

#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonValue>

#include <optional>

// The WhatsApp 24-hour customer-service window of one conversation.
struct WAWindowStatus {
    // "open": a boolean, or an integer (not 0 is open); without a readable
    // one the status fails with "window sin open".
    bool open = false;
    // Lenient: unreadable, or at or before one day after 1970, is absent.
    std::optional<QDateTime> expiresAt;
    std::optional<qint64> secondsRemaining;
    // A boolean or an integer; false when absent or unreadable.
    bool templateConfigured = false;

    [[nodiscard]] static Decoded<WAWindowStatus> fromJson(const QJsonValue &value);

    bool operator==(const WAWindowStatus &) const = default;
};

// The window-status reply: "success" required; "window" absent or null is no
// window, while one that fails to read fails the reply.
struct WAWindowResponse {
    bool success = false;
    std::optional<WAWindowStatus> window;

    [[nodiscard]] static Decoded<WAWindowResponse> fromJson(const QJsonValue &value);
};

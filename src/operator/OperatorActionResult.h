#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The "data" of an operator action's reply: the server's remark and the call
// the action created or touched. A value of another kind reads as absent.
struct OperatorActionResult {
    std::optional<QString> message;
    std::optional<QString> callId;

    [[nodiscard]] static Decoded<OperatorActionResult> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const OperatorActionResult &) const = default;
};

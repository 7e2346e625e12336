#pragma once

#include "model/BackendDate.h"
#include "model/CallTypes.h"
#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One call of a history, from the backend or from the local history file.
struct CallRecord {
    qint64 id = 0;
    qint64 tenantId = 0;
    std::optional<QString> extensionId;
    QString callerNumber;
    std::optional<QString> callerName;
    QString calleeNumber;
    std::optional<QString> calleeName;
    CallDirection direction = CallDirection::inbound;
    CallStatus status = CallStatus::answered;
    QDateTime startTime;
    std::optional<QDateTime> endTime;
    std::optional<qint64> duration; // seconds
    std::optional<QString> recordingURL;
    std::optional<QString> transcription;
    std::optional<QString> sentiment;

    // Fails without a readable "id" ("CallRecord sin id") or "start_time".
    // Replies use the backend date rule; the local history file passes iso8601.
    [[nodiscard]] static Decoded<CallRecord> fromJson(const QJsonValue &value, DateRule dates = DateRule::backend);
    QJsonObject toJson(DateRule dates = DateRule::backend) const;

    // A copy with only the direction replaced (the id stays).
    CallRecord withDirection(CallDirection newDirection) const;

    bool operator==(const CallRecord &) const = default;
};

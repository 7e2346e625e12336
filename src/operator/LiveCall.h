#pragma once

#include "model/CallTypes.h"
#include "model/Decoding.h"
#include "model/OperatorEnums.h"
#include "operator/OperatorRecordDates.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One call in which an extension takes part, as the PBX sees it. Read strictly.
struct LiveCall {
    QString id;
    QString peerNumber;
    std::optional<QString> peerName;
    CallDirection direction = CallDirection::inbound;
    LiveCallState state = LiveCallState::talking;
    std::optional<QDateTime> startedAt;
    std::optional<QString> viaQueue;  // number of the queue the call came through

    // No peer name, a blank one, the peer number itself, or only digits and " +*-".
    bool lacksPeerName() const;

    [[nodiscard]] static Decoded<LiveCall> fromJson(const QJsonValue &value);
    QJsonObject toJson(DateWriter writeDate = backendDateWriter) const;
    bool operator==(const LiveCall &) const = default;
};

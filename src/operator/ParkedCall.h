#pragma once

#include "model/Decoding.h"
#include "operator/OperatorRecordDates.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One call parked on the PBX. Read strictly.
struct ParkedCall {
    QString id;
    QString lot;  // the parking position holding the call
    QString peerNumber;
    std::optional<QString> peerName;
    std::optional<QString> parkedBy;
    std::optional<QString> parkedByName;
    std::optional<QDateTime> since;
    std::optional<qint64> timeoutSeconds;

    [[nodiscard]] static Decoded<ParkedCall> fromJson(const QJsonValue &value);
    QJsonObject toJson(DateWriter writeDate = backendDateWriter) const;
    bool operator==(const ParkedCall &) const = default;
};

#pragma once

#include "model/Decoding.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/ParkedCall.h"
#include "operator/QueueStatus.h"

#include <QJsonObject>
#include <QList>

// The whole operator panel: one reply of the panel endpoint. Each list is read
// whole; a missing list or one bad element leaves that list empty.
struct OperatorPanelSnapshot {
    QList<OperatorExtensionDTO> extensions;
    QList<ParkedCall> parked;
    QList<QueueStatus> queues;

    // Fails only when the value is not an object.
    [[nodiscard]] static Decoded<OperatorPanelSnapshot> fromJson(const QJsonValue &value);
    QJsonObject toJson(DateWriter writeDate = backendDateWriter) const;
};

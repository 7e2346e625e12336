#pragma once

#include "model/Decoding.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/ParkedCall.h"
#include "operator/QueueStatus.h"

#include <QJsonObject>
#include <QList>

// The whole operator panel: one reply of the panel endpoint. A missing list
// is empty; an element of a list that does not read is left out (and
// counted), the others stay.
struct OperatorPanelSnapshot {
    QList<OperatorExtensionDTO> extensions;
    QList<ParkedCall> parked;
    QList<QueueStatus> queues;
    // Elements of the three lists that did not read; never written.
    int skippedElements = 0;

    bool operator==(const OperatorPanelSnapshot &) const = default;

    // Fails only when the value is not an object.
    [[nodiscard]] static Decoded<OperatorPanelSnapshot> fromJson(const QJsonValue &value);
    QJsonObject toJson(DateWriter writeDate = backendDateWriter) const;
};

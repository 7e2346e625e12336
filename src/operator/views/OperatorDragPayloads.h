#pragma once

#include "operator/OwnCall.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

class QMimeData;

// What the operator screens drag between them, carried as JSON under the
// console's own MIME types (the call's, DraggableCall, sits with the own
// call). Only drops from this process are taken.
struct DraggableParked {
    static constexpr QLatin1StringView mimeType{"com.corvalto.operatorparked"};

    QString parkId;
    QString lot;
    QString peerName;

    QMimeData *toMimeData() const;
    static std::optional<DraggableParked> fromMimeData(const QMimeData &data);
    bool operator==(const DraggableParked &) const = default;
};

#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

class QMimeData;

// What the operator screens drag between them, carried as JSON under the
// console's own MIME types. Only drops from this process are taken.
struct DraggableCall {
    static constexpr QLatin1StringView mimeType{"com.corvalto.operatorcall"};
    // The call id that stands for this computer's own softphone call.
    static constexpr QLatin1StringView ownSipCallId{"__own_sip_call__"};

    QString callId;
    QString fromNumber;
    QString fromName;
    QString peerName;

    QMimeData *toMimeData() const;
    // Absent when the data carries no such payload or it does not decode.
    static std::optional<DraggableCall> fromMimeData(const QMimeData &data);
    bool operator==(const DraggableCall &) const = default;
};

struct DraggableParked {
    static constexpr QLatin1StringView mimeType{"com.corvalto.operatorparked"};

    QString parkId;
    QString lot;
    QString peerName;

    QMimeData *toMimeData() const;
    static std::optional<DraggableParked> fromMimeData(const QMimeData &data);
    bool operator==(const DraggableParked &) const = default;
};

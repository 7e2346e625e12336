#pragma once

#include "operator/LiveCall.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <QString>

#include <optional>

class QMimeData;

// The call id that stands for the softphone call wherever a PBX call id is
// expected (drag payloads, transfers).
inline const QString ownSipCallId = QStringLiteral("__own_sip_call__");

// The drag payload of a call ("com.corvalto.operatorcall").
struct DraggableCall {
    static constexpr QLatin1StringView mimeType{"com.corvalto.operatorcall"};

    QString callId;
    QString fromNumber;
    QString fromName;
    QString peerName;

    // Drag data (defined with the views that drag and drop it).
    QMimeData *toMimeData() const;
    // Absent when the data carries no such payload or it does not decode.
    static std::optional<DraggableCall> fromMimeData(const QMimeData &data);
    bool operator==(const DraggableCall &) const = default;
};

// The operator's one call: the softphone's, or else the one the PBX reports
// on the operator's own extension.
struct OwnCall {
    enum class Phase { incoming, outgoing, active };

    // Absent: the softphone call; present: the PBX call.
    std::optional<LiveCall> pbxCall;
    QString peerName;
    QString peerNumber;
    std::optional<QDateTime> startedAt;
    bool isHeld = false;
    bool isMuted = false;
    Phase phase = Phase::active;
    bool peerIsExtension = false;

    bool isSip() const { return !pbxCall.has_value(); }
    bool operator==(const OwnCall &) const = default;
};

// A consultation of an attended transfer: its target, and whether it answered.
struct ConsultState {
    QString number;
    bool connected = false;

    bool operator==(const ConsultState &) const = default;
};

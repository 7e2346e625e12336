#pragma once

#include "operator/LiveCall.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The call id that stands for the softphone call wherever a PBX call id is
// expected (drag payloads, transfers).
inline const QString ownSipCallId = QStringLiteral("__own_sip_call__");

// The drag payload of a call ("com.corvalto.operatorcall").
struct DraggableCall {
    QString callId;
    QString fromNumber;
    QString fromName;
    QString peerName;

    static inline const QString mimeType = QStringLiteral("com.corvalto.operatorcall");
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

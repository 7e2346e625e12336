#pragma once

#include "model/CallTypes.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The softphone's call in progress. Built and updated by the SIP engine,
// read by every screen that shows a call; never stored.
struct ActiveCall {
    QUuid id;
    QString remoteNumber;
    std::optional<QString> remoteName;
    CallDirection direction = CallDirection::inbound;
    ActiveCallState state = ActiveCallState::connecting;
    std::optional<QDateTime> startTime; // set when the call connects
    bool isOnHold = false;
    bool isMuted = false;
    bool isSpeaker = false;
    bool hasRemoteVideo = false;
    bool isSendingVideo = false;

    // A new random id, direction outbound, state connecting, nothing else set.
    static ActiveCall outgoing(const QString &number, const std::optional<QString> &name = std::nullopt);
    // The same for a call that rings here: direction inbound, state ringing.
    static ActiveCall incoming(const QString &number, const std::optional<QString> &name = std::nullopt);

    bool operator==(const ActiveCall &) const = default;
};

#pragma once

#include "model/Decoding.h"
#include "model/OperatorEnums.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One agent of a queue. Read strictly.
struct QueueAgent {
    QString number;
    QString name;
    PresenceState presence = PresenceState::offline;
    bool paused = false;
    std::optional<QString> talkingTo;
    std::optional<qint64> callsToday;

    [[nodiscard]] static Decoded<QueueAgent> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const QueueAgent &) const = default;
};

// One call queue with its counters. Read tolerantly: only "number" can fail it.
struct QueueStatus {
    QString number;
    QString name;
    qint64 waiting = 0;
    qint64 longestWaitSeconds = 0;
    qint64 agentsAvailable = 0;
    qint64 agentsBusy = 0;
    qint64 agentsPaused = 0;
    std::optional<qint64> answeredToday;
    std::optional<qint64> abandonedToday;
    std::optional<double> slaPercent;
    std::optional<QList<QueueAgent>> agents;
    std::optional<bool> statsAvailable;
    std::optional<QString> serverShortNumber;

    // As OperatorExtensionDTO::shortNumber().
    QString shortNumber() const;
    // statsAvailable when given, else whether any counter of the day is above zero.
    bool hasStats() const;

    [[nodiscard]] static Decoded<QueueStatus> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const QueueStatus &) const = default;
};

// "short_number": text as is, an integral number as its digits, else absent.
std::optional<QString> decodeShortNumber(const QJsonValue &value);

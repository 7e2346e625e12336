#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>

// The operator's alert thresholds, kept in each tenant's panel layout.
struct OperatorAlertSettings {
    qint64 ringWarnSeconds = 15;
    qint64 ringCriticalSeconds = 30;
    qint64 queueAlertWaitSeconds = 60;
    qint64 queueAlertWaitingCalls = 4;
    qint64 slaTargetPercent = 85;
    bool queueAlertSound = false;

    // Each key on its own: a missing or mistyped one keeps its default. Fails
    // only when the value is not an object.
    [[nodiscard]] static Decoded<OperatorAlertSettings> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const OperatorAlertSettings &) const = default;
};

// Which console the panel is built for.
enum class ConsoleExperience { reception, switchboard };
inline constexpr std::array<ConsoleExperience, 2> allConsoleExperiences{ConsoleExperience::reception,
                                                                         ConsoleExperience::switchboard};
QString rawValue(ConsoleExperience experience);
std::optional<ConsoleExperience> consoleExperienceFromRawValue(const QString &raw);

#pragma once

#include "model/Decoding.h"

#include <QDateTime>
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

struct OperatorExtensionDTO;
struct OperatorLayout;
struct ParkedCall;

// The presence chip of the panel: which extensions it lets through.
enum class PresenceFilter { all, available, talking, ringing, dnd, offline, favorites };
inline constexpr std::array<PresenceFilter, 7> allPresenceFilters{
    PresenceFilter::all,     PresenceFilter::available, PresenceFilter::talking,  PresenceFilter::ringing,
    PresenceFilter::dnd,     PresenceFilter::offline,   PresenceFilter::favorites};
QString rawValue(PresenceFilter filter);
// The word of the chip ("Todos", "Libres", ...).
QString label(PresenceFilter filter);
// Exact raw values only.
std::optional<PresenceFilter> presenceFilterFromRawValue(const QString &raw);
// Whether the filter shows the extension (favourites come from the layout).
bool presenceFilterMatches(PresenceFilter filter, const OperatorExtensionDTO &ext, const OperatorLayout &layout);

// The spoken label of an extension card: name or "Extensión n", presence,
// peer, do-not-disturb and the local note.
QString accessibilityLabel(const OperatorExtensionDTO &ext, const std::optional<QString> &note = std::nullopt);

// "m:ss" below an hour, "h:mm:ss" from there; negative counts as 0.
QString formatCallDuration(qint64 seconds);

// Seconds left before a parked call times out (negative once overdue);
// absent without a timeout.
std::optional<qint64> parkedRemainingSeconds(const ParkedCall &parked, const QDateTime &now);
// 0 normal, 1 warning (a third of the timeout left), 2 critical (under 31 s).
int parkedUrgency(const ParkedCall &parked, const QDateTime &now);

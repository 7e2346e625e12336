#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// Enumerations of the operator panel records. Raw values are the JSON words.

enum class PresenceState { available, ringing, talking, held, dnd, offline };
enum class LiveCallState { ringing, talking, held };
enum class SupervisorMode { listen, whisper, barge };
// The kind of a PBX extension, as the panel reports it.
enum class ExtensionType { user, queue, ivr, ringGroup, conference };

inline constexpr std::array<PresenceState, 6> allPresenceStates{
    PresenceState::available, PresenceState::ringing, PresenceState::talking,
    PresenceState::held,      PresenceState::dnd,     PresenceState::offline};
inline constexpr std::array<SupervisorMode, 3> allSupervisorModes{SupervisorMode::listen, SupervisorMode::whisper,
                                                                  SupervisorMode::barge};

QString rawValue(PresenceState presence);
QString rawValue(LiveCallState state);
QString rawValue(SupervisorMode mode);
QString rawValue(ExtensionType type);

// Talking or held.
bool isOnCall(PresenceState presence);

// The backend's presence and call-state words; never fail (null or a non-text
// value reads as "offline" and "talking" respectively).
PresenceState presenceFromString(const QJsonValue &value);
LiveCallState liveCallStateFromString(const QJsonValue &value);

// Exact raw values only.
std::optional<SupervisorMode> supervisorModeFromRawValue(const QString &raw);
std::optional<ExtensionType> extensionTypeFromRawValue(const QString &raw);

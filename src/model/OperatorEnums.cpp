/*
 * Translates the operator panel's enumerations to and from the words used in JSON. The rawValue
 * switches are the single source of the exact words, and the two FromRawValue readers search by
 * calling them. Presence and live call state are read tolerantly instead: several synonyms fold
 * into one state and anything unknown falls to a default.
 */
#include "model/OperatorEnums.h"

#include "model/JsonReaders.h"

QString rawValue(PresenceState presence)
{
    switch (presence) {
    case PresenceState::available: return QStringLiteral("available");
    case PresenceState::ringing: return QStringLiteral("ringing");
    case PresenceState::talking: return QStringLiteral("talking");
    case PresenceState::held: return QStringLiteral("held");
    case PresenceState::dnd: return QStringLiteral("dnd");
    case PresenceState::offline: return QStringLiteral("offline");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the switch has
    // no default label, so a compiler can warn when a new enumerator is left out.
    return {};
}

QString rawValue(LiveCallState state)
{
    switch (state) {
    case LiveCallState::ringing: return QStringLiteral("ringing");
    case LiveCallState::talking: return QStringLiteral("talking");
    case LiveCallState::held: return QStringLiteral("held");
    }
    return {};
}

QString rawValue(SupervisorMode mode)
{
    switch (mode) {
    case SupervisorMode::listen: return QStringLiteral("listen");
    case SupervisorMode::whisper: return QStringLiteral("whisper");
    case SupervisorMode::barge: return QStringLiteral("barge");
    }
    return {};
}

QString rawValue(ExtensionType type)
{
    switch (type) {
    case ExtensionType::user: return QStringLiteral("user");
    case ExtensionType::queue: return QStringLiteral("queue");
    case ExtensionType::ivr: return QStringLiteral("ivr");
    case ExtensionType::ringGroup: return QStringLiteral("ring_group");
    case ExtensionType::conference: return QStringLiteral("conference");
    }
    return {};
}

bool isOnCall(PresenceState presence)
{
    return presence == PresenceState::talking || presence == PresenceState::held;
}

PresenceState presenceFromString(const QJsonValue &value)
{
    // Case and outer blanks don't matter: " On_Call " becomes "on_call" and reads as talking.
    const QString word = value.isString() ? trimSpacesAndTabs(value.toString().toLower()) : QStringLiteral("offline");
    static const auto in = [](const QString &w, std::initializer_list<const char *> words) {
        for (const char *candidate : words)
            if (w == QLatin1String(candidate))
                return true;
        return false;
    };
    if (in(word, {"available", "registered", "online", "idle", "free", "ready"}))
        return PresenceState::available;
    if (in(word, {"ringing", "alerting", "ring"}))
        return PresenceState::ringing;
    // "busy" counts as being on a call, while "unavailable" below means do not disturb, not
    // offline.
    if (in(word, {"talking", "on_call", "oncall", "busy", "incall", "in_call", "connected"}))
        return PresenceState::talking;
    if (in(word, {"held", "on_hold", "onhold", "hold", "paused_call"}))
        return PresenceState::held;
    if (in(word, {"dnd", "donotdisturb", "do_not_disturb", "unavailable"}))
        return PresenceState::dnd;
    // Unknown words and empty text end here, together with "offline" itself.
    return PresenceState::offline;
}

LiveCallState liveCallStateFromString(const QJsonValue &value)
{
    // Only the case is folded here; the word is not trimmed as presence words are.
    const QString word = value.isString() ? value.toString().toLower() : QStringLiteral("talking");
    if (word == QLatin1String("ringing") || word == QLatin1String("alerting"))
        return LiveCallState::ringing;
    if (word == QLatin1String("held") || word == QLatin1String("hold") || word == QLatin1String("on_hold")
        || word == QLatin1String("onhold"))
        return LiveCallState::held;
    // An unrecognised word counts as talking, the same answer as for a value that is not text.
    return LiveCallState::talking;
}

std::optional<SupervisorMode> supervisorModeFromRawValue(const QString &raw)
{
    for (const SupervisorMode mode : allSupervisorModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

std::optional<ExtensionType> extensionTypeFromRawValue(const QString &raw)
{
    // The types are listed by hand, so a new enumerator must be added here too; otherwise rawValue
    // would write a word that this reader refuses.
    for (const ExtensionType type : {ExtensionType::user, ExtensionType::queue, ExtensionType::ivr,
                                     ExtensionType::ringGroup, ExtensionType::conference})
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

/*
 * Reads queues and their agents from JSON and writes them back. The two readers differ in
 * strictness: an agent fails on the first field its reader rejects, while a queue fails only when
 * it is not an object or its number cannot be read, and otherwise falls back field by field. The
 * queue reader uses the agent reader for its list and turns a failure there into an absent list.
 */
#include "operator/QueueStatus.h"

#include "model/JsonReaders.h"

#include <QJsonArray>

Decoded<QueueAgent> QueueAgent::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("el agente no es un objeto")});
    const QJsonObject o = value.toObject();
    QueueAgent agent;
    auto number = requireString(o, QLatin1StringView("number"));
    if (!number)
        return std::unexpected(number.error());
    agent.number = *number;
    auto name = requireString(o, QLatin1StringView("name"));
    if (!name)
        return std::unexpected(name.error());
    agent.name = *name;
    // Only a missing key is an error here; whatever value is present goes to presenceFromString,
    // which settles the state.
    if (!o.contains(QLatin1StringView("presence")))
        return std::unexpected(DecodingError{QStringLiteral("presence"), QStringLiteral("falta")});
    agent.presence = presenceFromString(o.value(QLatin1StringView("presence")));
    auto paused = requireBool(o, QLatin1StringView("paused"));
    if (!paused)
        return std::unexpected(paused.error());
    agent.paused = *paused;
    auto talking = optionalString(o, QLatin1StringView("talking_to"));
    if (!talking)
        return std::unexpected(talking.error());
    agent.talkingTo = *talking;
    auto calls = optionalInt(o, QLatin1StringView("calls_today"));
    if (!calls)
        return std::unexpected(calls.error());
    agent.callsToday = *calls;
    return agent;
}

QJsonObject QueueAgent::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("number"), number);
    o.insert(QLatin1StringView("name"), name);
    o.insert(QLatin1StringView("presence"), rawValue(presence));
    o.insert(QLatin1StringView("paused"), paused);
    insertIfPresent(o, QLatin1StringView("talking_to"), talkingTo);
    insertIfPresent(o, QLatin1StringView("calls_today"), callsToday);
    return o;
}

// Text keeps its leading zeros, so "042" stays "042", while the JSON number 42 becomes "42". An
// empty text counts as present.
std::optional<QString> decodeShortNumber(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (auto i = exactInteger(value))
        return QString::number(*i);
    return std::nullopt;
}

Decoded<QueueStatus> QueueStatus::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("la cola no es un objeto")});
    const QJsonObject o = value.toObject();
    QueueStatus queue;
    auto number = requireString(o, QLatin1StringView("number"));
    if (!number)
        return std::unexpected(number.error());
    queue.number = *number;
    // A missing or non-text name is replaced by the number, so queue "600" without a name is
    // called "600", and toJson writes that name out. An empty text is kept.
    const QJsonValue name = o.value(QLatin1StringView("name"));
    queue.name = name.isString() ? name.toString() : queue.number;
    // A missing or unusable counter reads as 0 and cannot be told from a real zero afterwards.
    const auto intOrZero = [&o](const char *key) { return exactInteger(o.value(QLatin1StringView(key))).value_or(0); };
    queue.waiting = intOrZero("waiting");
    queue.longestWaitSeconds = intOrZero("longest_wait_seconds");
    queue.agentsAvailable = intOrZero("agents_available");
    queue.agentsBusy = intOrZero("agents_busy");
    queue.agentsPaused = intOrZero("agents_paused");
    // The day's counters stay optional instead, so that "not reported" remains distinct from zero.
    queue.answeredToday = exactInteger(o.value(QLatin1StringView("answered_today")));
    queue.abandonedToday = exactInteger(o.value(QLatin1StringView("abandoned_today")));
    if (const QJsonValue sla = o.value(QLatin1StringView("sla_percent")); sla.isDouble())
        queue.slaPercent = sla.toDouble();
    if (const QJsonValue agents = o.value(QLatin1StringView("agents")); agents.isArray()) {
        QList<QueueAgent> list;
        // One bad agent discards the whole list: if the second of three lacks "paused", `agents`
        // stays absent rather than holding only the first. An empty array still gives a present,
        // empty list.
        bool ok = true;
        for (const QJsonValue &item : agents.toArray()) {
            auto agent = QueueAgent::fromJson(item);
            if (!agent) {
                ok = false;
                break;
            }
            list.append(*agent);
        }
        if (ok)
            queue.agents = list;
    }
    // Only a JSON boolean counts; 1 or "true" leaves the field empty.
    if (const QJsonValue stats = o.value(QLatin1StringView("stats_available")); stats.isBool())
        queue.statsAvailable = stats.toBool();
    queue.serverShortNumber = decodeShortNumber(o.value(QLatin1StringView("short_number")));
    return queue;
}

QJsonObject QueueStatus::toJson() const
{
    QJsonObject o;
    o.insert(QLatin1StringView("number"), number);
    o.insert(QLatin1StringView("name"), name);
    o.insert(QLatin1StringView("waiting"), waiting);
    // Tests for presence, not for content: an empty list is still written, so a reader can tell it
    // from an absent one.
    if (agents)
        o.insert(QLatin1StringView("agents"), encodeList(*agents));
    o.insert(QLatin1StringView("longest_wait_seconds"), longestWaitSeconds);
    o.insert(QLatin1StringView("agents_available"), agentsAvailable);
    o.insert(QLatin1StringView("agents_busy"), agentsBusy);
    o.insert(QLatin1StringView("agents_paused"), agentsPaused);
    insertIfPresent(o, QLatin1StringView("answered_today"), answeredToday);
    insertIfPresent(o, QLatin1StringView("abandoned_today"), abandonedToday);
    insertIfPresent(o, QLatin1StringView("sla_percent"), slaPercent);
    insertIfPresent(o, QLatin1StringView("stats_available"), statsAvailable);
    insertIfPresent(o, QLatin1StringView("short_number"), serverShortNumber);
    return o;
}

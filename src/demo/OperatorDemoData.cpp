/*
 * Simulates a small company switchboard in memory and answers the operator panel's requests from
 * it. Simulation::handle takes the lock, then either renders the world, changes it through an
 * action, or computes call history and copilot text. The world is built on first use with times
 * relative to that moment, and it moves on by itself only when the panel is polled, at most once a
 * second. Actions find calls by id and extensions by number, and must keep an extension's presence
 * in step with its list of calls, because nothing derives one from the other. Queue figures come
 * from a fixed table, adjusted at snapshot time by held calls and pause overrides.
 */
#include "demo/OperatorDemoData.h"

#include "api/APIEndpoint.h"
#include "model/JsonReaders.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Five distinct mobile numbers of the starting calls (A to E).
const QString kNumberA = QStringLiteral("+34 612 345 678");
const QString kNumberB = QStringLiteral("+34 623 456 789");
const QString kNumberC = QStringLiteral("+34 634 567 890");
const QString kNumberD = QStringLiteral("+34 645 678 901");
const QString kNumberE = QStringLiteral("+34 656 789 012");
const QString kCustomer100 = QStringLiteral("Ana Beltrán");
const QString kBusiness200 = QStringLiteral("Restaurante La Marisma");
const QString kRecordingBase = QStringLiteral("https://grabaciones.demo.invalid/rec/");

// One row of the fixed directory. The dnd flag is kept apart from presence because a call
// overwrites presence, while returnToRest needs the flag to know what to go back to.
struct RosterEntry {
    const char16_t *number;
    const char16_t *name;
    ExtensionType type;
    const char16_t *department;
    PresenceState presence;
    bool dnd;
};

// Numbers must be unique, since lookups stop at the first match. The starting presences of 100,
// 200, 202, 300 and 302 have to agree with the calls that makeDemoWorld gives them.
constexpr RosterEntry kRoster[] = {
    {u"100", u"Lucía Ferrer", ExtensionType::user, u"Recepción", PresenceState::talking, false},
    {u"101", u"Diego Romero", ExtensionType::user, u"Recepción", PresenceState::available, false},
    {u"200", u"Sofía Herrera", ExtensionType::user, u"Ventas", PresenceState::talking, false},
    {u"201", u"Manuel Vega", ExtensionType::user, u"Ventas", PresenceState::available, false},
    {u"202", u"Irene Campos", ExtensionType::user, u"Ventas", PresenceState::ringing, false},
    {u"203", u"Raúl Santos", ExtensionType::user, u"Ventas", PresenceState::dnd, true},
    {u"300", u"Beatriz Lozano", ExtensionType::user, u"Soporte", PresenceState::held, false},
    {u"301", u"Tomás Rubio", ExtensionType::user, u"Soporte", PresenceState::available, false},
    {u"302", u"Nuria Gil", ExtensionType::user, u"Soporte", PresenceState::talking, false},
    {u"303", u"Óscar Prieto", ExtensionType::user, u"Soporte", PresenceState::offline, false},
    {u"400", u"Alicia Méndez", ExtensionType::user, u"Administración", PresenceState::available, false},
    {u"401", u"Hugo Cabrera", ExtensionType::user, u"Administración", PresenceState::offline, false},
    {u"500", u"Teresa Fuentes", ExtensionType::user, u"Dirección", PresenceState::dnd, true},
    {u"501", u"Víctor Pascual", ExtensionType::user, u"Dirección", PresenceState::available, false},
    {u"600", u"Grupo Comercial", ExtensionType::ringGroup, u"Grupos", PresenceState::available, false},
    {u"800", u"Menú principal", ExtensionType::ivr, u"IVR", PresenceState::available, false},
    {u"900", u"Atención al cliente", ExtensionType::queue, u"Colas", PresenceState::available, false},
    {u"901", u"Soporte técnico", ExtensionType::queue, u"Colas", PresenceState::available, false},
};

// The two queues as the day's figures stand; the agents are fixed data, not
// their extensions' live lines.
struct QueueAgentEntry {
    const char16_t *number;
    PresenceState presence;
    bool paused;
    qint64 callsToday;
};

struct QueueEntry {
    const char16_t *number;
    const char16_t *name;
    qint64 waiting;
    qint64 longestWaitSeconds;
    // The three agent totals are entered by hand and shown as they stand until a pause override
    // touches the queue; then countAgents replaces them.
    qint64 agentsAvailable;
    qint64 agentsBusy;
    qint64 agentsPaused;
    qint64 answered;
    qint64 abandoned;
    double slaPercent;
    // Its waiting figures stand only while a call that came through it is
    // on hold somewhere.
    bool waitsOnHeldCall;
    // Four slots, of which the first agentCount are filled. Queue 901 leaves its last slot empty,
    // with a null number, so loops must stop at agentCount.
    std::array<QueueAgentEntry, 4> agents;
    int agentCount;
};

constexpr QueueEntry kQueues[] = {
    {u"900", u"Atención al cliente", 2, 47, 3, 1, 1, 38, 2, 92.0, false,
     {{{u"200", PresenceState::talking, false, 12},
       {u"201", PresenceState::available, false, 9},
       {u"202", PresenceState::ringing, false, 7},
       {u"203", PresenceState::dnd, true, 4}}},
     4},
    {u"901", u"Soporte técnico", 1, 95, 2, 1, 0, 51, 4, 87.0, true,
     {{{u"300", PresenceState::held, false, 15},
       {u"301", PresenceState::available, false, 11},
       {u"302", PresenceState::talking, false, 13},
       {}}},
     3},
};

// Reads the constant directory, not the world, so it also works while the world is still being
// built. An unknown number gives a null string.
QString rosterName(QStringView number)
{
    for (const RosterEntry &e : kRoster)
        if (QStringView(e.number) == number)
            return QString::fromUtf16(e.name);
    return {};
}

// Negative when the clock has stepped back, which the callers' "more than" and "less than one
// second" tests treat as no time passed.
double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

QByteArray encodeEnvelope(const QJsonValue &data)
{
    // An empty result from the writer is turned into a failure envelope, so the client still
    // receives valid JSON.
    const QByteArray bytes = demo::compact(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}});
    return bytes.isEmpty() ? QByteArrayLiteral("{\"success\":false}") : bytes;
}

QByteArray actionResult()
{
    return encodeEnvelope(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}});
}

// Gives an index into world.exts, or nothing for a missing or unknown number, so handlers can pass
// a request field straight in and test once.
std::optional<size_t> extensionNumbered(const OperatorDemoData::World &world, const std::optional<QString> &number)
{
    if (!number)
        return std::nullopt;
    for (size_t i = 0; i < world.exts.size(); ++i)
        if (world.exts[i].number == *number)
            return i;
    return std::nullopt;
}

} // namespace

// ---- world -----------------------------------------------------------------

OperatorDemoData::World OperatorDemoData::makeDemoWorld(const QDateTime &now)
{
    World world;
    // Counts as a tick, so the first advance can come one second after the world is built at the
    // earliest.
    world.lastTick = now;
    for (const RosterEntry &e : kRoster) {
        DExt ext;
        ext.number = QString::fromUtf16(e.number);
        ext.name = QString::fromUtf16(e.name);
        ext.type = e.type;
        ext.department = QString::fromUtf16(e.department);
        ext.presence = e.presence;
        ext.dnd = e.dnd;
        world.exts.push_back(std::move(ext));
    }
    // The call is moved into the matching extension, which is why a number may occur only once. A
    // number that matches nothing drops the call silently.
    const auto addCall = [&world](QStringView on, DCall call) {
        for (DExt &ext : world.exts)
            if (ext.number == on)
                ext.calls.push_back(std::move(call));
    };
    addCall(u"100", {QStringLiteral("c-100"), kNumberA, kCustomer100, CallDirection::inbound, LiveCallState::talking,
                     now.addSecs(-92), std::nullopt});
    addCall(u"200", {QStringLiteral("c-200"), kNumberB, kBusiness200, CallDirection::outbound, LiveCallState::talking,
                     now.addSecs(-241), std::nullopt});
    // Already ringing for 3 s, so a poll a little over 2 s later decides whether it is answered.
    addCall(u"202", {QStringLiteral("c-202"), kNumberC, rosterName(u"300"), CallDirection::inbound,
                     LiveCallState::ringing, now.addSecs(-3), std::nullopt});
    // The held call tagged with queue 901 is what makes that queue report a waiting caller in
    // demoQueueTable.
    addCall(u"300", {QStringLiteral("c-300"), kNumberD, rosterName(u"400"), CallDirection::inbound, LiveCallState::held,
                     now.addSecs(-415), QStringLiteral("901")});
    addCall(u"302", {QStringLiteral("c-302"), QStringLiteral("300"), rosterName(u"300"), CallDirection::internal,
                     LiveCallState::talking, now.addSecs(-37), std::nullopt});

    // Takes lot 701 from the start, so the first call parked by a user gets 702.
    ParkedCall parked;
    parked.id = QStringLiteral("p-701");
    parked.lot = QStringLiteral("701");
    parked.peerNumber = kNumberE;
    parked.peerName = rosterName(u"302");
    parked.parkedBy = QStringLiteral("100");
    parked.parkedByName = rosterName(u"100");
    parked.since = now.addSecs(-58);
    parked.timeoutSeconds = parkTimeoutSeconds;
    world.parked.append(parked);
    return world;
}

// Goes by the dnd flag alone and does not look at the calls; the caller decides when the extension
// is free.
void OperatorDemoData::returnToRest(DExt &ext)
{
    ext.presence = ext.dnd ? PresenceState::dnd : PresenceState::available;
}

// One step of the simulation. A long gap between polls still makes a single step, so the chances
// below are per step and not per second, while call ages are measured by the clock.
void OperatorDemoData::advanceDemoWorld(World &world, const QDateTime &now, const demo::Random &random)
{
    // Leaves before lastTick is touched. Calls keep ageing by the clock while frozen, so the first
    // step after a thaw may answer or end several of them.
    if (world.frozen)
        return;
    // lastTick stays put on an early return, so quick polls add up: with polls at 0.4, 0.8 and 1.2
    // s, the third one makes the step.
    if (secondsBetween(world.lastTick, now) < 1.0)
        return;
    world.lastTick = now;
    for (DExt &ext : world.exts) {
        // Ring groups, the IVR and queues are skipped, so a call transferred to 600 or 900 goes on
        // ringing there until an action removes it.
        if (ext.type != ExtensionType::user)
            continue;
        auto ringing = std::find_if(ext.calls.begin(), ext.calls.end(),
                                    [](const DCall &c) { return c.state == LiveCallState::ringing; });
        if (ringing != ext.calls.end() && secondsBetween(ringing->startedAt, now) > 5.0) {
            // Eight of the ten possible draws answer the call; the other two drop it as if the
            // caller had given up.
            if (random(10) < 8) {
                ringing->state = LiveCallState::talking;
                // Restarting the time makes the talk length count from the answer, and keeps the
                // check below from ending this call in the same step.
                ringing->startedAt = now;
                ext.presence = PresenceState::talking;
            } else {
                ext.calls.erase(ringing);
                returnToRest(ext);
            }
        }
        // Searched afresh after the ringing branch, because an erase there invalidates iterators
        // into the list.
        auto talking = std::find_if(ext.calls.begin(), ext.calls.end(),
                                    [](const DCall &c) { return c.state == LiveCallState::talking; });
        if (talking != ext.calls.end()) {
            // The limit, 55 to 160 s, is drawn again at each step, so a call grows likelier to end
            // with age: at 108 s draws 0 to 52 end it, about half. The starting call c-200,
            // already 241 s old, is past every limit and ends at the first step if still talking.
            // Held calls have no limit.
            const quint32 r = random(106);
            if (secondsBetween(talking->startedAt, now) > 55.0 + r) {
                ext.calls.erase(talking);
                returnToRest(ext);
            }
        }
        // Runs last, so an extension freed earlier in this step may ring again at once. Presence
        // must be available as well, which keeps dnd and offline extensions quiet.
        if (ext.presence == PresenceState::available && ext.calls.empty() && random(100) < 4) {
            ++world.seq;
            ext.calls.push_back({QStringLiteral("c-%1").arg(world.seq), randomDemoPhoneNumber(random), std::nullopt,
                                 CallDirection::inbound, LiveCallState::ringing, now, std::nullopt});
            ext.presence = PresenceState::ringing;
        }
    }
}

// Draws the prefix first and then eight digits, giving nine national digits such as "+34
// 612345678". A scripted random source has to supply its values in that order.
QString OperatorDemoData::randomDemoPhoneNumber(const demo::Random &random)
{
    static const char *const prefixes[] = {"+34 6", "+34 7", "+34 9"};
    QString number = QLatin1String(prefixes[random(3)]);
    for (int i = 0; i < 8; ++i)
        number.append(QChar(u'0' + int(random(10))));
    return number;
}

QList<QueueStatus> OperatorDemoData::demoQueueTable(const World &world)
{
    // A fixed table replaces everything below, including the link to held calls; pause overrides
    // are still applied to it later, in demoSnapshot.
    if (world.fixedQueues)
        return *world.fixedQueues;
    // A call without a queue never matches. Pickup carries viaQueue over to the new call, while
    // transfer and park lose it, so after those the caller no longer counts for the queue.
    const auto heldVia = [&world](const QString &queue) {
        for (const DExt &ext : world.exts)
            for (const DCall &call : ext.calls)
                if (call.state == LiveCallState::held && call.viaQueue == queue)
                    return true;
        return false;
    };
    // The peers of the starting calls of 200, 300 and 302.
    const auto talkingTo = [](QStringView agent) -> std::optional<QString> {
        if (agent == u"200")
            return kBusiness200;
        if (agent == u"300")
            return rosterName(u"400");
        if (agent == u"302")
            return rosterName(u"300");
        return std::nullopt;
    };
    QList<QueueStatus> table;
    for (const QueueEntry &entry : kQueues) {
        QueueStatus q;
        q.number = QString::fromUtf16(entry.number);
        q.name = QString::fromUtf16(entry.name);
        // Queue 900 always shows its figures. Queue 901 shows 1 waiting and 95 s while c-300 is on
        // hold, and 0 and 0 once it is resumed, hung up, parked or transferred.
        const bool waits = !entry.waitsOnHeldCall || heldVia(q.number);
        q.waiting = waits ? entry.waiting : 0;
        q.longestWaitSeconds = waits ? entry.longestWaitSeconds : 0;
        q.agentsAvailable = entry.agentsAvailable;
        q.agentsBusy = entry.agentsBusy;
        q.agentsPaused = entry.agentsPaused;
        q.answeredToday = entry.answered;
        q.abandonedToday = entry.abandoned;
        q.slaPercent = entry.slaPercent;
        QList<QueueAgent> agents;
        for (int i = 0; i < entry.agentCount; ++i) {
            const QueueAgentEntry &e = entry.agents[size_t(i)];
            // Presence and peer come from fixed data, so an agent's row here can differ from the
            // same extension's live line in the snapshot.
            agents.append(QueueAgent{QString::fromUtf16(e.number), rosterName(e.number), e.presence, e.paused,
                                     talkingTo(e.number), e.callsToday});
        }
        q.agents = agents;
        table.append(q);
    }
    return table;
}

// Puts each agent in one group at most. Pause is tested first, so a paused agent on a call counts
// as paused, and unpaused agents in dnd or offline count nowhere. Unpausing 203 in queue 900 gives
// 1 available (201), 2 busy (200 and 202) and 0 paused, as 203 is still in dnd.
void OperatorDemoData::countAgents(QueueStatus &queue)
{
    queue.agentsAvailable = queue.agentsBusy = queue.agentsPaused = 0;
    for (const QueueAgent &a : queue.agents.value_or(QList<QueueAgent>{})) {
        if (a.paused)
            ++queue.agentsPaused;
        else if (a.presence == PresenceState::ringing || a.presence == PresenceState::talking
                 || a.presence == PresenceState::held)
            ++queue.agentsBusy;
        else if (a.presence == PresenceState::available)
            ++queue.agentsAvailable;
    }
}

// Works on a copy and leaves the world alone, so the table's own figures remain the base for every
// snapshot.
QueueStatus OperatorDemoData::applyPauseOverrides(const QueueStatus &queue, const World &world)
{
    if (!queue.agents || queue.agents->isEmpty())
        return queue;
    // Must build the same key that queueAgent stores, for example "900|201".
    const auto keyOf = [&queue](const QueueAgent &a) { return queue.number + QLatin1Char('|') + a.number; };
    const bool any = std::any_of(queue.agents->cbegin(), queue.agents->cend(),
                                 [&](const QueueAgent &a) { return world.pauseOverrides.contains(keyOf(a)); });
    // Without an override the queue goes out unchanged, which preserves totals that do not come
    // from counting its agents.
    if (!any)
        return queue;
    QueueStatus out = queue;
    QList<QueueAgent> agents = *queue.agents;
    for (QueueAgent &a : agents) {
        if (auto it = world.pauseOverrides.constFind(keyOf(a)); it != world.pauseOverrides.cend())
            a.paused = it.value();
    }
    out.agents = agents;
    // Has to follow the assignment above, because the count reads the agents stored in the queue.
    countAgents(out);
    out.statsAvailable.reset();
    out.serverShortNumber.reset();
    return out;
}

// Depends on the world alone, with no clock and no random draws, so two calls on an unchanged
// world compare equal. The panel cache in handle relies on this.
OperatorPanelSnapshot OperatorDemoData::demoSnapshot(const World &world)
{
    OperatorPanelSnapshot snapshot;
    for (const DExt &ext : world.exts) {
        OperatorExtensionDTO dto;
        dto.number = ext.number;
        dto.name = ext.name;
        dto.type = ext.type;
        if (!ext.department.isEmpty())
            dto.department = ext.department;
        dto.presence = ext.presence;
        dto.dnd = ext.dnd;
        for (const DCall &call : ext.calls)
            dto.calls.append(LiveCall{call.id, call.peerNumber, call.peerName, call.direction, call.state,
                                      call.startedAt, call.viaQueue});
        snapshot.extensions.append(std::move(dto));
    }
    snapshot.parked = world.parked;
    for (const QueueStatus &queue : demoQueueTable(world))
        snapshot.queues.append(applyPauseOverrides(queue, world));
    return snapshot;
}

// Returns the extension's index and the call's index within it. The pair is good only until a call
// list changes, so handlers use it before they erase or add anything.
std::optional<std::pair<size_t, size_t>> OperatorDemoData::findDemoCall(const std::optional<QString> &callId,
                                                                        const World &world)
{
    if (!callId)
        return std::nullopt;
    for (size_t e = 0; e < world.exts.size(); ++e)
        for (size_t c = 0; c < world.exts[e].calls.size(); ++c)
            if (world.exts[e].calls[c].id == *callId)
                return std::pair{e, c};
    return std::nullopt;
}

// ---- read-only answers --------------------------------------------------------

QList<CallRecord> OperatorDemoData::demoExtensionCalls(const QString &number, const QDateTime &now,
                                                       const demo::Random &random)
{
    const std::optional<qint64> parsed = parseDecimalInteger(number);
    const qint64 k = parsed.value_or(0);
    // The remainder keeps the sign of k, so the count runs from 5 to 15: "100" gives 14 records,
    // "203" gives 15, and text that is not a number gives 10.
    const qint64 count = parsed ? 10 + (k % 6) : 10;
    // Ids and times scale with the number; bounding it keeps 100·k and 60·k
    // (and the dates they give) well inside range for any 64-bit input.
    constexpr qint64 bound = 1'000'000'000;
    const qint64 kb = std::clamp(k, -bound, bound);

    const QString names[8] = {kCustomer100,       rosterName(u"200"), QStringLiteral("Jorge Salinas"),
                              rosterName(u"301"), rosterName(u"300"), rosterName(u"400"),
                              rosterName(u"302"), rosterName(u"202")};
    const QString phones[6] = {kNumberA, kNumberB, QStringLiteral("+34 667 890 123"), QStringLiteral("+34 678 901 234"),
                               kNumberC, kNumberD};
    // Remainder that is never negative for a positive m, so it can index an array: mod(-3, 8) is
    // 5.
    const auto mod = [](qint64 a, qint64 m) { return ((a % m) + m) % m; };

    QList<CallRecord> records;
    for (qint64 i = 0; i < count; ++i) {
        CallRecord r;
        // Extensions with neighbouring numbers are 100 ids apart and have at most 15 records, so
        // their ids do not overlap; 203 starts at 70300.
        r.id = 50000 + 100 * kb + i;
        r.tenantId = 1;
        r.extensionId = number;
        // Newest first, 90 minutes apart, and shifted by a minute per unit of the number. For 203
        // the first call lies 12180 + 5400 = 17580 s back.
        r.startTime = now.addSecs(-(60 * kb + 5400 * (i + 1)));
        // k is reduced before i is added, since k + i could overflow for a number near the 64-bit
        // limit. For "100" the first record takes names[4] and phones[4].
        const QString name = names[mod(mod(k, 8) + i, 8)];
        const QString phone = phones[mod(mod(k, 6) + i, 6)];
        if (i % 3 == 0) {
            r.direction = CallDirection::outbound;
            r.callerNumber = number;
            r.calleeNumber = phone;
            r.calleeName = name;
        } else {
            r.direction = CallDirection::inbound;
            r.callerNumber = phone;
            r.callerName = name;
            r.calleeNumber = number;
        }
        // Records 0, 5 and 10 are missed and get no duration, end time, recording or
        // transcription. They also draw nothing from the random source.
        if (i % 5 == 0) {
            r.status = CallStatus::missed;
        } else {
            r.status = CallStatus::answered;
            // Between 35 and 420 seconds.
            const qint64 duration = 35 + random(386);
            r.duration = duration;
            r.endTime = r.startTime.addSecs(duration);
            if (i % 2 == 0)
                r.recordingURL = kRecordingBase + number + QLatin1Char('-') + QString::number(i) + QStringLiteral(".mp3");
            // Record 0 is missed, so this applies to 4, 8 and 12, whose remainders by 3 give
            // neutral, negative and positive in turn.
            if (i % 4 == 0) {
                r.transcription = QStringLiteral("Transcripción de ejemplo de la llamada con ") + name + QLatin1Char('.');
                static const char *const sentiments[] = {"positive", "neutral", "negative"};
                r.sentiment = QLatin1String(sentiments[i % 3]);
            }
        }
        records.append(r);
    }
    return records;
}

// Adds whole code points, so a surrogate pair counts as one character. The sum is the same in
// every run, which keeps demoCopilot's choice stable for a call id.
quint64 OperatorDemoData::unicodeScalarSum(const QString &text)
{
    quint64 sum = 0;
    for (const char32_t scalar : text.toUcs4())
        sum += scalar;
    return sum;
}

// Prefers the peer's name and falls back to the number, as for calls that arrive during the
// simulation and have no name.
std::optional<QString> OperatorDemoData::demoPeerLabel(const QString &callId, const World &world)
{
    const auto found = findDemoCall(callId, world);
    if (!found)
        return std::nullopt;
    const DCall &call = world.exts[found->first].calls[found->second];
    return call.peerName.value_or(call.peerNumber);
}

// The topic depends on the id alone, so repeated requests for a call agree even after it has
// ended; then just the name in the reason changes, to "el cliente".
CopilotSuggestion OperatorDemoData::demoCopilot(const QString &callId, const World &world)
{
    const QString who = demoPeerLabel(callId, world).value_or(QStringLiteral("el cliente"));
    // For "c-100" the code points add up to 289, and 289 % 3 = 1 picks technical support. "c-200"
    // gives 2 and sales, "c-300" gives 0 and billing.
    const quint64 s = unicodeScalarSum(callId) % 3;
    CopilotSuggestion suggestion;
    // The three lines are spoken by customer, agent and customer, so the texts passed in must
    // follow that order.
    const auto lines = [](const char *a, const char *b, const char *c) {
        return QList<CopilotLine>{{QStringLiteral("l1"), QStringLiteral("Cliente"), QString::fromUtf8(a)},
                                  {QStringLiteral("l2"), QStringLiteral("Agente"), QString::fromUtf8(b)},
                                  {QStringLiteral("l3"), QStringLiteral("Cliente"), QString::fromUtf8(c)}};
    };
    switch (s) {
    case 0:
        suggestion.intent = QStringLiteral("Facturación");
        suggestion.suggestedExtension = QStringLiteral("400");
        suggestion.suggestedName = rosterName(u"400") + QStringLiteral(" (Administración)");
        suggestion.reason = who + QStringLiteral(" menciona un cargo incorrecto en su última factura.");
        suggestion.sentiment = QStringLiteral("neutral");
        suggestion.summary = QStringLiteral(
            "El cliente reclama un cargo duplicado de 19,90 € y pide revisión de su factura de junio.");
        suggestion.transcript = lines("Hola, creo que me habéis cobrado dos veces este mes.",
                                      "Lo siento, déjeme revisarlo enseguida.", "Son 19,90 € que aparecen repetidos.");
        break;
    case 1:
        suggestion.intent = QStringLiteral("Soporte técnico");
        suggestion.suggestedExtension = QStringLiteral("300");
        suggestion.suggestedName = rosterName(u"300") + QStringLiteral(" (Soporte)");
        suggestion.reason = who + QStringLiteral(" no consigue registrar su teléfono y suena molesto.");
        suggestion.sentiment = QStringLiteral("negative");
        suggestion.summary = QStringLiteral(
            "El cliente lleva dos días sin servicio; el terminal no registra. Requiere soporte nivel 2.");
        suggestion.transcript = lines("¡Llevo dos días sin poder llamar!", "Entiendo su frustración, vamos a solucionarlo.",
                                      "El teléfono dice 'no registrado' todo el rato.");
        break;
    default:
        suggestion.intent = QStringLiteral("Ventas / nueva línea");
        suggestion.suggestedExtension = QStringLiteral("200");
        suggestion.suggestedName = rosterName(u"200") + QStringLiteral(" (Ventas)");
        suggestion.reason = who + QStringLiteral(" pregunta por ampliar su plan con más extensiones.");
        suggestion.sentiment = QStringLiteral("positive");
        suggestion.summary = QStringLiteral(
            "Cliente interesado en añadir 5 extensiones y una centralita IA. Oportunidad de venta.");
        suggestion.transcript = lines("Queríamos añadir cinco líneas más a la empresa.",
                                      "¡Genial! Le paso con el equipo comercial.", "Y nos interesa lo del asistente con IA.");
        break;
    }
    return suggestion;
}

// ---- requests ------------------------------------------------------------------

OperatorDemoData::Simulation::Simulation(const Clock &clock, demo::Random random)
    : m_clock(&clock), m_random(std::move(random))
{
}

// Takes no lock itself: callers hold m_lock first. The first use fixes the moment that all
// starting times are relative to, and the reference is good until reset drops the world.
OperatorDemoData::World &OperatorDemoData::Simulation::world()
{
    if (!m_world)
        m_world = makeDemoWorld(now());
    return *m_world;
}

// Returns a copy so the caller can read it after the lock is released. It builds the world if
// needed but does not advance it.
OperatorDemoData::World OperatorDemoData::Simulation::worldCopy()
{
    std::lock_guard guard(m_lock);
    return world();
}

// Stops just the automatic steps; actions still change a frozen world.
void OperatorDemoData::Simulation::setFrozen(bool frozen)
{
    std::lock_guard guard(m_lock);
    world().frozen = frozen;
}

// Dropping the world also discards pause overrides, the frozen flag and the call counter. The next
// request builds a fresh one with times relative to that later moment.
void OperatorDemoData::Simulation::reset()
{
    std::lock_guard guard(m_lock);
    m_world.reset();
    m_lastPanel.reset();
}

// Shares its counter with the calls that advanceDemoWorld creates, so the two sources do not hand
// out the same id.
QString OperatorDemoData::Simulation::nextCallId()
{
    return QStringLiteral("c-%1").arg(++world().seq);
}

std::optional<QByteArray> OperatorDemoData::Simulation::handle(const APIEndpoint &endpoint,
                                                               const std::optional<QJsonObject> &body)
{
    using Case = APIEndpoint::Case;
    // Held for the whole request, so a poll never sees an action half done, such as a call taken
    // off one extension and not yet added to another.
    std::lock_guard guard(m_lock);
    switch (endpoint.kind()) {
    case Case::operatorPanel: {
        World &w = world();
        // The one request that moves the simulation on; actions and the other queries leave its
        // time alone.
        advanceDemoWorld(w, now(), m_random);
        OperatorPanelSnapshot snapshot = demoSnapshot(w);
        // Snapshots hold start times and not ages, so a poll that finds nothing changed compares
        // equal and gets the stored bytes without encoding again.
        if (!m_lastPanel || m_lastPanel->first != snapshot) {
            // Encoded before the snapshot is moved into the cache, as a moved-from snapshot can no
            // longer be relied on.
            QByteArray answer = encodeEnvelope(snapshot.toJson(&demo::dateValue));
            m_lastPanel.emplace(std::move(snapshot), std::move(answer));
        }
        return m_lastPanel->second;
    }
    case Case::operatorTransfer: return action(body, &Simulation::transfer);
    case Case::operatorHangup: return action(body, &Simulation::hangup);
    case Case::operatorHold: return action(body, &Simulation::hold);
    case Case::operatorResume: return action(body, &Simulation::resume);
    case Case::operatorPark: return action(body, &Simulation::park);
    case Case::operatorRetrievePark: return action(body, &Simulation::retrievePark);
    case Case::operatorPickup: return action(body, &Simulation::pickup);
    case Case::operatorOriginate: return action(body, &Simulation::originate);
    // Monitoring is acknowledged without any effect on the world.
    case Case::operatorMonitor: return actionResult();
    case Case::operatorSetDND: return action(body, &Simulation::setDND);
    case Case::operatorQueueAgent: return action(body, &Simulation::queueAgent);
    case Case::operatorExtensionCalls: {
        // Called for its side effect: it builds the world now if this is the first request.
        world();
        const QString number = endpoint.text(QLatin1StringView("number")).value_or(QString());
        QJsonArray list;
        for (const CallRecord &record : demoExtensionCalls(number, now(), m_random)) {
            QJsonObject row = record.toJson();
            // Dates in the demo writer's form, like every other demo answer.
            row.insert(QStringLiteral("start_time"), demo::dateValue(record.startTime));
            if (record.endTime)
                row.insert(QStringLiteral("end_time"), demo::dateValue(*record.endTime));
            list.append(row);
        }
        return encodeEnvelope(list);
    }
    case Case::operatorCopilot: {
        const QString callId = endpoint.text(QLatin1StringView("callId")).value_or(QString());
        return encodeEnvelope(demoCopilot(callId, world()).toJson());
    }
    default:
        // Tells the caller that this simulation has no answer for the endpoint.
        return std::nullopt;
    }
}

// Runs the effect and answers "ok" whatever happened. Effects return silently when a call,
// extension or field is missing, so a client sees the outcome in the next panel snapshot.
QByteArray OperatorDemoData::Simulation::action(const std::optional<QJsonObject> &body,
                                                void (Simulation::*effect)(const std::optional<QJsonObject> &))
{
    (this->*effect)(body);
    return actionResult();
}

void OperatorDemoData::Simulation::hangup(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto found = findDemoCall(demo::bodyText(body, "call_id"), w);
    if (!found)
        return;
    DExt &ext = w.exts[found->first];
    ext.calls.erase(ext.calls.begin() + qsizetype(found->second));
    // With other calls left, the presence stays as it was.
    if (ext.calls.empty())
        returnToRest(ext);
}

// Changes the call and the extension's presence together. The start time is kept, so the shown
// duration runs on through the hold.
void OperatorDemoData::Simulation::hold(const std::optional<QJsonObject> &body)
{
    World &w = world();
    if (const auto found = findDemoCall(demo::bodyText(body, "call_id"), w)) {
        w.exts[found->first].calls[found->second].state = LiveCallState::held;
        w.exts[found->first].presence = PresenceState::held;
    }
}

// The start time is kept here too, so time on hold counts towards the talk limit: c-300, 415 s old
// at the start, is past the 160 s maximum and ends at the next step after being resumed.
void OperatorDemoData::Simulation::resume(const std::optional<QJsonObject> &body)
{
    World &w = world();
    if (const auto found = findDemoCall(demo::bodyText(body, "call_id"), w)) {
        w.exts[found->first].calls[found->second].state = LiveCallState::talking;
        w.exts[found->first].presence = PresenceState::talking;
    }
}

void OperatorDemoData::Simulation::transfer(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto found = findDemoCall(demo::bodyText(body, "call_id"), w);
    if (!found)
        return;
    const auto target = extensionNumbered(w, demo::bodyText(body, "to"));
    // Checked before the call is taken away, so an unknown target leaves it where it was.
    if (!target)
        return;
    DExt &source = w.exts[found->first];
    // A copy, because the erase below destroys the original while its peer is still needed.
    const DCall old = source.calls[found->second];
    source.calls.erase(source.calls.begin() + qsizetype(found->second));
    if (source.calls.empty())
        returnToRest(source);
    // Blind or after a consultation alike, the caller rings at the target.
    DExt &to = w.exts[*target];
    // The caller gets a new id, so the old one finds nothing from here on. Ringing starts now,
    // which gives the target the usual 5 s before a step decides.
    to.calls.push_back({nextCallId(), old.peerNumber, old.peerName, CallDirection::inbound, LiveCallState::ringing,
                        now(), std::nullopt});
    // A target that is busy, in dnd or offline keeps its presence, although the ringing call is in
    // its list.
    if (to.presence == PresenceState::available)
        to.presence = PresenceState::ringing;
}

void OperatorDemoData::Simulation::park(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto found = findDemoCall(demo::bodyText(body, "call_id"), w);
    if (!found)
        return;
    DExt &ext = w.exts[found->first];
    // Copied before the erase, since the parked entry is filled from it afterwards.
    const DCall call = ext.calls[found->second];
    ext.calls.erase(ext.calls.begin() + qsizetype(found->second));
    if (ext.calls.empty())
        returnToRest(ext);
    // The lowest lot from 701 that no parked call holds: counting the parked
    // calls would hand out a lot still in use after an earlier retrieve, and
    // retrieving that id would then take two calls and deliver one.
    qint64 lot = firstParkLot;
    // Looks at the id as well as the lot, because retrievePark goes by id. With 701 and 702 in use
    // the next call gets 703; once 701 is retrieved, the next gets 701 again.
    const auto taken = [&w](qint64 candidate) {
        const QString text = QString::number(candidate);
        return std::any_of(w.parked.cbegin(), w.parked.cend(), [&](const ParkedCall &p) {
            return p.lot == text || p.id == QStringLiteral("p-") + text;
        });
    };
    while (taken(lot))
        ++lot;
    ParkedCall parked;
    parked.lot = QString::number(lot);
    parked.id = QStringLiteral("p-") + parked.lot;
    parked.peerNumber = call.peerNumber;
    parked.peerName = call.peerName;
    parked.parkedBy = ext.number;
    parked.parkedByName = ext.name;
    parked.since = now();
    // Just reported to the panel: no step of the simulation takes a parked call back when the time
    // is up.
    parked.timeoutSeconds = parkTimeoutSeconds;
    w.parked.append(parked);
}

void OperatorDemoData::Simulation::retrievePark(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto parkId = demo::bodyText(body, "park_id");
    if (!parkId)
        return;
    const auto first = std::find_if(w.parked.cbegin(), w.parked.cend(),
                                    [&](const ParkedCall &p) { return p.id == *parkId; });
    if (first == w.parked.cend())
        return;
    // Copied first, because removing entries from the list invalidates the iterator.
    const ParkedCall parked = *first;
    w.parked.removeIf([&](const ParkedCall &p) { return p.id == *parkId; });
    auto dest = extensionNumbered(w, demo::bodyText(body, "extension"));
    // A missing or unknown extension falls back to 100, the first entry of the directory, so the
    // call removed above still reaches somebody.
    if (!dest)
        dest = extensionNumbered(w, QStringLiteral("100"));
    if (!dest)
        return;
    DExt &ext = w.exts[*dest];
    // The call connects at once, without ringing, and its start time begins anew under a new id.
    ext.calls.push_back({nextCallId(), parked.peerNumber, parked.peerName, CallDirection::inbound,
                         LiveCallState::talking, now(), std::nullopt});
    ext.presence = PresenceState::talking;
}

void OperatorDemoData::Simulation::pickup(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto picked = extensionNumbered(w, demo::bodyText(body, "target"));
    // Nothing to pick up on an unknown or idle target.
    if (!picked || w.exts[*picked].calls.empty())
        return;
    const auto operatorText = demo::bodyText(body, "operator");
    auto op = extensionNumbered(w, operatorText);
    if (!op) {
        // The second try takes the first extension whose number ends with the given text: "03"
        // finds 203 before 303. Without an operator the "-" matches no directory number, and the
        // fallback to 100 follows.
        const QString suffix = operatorText.value_or(QStringLiteral("-"));
        for (size_t i = 0; i < w.exts.size(); ++i)
            if (w.exts[i].number.endsWith(suffix)) {
                op = i;
                break;
            }
    }
    if (!op)
        op = extensionNumbered(w, QStringLiteral("100"));
    // An extension cannot pick up its own call; leaving here keeps the call untouched.
    if (!op || *op == *picked)
        return;
    DExt &from = w.exts[*picked];
    auto callIt = std::find_if(from.calls.begin(), from.calls.end(),
                               [](const DCall &c) { return c.state == LiveCallState::ringing; });
    // With no call ringing, the first one is taken over whatever its state, even if it is talking
    // or on hold.
    if (callIt == from.calls.end())
        callIt = from.calls.begin();
    // Copied before the erase, which invalidates callIt.
    const DCall call = *callIt;
    from.calls.erase(callIt);
    if (from.calls.empty())
        returnToRest(from);
    DExt &to = w.exts[*op];
    // The queue tag is kept, so putting the picked-up call on hold can make its queue show waiting
    // figures again.
    to.calls.push_back({nextCallId(), call.peerNumber, call.peerName, CallDirection::inbound, LiveCallState::talking,
                        now(), call.viaQueue});
    to.presence = PresenceState::talking;
}

void OperatorDemoData::Simulation::originate(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto to = demo::bodyText(body, "to");
    if (!to)
        return;
    auto from = extensionNumbered(w, demo::bodyText(body, "from"));
    if (!from)
        from = extensionNumbered(w, QStringLiteral("100"));
    if (!from)
        return;
    DExt &ext = w.exts[*from];
    // Connects immediately and takes the destination as typed. Dialling another extension adds no
    // call on that side.
    ext.calls.push_back({nextCallId(), *to, std::nullopt, CallDirection::outbound, LiveCallState::talking, now(),
                         std::nullopt});
    ext.presence = PresenceState::talking;
}

void OperatorDemoData::Simulation::setDND(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto found = extensionNumbered(w, demo::bodyText(body, "number"));
    if (!found)
        return;
    DExt &ext = w.exts[*found];
    const QJsonValue dnd = body ? body->value(QLatin1StringView("dnd")) : QJsonValue();
    // Only a JSON true switches it on; a missing field, the text "true" or the number 1 all switch
    // it off.
    ext.dnd = dnd.isBool() && dnd.toBool();
    // Presence changes at once unless the extension is on a call. In that case just the flag is
    // stored, and returnToRest shows dnd when the call is over.
    if (!ext.dnd && ext.presence == PresenceState::dnd)
        ext.presence = PresenceState::available;
    else if (ext.dnd && !isOnCall(ext.presence))
        ext.presence = PresenceState::dnd;
}

void OperatorDemoData::Simulation::queueAgent(const std::optional<QJsonObject> &body)
{
    World &w = world();
    const auto queue = demo::bodyText(body, "queue");
    const auto agent = demo::bodyText(body, "agent");
    const auto action = demo::bodyText(body, "action");
    if (!queue || !agent || !action)
        return;
    // Same form as the key in applyPauseOverrides. Neither part is checked against the tables, so
    // an unknown pair is stored and has no effect.
    const QString key = *queue + QLatin1Char('|') + *agent;
    if (*action == QLatin1String("pause"))
        w.pauseOverrides.insert(key, true);
    else if (*action == QLatin1String("unpause"))
        w.pauseOverrides.insert(key, false);
}


/*
 * Simulates a busy phone exchange in memory and renders its state as the operator panel's JSON.
 * The constructor fills the extension table, the calls in progress and the parked calls. After
 * that, advanceTo() turns elapsed time into a number of changes and has step() make them one by
 * one, while snapshot() reads the table without altering it. panelReply() keeps the last rendered
 * JSON and uses the change counter to tell whether it is stale. Random draws share one generator,
 * so adding, removing or reordering a draw changes everything that follows for a given seed.
 */
#include "LoadProfile.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::array<QStringView, 16> firstNames{
    u"Ana", u"Luis", u"Marta", u"Jorge", u"Lucía", u"Pablo", u"Elena", u"Sergio",
    u"Carmen", u"Diego", u"Irene", u"Hugo", u"Nuria", u"Raúl", u"Sara", u"Óscar"};
constexpr std::array<QStringView, 16> lastNames{
    u"García", u"López", u"Martín", u"Sánchez", u"Pérez", u"Gómez", u"Ruiz", u"Díaz",
    u"Moreno", u"Muñoz", u"Álvarez", u"Romero", u"Navarro", u"Torres", u"Gil", u"Vidal"};
constexpr std::array<QStringView, 10> departmentNames{
    u"Recepción", u"Ventas", u"Soporte", u"Administración", u"Logística",
    u"Compras", u"Calidad", u"Marketing", u"Dirección", u"Facturación"};
constexpr std::array<QStringView, 4> peerNames{u"Cliente Norte", u"Talleres Sur", u"Clínica Central",
                                               u"Hotel Mirador"};

// Extensions and queues count up from these bases. The default 2000 extensions run from 1000 to
// 2999, and the two ranges stay apart up to 7000 extensions.
constexpr int firstExtension = 1000;
constexpr int firstQueue = 8000;
constexpr int firstLot = 701;
constexpr int agentsPerQueue = 8;

} // namespace

LoadProfile::LoadProfile(Options options, QDateTime start)
    : m_options(options), m_start(start), m_now(start), m_random(options.seed)
{
    // At least one extension and one department must exist, because both counts are used as
    // divisors below and in snapshot(). The extension count is settled first since it is the upper
    // limit for calls: an extension holds at most one.
    m_options.extensions = std::max(1, m_options.extensions);
    m_options.departments = std::max(1, m_options.departments);
    m_options.calls = std::clamp(m_options.calls, 0, m_options.extensions);
    m_options.queues = std::max(0, m_options.queues);
    m_options.parked = std::max(0, m_options.parked);
    m_options.changesPerSecond = std::max(0.0, m_options.changesPerSecond);
    for (int q = 0; q < m_options.queues; ++q)
        m_queueNumbers.append(QString::number(firstQueue + q));

    m_exts.reserve(std::size_t(m_options.extensions));
    for (int i = 0; i < m_options.extensions; ++i) {
        Ext ext;
        ext.number = QString::number(firstExtension + i);
        // The first name changes with every extension and the surname after each run of 16.
        // Extension index 17 gives first name 1 and surname 1, "Luis López"; after 256 extensions
        // the names repeat.
        ext.name = firstNames[std::size_t(i) % firstNames.size()].toString() + u' '
            + lastNames[std::size_t(i / int(firstNames.size())) % lastNames.size()].toString();
        // Extensions are dealt round the departments in turn. Past the ten base names a number is
        // added: department 12 takes name 2 and 12 / 10 + 1 = 2, giving "Soporte 2".
        const int d = i % m_options.departments;
        ext.department = departmentNames[std::size_t(d) % departmentNames.size()].toString();
        if (d >= int(departmentNames.size()))
            ext.department += u' ' + QString::number(d / int(departmentNames.size()) + 1);
        ext.presence = chance(0.1) ? PresenceState::offline : PresenceState::available;
        // The second draw happens only for an available extension, so an offline one starts
        // without do-not-disturb and uses one random number fewer.
        ext.dnd = ext.presence == PresenceState::available && chance(0.05);
        m_exts.push_back(ext);
    }
    // The calls under way when the profile starts, up to a few minutes old.
    for (int placed = 0, tries = 0; placed < m_options.calls && tries < 20 * m_options.extensions; ++tries) {
        Ext &ext = m_exts[std::size_t(pick(m_options.extensions))];
        // A busy extension costs a try but places nothing. The limit of 20 tries per extension
        // ends the loop when free ones become hard to hit, so slightly fewer calls than asked for
        // may be placed.
        if (ext.call)
            continue;
        // Splits the calls into 15% ringing, 75% talking and 10% held.
        const double r = std::uniform_real_distribution<double>(0, 1)(m_random);
        const LiveCallState state = r < 0.15 ? LiveCallState::ringing
            : r < 0.9                         ? LiveCallState::talking
                                              : LiveCallState::held;
        startCall(ext, state, start.addSecs(-pick(600)));
        ++placed;
    }
    for (int p = 0; p < m_options.parked; ++p) {
        ParkedCall parked;
        parked.id = u"park-"_s + QString::number(p + 1);
        parked.lot = QString::number(firstLot + p);
        // Gives a nine-digit number: a 6 followed by a value from 10000000 to 99999998.
        parked.peerNumber = u"6"_s + QString::number(10000000 + pick(89999999));
        const Ext &by = m_exts[std::size_t(pick(m_options.extensions))];
        parked.parkedBy = by.number;
        parked.parkedByName = by.name;
        parked.since = start.addSecs(-pick(120));
        parked.timeoutSeconds = 180;
        // Parked calls are set up only here; later changes leave the list as it is.
        m_parked.append(parked);
    }
}

// Returns an index from 0 to n - 1. For n of 1 or less it returns 0 without drawing, so callers
// must make sure the container is not empty.
int LoadProfile::pick(int n)
{
    return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_random));
}

bool LoadProfile::chance(double p)
{
    return std::uniform_real_distribution<double>(0, 1)(m_random) < p;
}

std::optional<int> LoadProfile::find(bool (*fits)(const Ext &))
{
    // Sampling avoids scanning the whole table and spreads the changes evenly over it. An empty
    // result does not prove that nothing fits: if one extension in ten does, 64 tries miss them
    // all about once in 800 searches.
    for (int tries = 0; tries < 64; ++tries) {
        const int i = pick(int(m_exts.size()));
        if (fits(m_exts[std::size_t(i)]))
            return i;
    }
    return std::nullopt;
}

// The extension must not have a call yet: an existing one would be overwritten while m_liveCalls
// still went up, and the count would no longer match the table.
void LoadProfile::startCall(Ext &ext, LiveCallState state, const QDateTime &at)
{
    Call call;
    call.id = u"load-"_s + QString::number(m_nextCallId++);
    const bool outside = chance(0.7);
    call.peerNumber = outside ? u"6"_s + QString::number(10000000 + pick(89999999))
                              : m_exts[std::size_t(pick(int(m_exts.size())))].number;
    if (outside && chance(0.4))
        call.peerName = peerNames[std::size_t(pick(int(peerNames.size())))].toString();
    call.direction = !outside   ? CallDirection::internal
        : chance(0.6)           ? CallDirection::inbound
                                : CallDirection::outbound;
    // Only inbound calls can come through a queue. With queues present that is 0.7 * 0.6 * 0.4,
    // about 17% of the calls.
    if (call.direction == CallDirection::inbound && !m_queueNumbers.isEmpty() && chance(0.4))
        call.viaQueue = m_queueNumbers[pick(int(m_queueNumbers.size()))];
    call.state = state;
    call.startedAt = at;
    ext.call = call;
    // The presence mirrors the call's state. step() relies on this and sets both together when a
    // call is answered or ends.
    ext.presence = state == LiveCallState::ringing ? PresenceState::ringing
        : state == LiveCallState::held             ? PresenceState::held
                                                   : PresenceState::talking;
    ++m_liveCalls;
}

QDateTime LoadProfile::changeTime(qint64 index) const
{
    if (m_options.changesPerSecond <= 0)
        return m_now;
    // Each time is worked out from the start, not from the previous change, so rounding errors do
    // not add up. At the default rate change 1 falls at 75 ms and change 20 at 1500 ms.
    return m_start.addMSecs(qint64(std::llround(double(index) * 1000.0 / m_options.changesPerSecond)));
}

void LoadProfile::advanceTo(const QDateTime &now)
{
    if (now <= m_now || m_options.changesPerSecond <= 0)
        return;
    // The total due since the start, not since the last call. One second at the default rate gives
    // 13.33, so 13 changes. A direct call of step() raises the same counter and so takes the place
    // of a scheduled change.
    const auto due = qint64(std::floor(double(m_start.msecsTo(now)) / 1000.0 * m_options.changesPerSecond));
    while (m_changes < due) {
        // The clock moves before the change is made, because step() stamps a new call with m_now.
        m_now = changeTime(m_changes + 1);
        step();
    }
    // Waiting times in snapshot() are measured up to m_now, so it ends at the requested time and
    // not at the last change.
    m_now = now;
}

LoadProfile::Change LoadProfile::step()
{
    // Counted even when no extension fits below; the returned change then has an empty extension
    // number.
    ++m_changes;
    const int wanted = m_options.calls;
    // Calls start and end alike, so their number stays near the profile's.
    const double r = std::uniform_real_distribution<double>(0, 1)(m_random);
    ChangeKind kind = r < 0.25 ? ChangeKind::callRings
        : r < 0.45             ? ChangeKind::callAnswered
        : r < 0.70             ? ChangeKind::callEnds
        : r < 0.90             ? ChangeKind::presence
                               : ChangeKind::dnd;
    // Keeps the number of calls within about 5% of the target by swapping starts and ends. For 300
    // calls, an end becomes a start below 285 and a start becomes an end above 315. The returned
    // kind is the swapped one.
    if (kind == ChangeKind::callEnds && m_liveCalls < wanted * 95 / 100)
        kind = ChangeKind::callRings;
    else if (kind == ChangeKind::callRings && m_liveCalls > wanted * 105 / 100)
        kind = ChangeKind::callEnds;

    std::optional<int> index;
    switch (kind) {
    case ChangeKind::callRings:
        index = find([](const Ext &e) { return !e.call && e.presence == PresenceState::available && !e.dnd; });
        if (index)
            startCall(m_exts[std::size_t(*index)], LiveCallState::ringing, m_now);
        break;
    case ChangeKind::callAnswered:
        // Held calls match as well as ringing ones, so this change also resumes a call on hold.
        index = find([](const Ext &e) { return e.call && e.call->state != LiveCallState::talking; });
        if (index) {
            Ext &ext = m_exts[std::size_t(*index)];
            ext.call->state = LiveCallState::talking;
            ext.presence = PresenceState::talking;
        }
        break;
    case ChangeKind::callEnds:
        index = find([](const Ext &e) { return e.call.has_value(); });
        if (index) {
            Ext &ext = m_exts[std::size_t(*index)];
            ext.call.reset();
            ext.presence = PresenceState::available;
            --m_liveCalls;
        }
        break;
    case ChangeKind::presence:
        index = find([](const Ext &e) { return !e.call; });
        if (index) {
            Ext &ext = m_exts[std::size_t(*index)];
            // An extension without a call is either offline or available, so this switches between
            // the two.
            ext.presence = ext.presence == PresenceState::offline ? PresenceState::available : PresenceState::offline;
        }
        break;
    case ChangeKind::dnd:
        index = find([](const Ext &e) { return !e.call && e.presence != PresenceState::offline; });
        if (index)
            m_exts[std::size_t(*index)].dnd = !m_exts[std::size_t(*index)].dnd;
        break;
    }
    return Change{kind, index ? m_exts[std::size_t(*index)].number : QString()};
}

OperatorPanelSnapshot LoadProfile::snapshot() const
{
    OperatorPanelSnapshot out;
    out.extensions.reserve(qsizetype(m_exts.size()) + m_queueNumbers.size());
    for (const Ext &e : m_exts) {
        OperatorExtensionDTO dto;
        dto.number = e.number;
        dto.name = e.name;
        dto.department = e.department;
        dto.presence = e.presence;
        dto.dnd = e.dnd;
        if (e.call) {
            LiveCall call;
            call.id = e.call->id;
            call.peerNumber = e.call->peerNumber;
            call.peerName = e.call->peerName;
            call.direction = e.call->direction;
            call.state = e.call->state;
            call.startedAt = e.call->startedAt;
            call.viaQueue = e.call->viaQueue;
            dto.calls.append(call);
        }
        out.extensions.append(dto);
    }
    for (qsizetype q = 0; q < m_queueNumbers.size(); ++q) {
        // Each queue appears twice in the result: as an entry of type queue among the extensions,
        // and with its agents and figures in the list of queues.
        OperatorExtensionDTO dto;
        dto.number = m_queueNumbers[q];
        dto.name = u"Cola "_s + QString::number(q + 1);
        dto.type = ExtensionType::queue;
        dto.presence = PresenceState::available;
        out.extensions.append(dto);

        QueueStatus queue;
        queue.number = m_queueNumbers[q];
        queue.name = dto.name;
        QList<QueueAgent> agents;
        for (int a = 0; a < agentsPerQueue; ++a) {
            // Queues take consecutive blocks of eight: queue 2 gets extension indexes 16 to 23.
            // With few extensions the index wraps round, so one extension can serve several
            // queues.
            const std::size_t i = (std::size_t(q) * agentsPerQueue + std::size_t(a)) % m_exts.size();
            const Ext &e = m_exts[i];
            QueueAgent agent;
            agent.number = e.number;
            agent.name = e.name;
            agent.presence = e.presence;
            agent.paused = e.dnd;
            // A ringing agent is not talking to anyone yet, but one with a held call still counts
            // as busy.
            if (e.call && e.call->state != LiveCallState::ringing)
                agent.talkingTo = e.call->peerNumber;
            agent.callsToday = qint64(i % 17);
            queue.agentsPaused += agent.paused ? 1 : 0;
            queue.agentsBusy += !agent.paused && agent.talkingTo ? 1 : 0;
            // Paused wins over busy, and an offline or ringing agent counts in none of the three
            // totals, so they can add up to less than eight.
            const bool free = !agent.paused && !agent.talkingTo && e.presence == PresenceState::available;
            queue.agentsAvailable += free ? 1 : 0;
            agents.append(agent);
        }
        // Waiting calls are looked for on all extensions, not just this queue's agents, since
        // startCall() picks the queue without regard to who belongs to it.
        for (const Ext &e : m_exts) {
            if (e.call && e.call->state == LiveCallState::ringing && e.call->viaQueue == queue.number) {
                ++queue.waiting;
                queue.longestWaitSeconds = std::max(queue.longestWaitSeconds, e.call->startedAt.secsTo(m_now));
            }
        }
        queue.agents = agents;
        // These figures depend only on the queue's position, so they stay the same from one
        // snapshot to the next.
        queue.answeredToday = 40 + q;
        queue.abandonedToday = q % 4;
        queue.slaPercent = 90.0 - double(q);
        out.queues.append(queue);
    }
    out.parked = m_parked;
    return out;
}

const QByteArray &LoadProfile::panelReply()
{
    // m_replyAt starts at -1 and the counter at 0, so the first call always builds the reply. Time
    // passing without a change does not rebuild it. The returned reference shows the new content
    // after a later rebuild.
    if (m_replyAt != m_changes || m_reply.isEmpty()) {
        const QJsonObject envelope{{u"success"_s, true}, {u"data"_s, snapshot().toJson()}};
        m_reply = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        m_replyAt = m_changes;
    }
    return m_reply;
}

/*
 * Keeps the polled extensions in m_rawExtensions untouched and derives the displayed list from
 * them, so lamps and the own call can be reapplied at will without piling up. Lamps correct the
 * polled presence first, then the own answered call corrects the result. Live calls follow a
 * second path: m_callTracker remembers them by id across polls, and publishLiveCalls sorts them
 * and announces only real changes.
 */
#include "operator/OperatorService.h"

#include "model/PhoneNumber.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorSoftphone.h"

#include <algorithm>

// What the softphone knows before the next poll, merged into the snapshot:
// peer labels, fresh busy lamps, the own answered call; and the live calls
// tracked across polls.

namespace {

// A lamp that changed 119 seconds ago still overrides the polled presence; at 120 it no longer
// does.
constexpr qint64 kFreshLampSeconds = 120;

// Lower ranks are listed first; 3 catches a value outside the enum.
int stateRank(LiveCallState state)
{
    switch (state) {
    case LiveCallState::ringing: return 0;
    case LiveCallState::talking: return 1;
    case LiveCallState::held: return 2;
    }
    return 3;
}

} // namespace

// Returns the list as it came when no call lacks a peer name, which saves building the index.
QList<OperatorExtensionDTO> OperatorService::labelPeerCalls(const QList<OperatorExtensionDTO> &list,
                                                            const NumberIndex *previous)
{
    const bool anyLacking = std::any_of(list.cbegin(), list.cend(), [](const OperatorExtensionDTO &e) {
        return std::any_of(e.calls.cbegin(), e.calls.cend(), [](const LiveCall &c) { return c.lacksPeerName(); });
    });
    if (!anyLacking)
        return list;
    const NumberIndex index = buildNumberIndex(list, previous);
    QList<OperatorExtensionDTO> out = list;
    for (OperatorExtensionDTO &ext : out) {
        for (LiveCall &call : ext.calls) {
            if (!call.lacksPeerName())
                continue;
            const auto peer = resolveExtension(call.peerNumber, index);
            // A number that resolves to the extension itself is left unlabelled, so a call does
            // not name its own side as the peer.
            if (peer && peer->number != ext.number)
                call.peerName = peer->displayLabel();
        }
    }
    return out;
}

// Works only from its arguments and leaves raw unchanged.
QList<OperatorExtensionDTO> OperatorService::mergeExtensions(const QList<OperatorExtensionDTO> &raw,
                                                             const QMap<QString, BLFState> &blf,
                                                             const QHash<QString, QDateTime> &changedAt,
                                                             const std::optional<ActiveCall> &ownCall,
                                                             const QString &ownNumber, const QDateTime &now)
{
    QList<OperatorExtensionDTO> out = raw;
    if (!blf.isEmpty()) {
        for (OperatorExtensionDTO &ext : out) {
            // A lamp cannot bring an offline extension back.
            if (ext.presence == PresenceState::offline)
                continue;
            const auto lamp = blf.constFind(ext.number);
            if (lamp == blf.constEnd())
                continue;
            const auto changed = changedAt.constFind(ext.number);
            // A lamp without a recorded change time has unknown age and is ignored like an old
            // one.
            if (changed == changedAt.constEnd() || changed->secsTo(now) >= kFreshLampSeconds)
                continue;
            // Lamps have no value for hold, so held survives each of them. Free clears only
            // ringing and talking, and a ringing lamp does not demote an extension that is already
            // talking.
            switch (*lamp) {
            case BLFState::unknown:
                break;
            case BLFState::free:
                if (ext.presence == PresenceState::ringing || ext.presence == PresenceState::talking)
                    ext.presence = PresenceState::available;
                break;
            case BLFState::busy:
                if (ext.presence != PresenceState::held)
                    ext.presence = PresenceState::talking;
                break;
            case BLFState::ringing:
                if (ext.presence != PresenceState::talking && ext.presence != PresenceState::held)
                    ext.presence = PresenceState::ringing;
                break;
            }
        }
    }
    // Runs last so that an answered own call also corrects a ringing presence just set by a lamp.
    return applyOwnSipCall(out, ownCall, ownNumber);
}

// The softphone knows its call was answered before the poll does, so ringing entries on both ends
// are promoted to talking. This needs a start time and an active or held call; otherwise the list
// comes back unchanged.
QList<OperatorExtensionDTO> OperatorService::applyOwnSipCall(const QList<OperatorExtensionDTO> &list,
                                                             const std::optional<ActiveCall> &ownCall,
                                                             const QString &ownNumber)
{
    if (!ownCall || !ownCall->startTime
        || (ownCall->state != ActiveCallState::active && ownCall->state != ActiveCallState::onHold))
        return list;
    const auto own = findExtension(ownNumber, list);
    if (!own)
        return list;
    const NumberIndex index = buildNumberIndex(list);
    // Empty when the remote party is not a known extension, such as an outside number; then only
    // the own row can change.
    const auto peer = resolveExtension(ownCall->remoteNumber, index);
    const PhoneNumber remote(ownCall->remoteNumber);

    QList<OperatorExtensionDTO> out = list;
    for (OperatorExtensionDTO &ext : out) {
        const bool isOwn = ext.number == own->number;
        const bool isPeer = !isOwn && peer && ext.number == peer->number;
        if (!isOwn && !isPeer)
            continue;
        bool changed = false;
        for (LiveCall &call : ext.calls) {
            if (call.state != LiveCallState::ringing)
                continue;
            bool matches = false;
            if (isOwn) {
                // For an internal peer both numbers are resolved to extensions, so different
                // spellings of one extension still match. Otherwise the phone numbers are compared
                // directly.
                if (peer) {
                    const auto resolved = resolveExtension(call.peerNumber, index);
                    matches = resolved && resolved->number == peer->number;
                } else {
                    matches = remote.matches(PhoneNumber(call.peerNumber));
                }
            } else {
                // On the peer's row only the call leading back to the own extension counts;
                // another caller ringing there stays ringing.
                const auto resolved = resolveExtension(call.peerNumber, index);
                matches = resolved && resolved->number == own->number;
            }
            if (matches) {
                call.state = LiveCallState::talking;
                changed = true;
            }
        }
        if (!changed)
            continue;
        // With two calls ringing and one answered, the extension still shows ringing; with a
        // single call it turns to talking.
        const bool stillRinging = std::any_of(ext.calls.cbegin(), ext.calls.cend(),
                                              [](const LiveCall &c) { return c.state == LiveCallState::ringing; });
        if (!stillRinging && ext.presence == PresenceState::ringing)
            ext.presence = PresenceState::talking;
    }
    return out;
}

QList<OperatorExtensionDTO> OperatorService::patchDND(const QList<OperatorExtensionDTO> &list, const QString &number,
                                                      bool dnd)
{
    QList<OperatorExtensionDTO> out = list;
    for (OperatorExtensionDTO &ext : out) {
        if (ext.number == number)
            ext.dnd = dnd;
    }
    return out;
}

QList<OperatorExtensionDTO> OperatorService::merged(const QList<OperatorExtensionDTO> &raw) const
{
    // Without a softphone there are no lamps and no own call, so this passes raw through
    // unchanged.
    if (!m_c.softphone)
        return applyOwnSipCall(raw, std::nullopt, QString());
    return mergeExtensions(raw, m_c.softphone->blfStates(), m_c.softphone->blfStateChangedAt(),
                           m_c.softphone->activeCall(), ownLine(), clock().now());
}

void OperatorService::remerge()
{
    // With no snapshot yet there is nothing to merge, and the displayed list is left alone.
    if (m_rawExtensions.isEmpty())
        return;
    setExtensions(merged(m_rawExtensions));
}

// Watches the first user extensions in list order, up to blfWatchLimit. The comparison is ordered,
// so a mere reordering also sends the list again.
void OperatorService::updateBLFNumbers()
{
    QStringList numbers;
    for (const OperatorExtensionDTO &ext : m_rawExtensions) {
        if (ext.type != ExtensionType::user)
            continue;
        numbers.append(ext.number);
        if (numbers.size() == blfWatchLimit)
            break;
    }
    if (numbers == m_lastBLFNumbers)
        return;
    m_lastBLFNumbers = numbers;
    if (m_c.softphone)
        m_c.softphone->setBLFNumbers(numbers);
}

// Folds a snapshot into the tracker. A call missing from it is kept for a while, so one incomplete
// poll does not make it vanish. Entries are keyed by call id: if two extensions report the same
// id, the later one owns the entry.
void OperatorService::trackCalls(const QList<OperatorExtensionDTO> &raw)
{
    const QDateTime now = clock().now();
    for (const OperatorExtensionDTO &ext : raw) {
        for (const LiveCall &reported : ext.calls) {
            LiveCall call = reported;
            const auto old = m_callTracker.constFind(reported.id);
            if (old != m_callTracker.constEnd()) {
                // Refers into the tracker, so everything worth keeping must be copied before the
                // insert below overwrites that entry.
                const LiveCall &was = old->call;
                if (!reported.peerName)
                    call.peerName = was.peerName;
                // Once seen as inbound, a call stays inbound whatever later polls report.
                if (was.direction == CallDirection::inbound)
                    call.direction = CallDirection::inbound;
                // The first known start wins, so a call's duration does not jump when a later poll
                // reports another time.
                if (was.startedAt)
                    call.startedAt = was.startedAt;
                if (!reported.viaQueue)
                    call.viaQueue = was.viaQueue;
            }
            m_callTracker.insert(reported.id, LiveCallEntry{std::move(call), ext.number, ext.name, now});
        }
    }
    const QMap<QString, BLFState> lamps = currentBLF();
    for (auto it = m_callTracker.begin(); it != m_callTracker.end();) {
        const BLFState lamp = lamps.value(it->extNumber, BLFState::unknown);
        // A busy or ringing lamp suggests the call is still there, so callHardCap replaces
        // callGrace as the limit. Calls in this snapshot have age zero.
        const double allowed = (lamp == BLFState::busy || lamp == BLFState::ringing) ? callHardCap : callGrace;
        // Milliseconds keep the fraction: 2500 ms becomes 2.5 seconds.
        const double age = double(it->lastSeen.msecsTo(now)) / 1000.0;
        if (age < allowed)
            ++it;
        else
            it = m_callTracker.erase(it);
    }
    publishLiveCalls();
}

void OperatorService::publishLiveCalls()
{
    QList<LiveCallEntry> sorted = m_callTracker.values();
    // Orders by state, then earliest start, then id. The final id comparison settles ties, so
    // equal data gives the same order each time and the comparison below does not see false
    // changes.
    std::sort(sorted.begin(), sorted.end(), [](const LiveCallEntry &a, const LiveCallEntry &b) {
        const int ra = stateRank(a.call.state);
        const int rb = stateRank(b.call.state);
        if (ra != rb)
            return ra < rb;
        const auto &sa = a.call.startedAt;
        const auto &sb = b.call.startedAt;
        if (sa.has_value() != sb.has_value())
            return sa.has_value(); // undated calls go last
        if (sa && sb && *sa != *sb)
            return *sa < *sb;
        return a.call.id < b.call.id;
    });
    // Leaves out lastSeen, which trackCalls renews on each poll and which would otherwise make
    // every poll look like a change.
    const auto same = [](const LiveCallEntry &a, const LiveCallEntry &b) {
        return a.call == b.call && a.extNumber == b.extNumber && a.extName == b.extName;
    };
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter m_liveCalls.
    if (sorted.size() == m_liveCalls.size() && std::equal(sorted.cbegin(), sorted.cend(), m_liveCalls.cbegin(), same)) {
        // Keep the newer lastSeen without telling anyone.
        m_liveCalls = sorted;
        return;
    }
    setLiveCalls(sorted);
}

// A free lamp ends tracked calls at once, without the grace period and whatever the lamp's age.
// Extensions without a lamp count as unknown and keep their calls.
void OperatorService::applyBLFStates()
{
    if (m_rawExtensions.isEmpty() || !m_c.softphone)
        return;
    const QMap<QString, BLFState> lamps = m_c.softphone->blfStates();
    setExtensions(merged(m_rawExtensions));
    bool removed = false;
    for (auto it = m_callTracker.begin(); it != m_callTracker.end();) {
        if (lamps.value(it->extNumber, BLFState::unknown) == BLFState::free) {
            it = m_callTracker.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        publishLiveCalls();
}

// The own call affects only the displayed extensions; the tracker is left as it is.
void OperatorService::applyOwnCallChange()
{
    remerge();
}

// Two equal signatures mean the merge need not react. The start time is reduced to present or
// absent because applyOwnSipCall tests only that: the ending goes from "|0" to "|1" once a start
// time appears. No call gives an empty string.
QString OperatorService::ownCallSignature(const std::optional<ActiveCall> &call)
{
    if (!call)
        return {};
    return call->id.toString() + QLatin1Char('|') + QString::number(int(call->state)) + QLatin1Char('|')
        + (call->startTime ? QLatin1Char('1') : QLatin1Char('0'));
}

#include "chat/WAInboxSync.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "model/Console.h"
#include "platform/Required.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Closed lists come per channel; voice conversations are never listed.
const ConversationChannel closedChannels[] = {ConversationChannel::whatsapp, ConversationChannel::sms,
                                              ConversationChannel::webchat};

// The distinct ids of one list, by open addressing in one array: a full
// list of a large tenant fills one at every cycle, and a set that keeps
// every id in a bucket of its own costs more than the table it checks.
class IdSet {
public:
    explicit IdSet(qsizetype expected)
    {
        std::size_t capacity = 16;
        while (capacity < std::size_t(expected) * 2)
            capacity *= 2;
        m_slots.assign(capacity, empty);
        m_mask = capacity - 1;
    }
    void insert(qint64 id)
    {
        if (id == empty) {
            m_size += !m_holdsEmpty;
            m_holdsEmpty = true;
            return;
        }
        std::size_t i = slotOf(id);
        while (m_slots[i] != empty && m_slots[i] != id)
            i = (i + 1) & m_mask;
        if (m_slots[i] == empty) {
            m_slots[i] = id;
            ++m_size;
        }
    }
    bool contains(qint64 id) const
    {
        if (id == empty)
            return m_holdsEmpty;
        for (std::size_t i = slotOf(id); m_slots[i] != empty; i = (i + 1) & m_mask) {
            if (m_slots[i] == id)
                return true;
        }
        return false;
    }
    qsizetype size() const { return m_size; }

private:
    // A free slot; that id itself is kept aside.
    static constexpr qint64 empty = std::numeric_limits<qint64>::min();

    // Multiplied by 2^64 over the golden ratio: consecutive ids land far apart.
    std::size_t slotOf(qint64 id) const { return std::size_t((quint64(id) * 0x9E3779B97F4A7C15ull) >> 32) & m_mask; }

    std::vector<qint64> m_slots;
    std::size_t m_mask = 0;
    qsizetype m_size = 0;
    bool m_holdsEmpty = false;
};

} // namespace

WAInboxSync::WAInboxSync(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
}

WAInboxSync::~WAInboxSync()
{
    m_pollWait.cancel();
}

APIClient &WAInboxSync::api() const
{
    return required(m_with.api, "WAInboxSync: API client");
}

Clock &WAInboxSync::clock() const
{
    return required(m_with.clock, "WAInboxSync: clock");
}

std::chrono::seconds WAInboxSync::basePeriod() const
{
    const std::function<std::chrono::seconds()> &period = m_with.basePeriod;
    return required(period ? &period : nullptr, "WAInboxSync: base period")();
}

void WAInboxSync::publish(bool withClosed)
{
    if (m_with.publish)
        m_with.publish(withClosed);
}

void WAInboxSync::saveSnapshot()
{
    if (m_with.saveSnapshot)
        m_with.saveSnapshot();
}

void WAInboxSync::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void WAInboxSync::setHasLoaded(bool value)
{
    if (m_hasLoaded == value)
        return;
    m_hasLoaded = value;
    Q_EMIT hasLoadedChanged();
}

void WAInboxSync::setLoadFailed(bool value)
{
    if (m_loadFailed == value)
        return;
    m_loadFailed = value;
    Q_EMIT loadFailedChanged();
}

// ---- polling ----------------------------------------------------------------------

void WAInboxSync::startPolling()
{
    stopPolling();
    m_polling = true;
    const quint64 loop = m_pollLoop;
    // The loop starts on the next turn of the event loop, like any task.
    QTimer::singleShot(0, this, [this, loop] { pollStep(loop); });
}

void WAInboxSync::stopPolling()
{
    m_polling = false;
    ++m_pollLoop;
    m_pollWait.cancel();
}

void WAInboxSync::pollStep(quint64 loop)
{
    if (!m_polling || loop != m_pollLoop)
        return;
    const QDateTime at = now();
    if (m_backoff.holdsBack(at)) {
        // A restarted loop first waits out the back-off it inherited.
        const auto wait = std::chrono::milliseconds(std::max<qint64>(1, at.msecsTo(*m_backoff.notBefore)));
        m_pollWait = clock().after(wait, this, [this, loop] { pollStep(loop); });
        return;
    }
    pollTurn(loop);
}

QCoro::Task<> WAInboxSync::pollTurn(quint64 loop)
{
    QPointer<WAInboxSync> self(this);
    co_await refresh(false);
    if (!self || !m_polling || loop != m_pollLoop)
        co_return;
    const double seconds = m_backoff.delay(double(basePeriod().count()));
    const auto wait = std::chrono::milliseconds(std::llround(seconds * 1000.0));
    m_pollWait = clock().after(wait, this, [this, loop] { pollStep(loop); });
}

QCoro::Task<> WAInboxSync::refresh(bool includeClosed)
{
    QPointer<WAInboxSync> self(this);
    if (includeClosed)
        m_closedRequested = true;
    if (m_isLoading) {
        if (!includeClosed)
            co_return;
        // The closed lists were asked for: the next cycle is this one's. A
        // timer of its own, not a signal of the sync: the wait ends even if
        // the sync goes meanwhile.
        while (m_isLoading) {
            co_await QCoro::sleepFor(cycleWaitStep);
            if (!self)
                co_return;
        }
    }
    setIsLoading(true);
    ++m_cycle;
    const quint64 generation = m_generation;
    m_cycleAskedAt = m_localChanges;
    const bool archive = m_with.archivedVisible && m_with.archivedVisible();
    const bool withClosed = m_closedRequested || (archive && m_cycle % 3 == 0);
    m_closedRequested = false;

    const bool changesOnly = m_incremental == true && m_serverTime && m_lastFullSync
        && m_lastFullSync->secsTo(now()) < fullListInterval.count();
    std::optional<APIError> failure;
    if (changesOnly)
        failure = co_await fetchChanges(generation);
    else
        failure = co_await fetchFullList(generation);
    if (!self)
        co_return;
    if (failure) {
        co_await failCycle(std::move(*failure), generation);
        co_return;
    }
    if (generation != m_generation) {
        finishCycle(false);
        co_return;
    }
    if (!withClosed) {
        publish(false);
        finishCycle(true);
        co_return;
    }
    const quint64 closedAskedAt = m_localChanges;
    auto closed = co_await fetchClosedLists();
    if (!self)
        co_return;
    if (generation != m_generation) {
        finishCycle(false);
        co_return;
    }
    if (closed) {
        setTable(mergedClosedLists(underLocalChanges(std::move(*closed), closedAskedAt)));
        publish(true);
    } else {
        // Not a failure of the cycle: the next one tries again.
        m_closedRequested = true;
        publish(false);
    }
    finishCycle(true);
}

void WAInboxSync::finishCycle(bool succeeded)
{
    if (succeeded) {
        // What was changed before the cycle asked is in what it was answered.
        m_unconfirmed.removeIf([this](const LocalChange &l) { return l.number <= m_cycleAskedAt; });
        setLoadFailed(false);
        m_backoff = PollBackoff{};
        setHasLoaded(true);
        saveSnapshot();
    }
    setIsLoading(false);
    Q_EMIT cycleFinished();
}

QCoro::Task<> WAInboxSync::failCycle(APIError error, quint64 generation)
{
    QPointer<WAInboxSync> self(this);
    if (generation != m_generation || PollBackoff::isCancellation(error)) {
        finishCycle(false);
        co_return;
    }
    // Until a list arrives the inbox shows the error, however many attempts
    // fail: an empty list would say there are no chats.
    setLoadFailed(!m_hasLoaded);
    consolePrint(QStringLiteral("[WA] Error cargando chats: ") + error.errorDescription());
    const bool askRefresh = m_backoff.recordFailure(error, double(basePeriod().count()), now());
    if (askRefresh && m_with.refreshToken) {
        // The session refreshes once for everybody; its outcome does not
        // matter here: the next poll uses whatever token it left.
        co_await m_with.refreshToken();
        if (!self)
            co_return;
    }
    saveSnapshot();
    finishCycle(false);
}

void WAInboxSync::setTable(QHash<qint64, Conversation> table)
{
    if (table == m_byId)
        return;
    m_byId = std::move(table);
    Q_EMIT tableChanged();
}

QCoro::Task<std::optional<APIError>> WAInboxSync::fetchFullList(quint64 generation)
{
    QPointer<WAInboxSync> self(this);
    auto pending = api().request<replies::ConversationList>(APIEndpoint::conversationsCompact());
    APIResult<replies::ConversationList> reply = co_await pending;
    if (!self)
        co_return std::nullopt;
    if (!reply)
        co_return std::move(reply.error());
    if (generation != m_generation)
        co_return std::nullopt;
    if (!reply->success)
        co_return APIError::serverError(200, QStringLiteral("El servidor rechazó la lista"));
    const QList<Conversation> rows = underLocalChanges(reply->data.value_or(QList<Conversation>()), m_cycleAskedAt);
    takeFullList(rows, reply->serverTime);
    co_return std::nullopt;
}

void WAInboxSync::takeFullList(const QList<Conversation> &rows, const std::optional<QString> &serverTime)
{
    if (reconcileFullList(m_byId, rows))
        Q_EMIT tableChanged();
    m_serverTime = serverTime;
    m_incremental = m_serverTime.has_value();
    m_lastFullSync = now();
}

QCoro::Task<std::optional<APIError>> WAInboxSync::fetchChanges(quint64 generation)
{
    QPointer<WAInboxSync> self(this);
    if (!m_serverTime)
        co_return std::nullopt;
    auto pending = api().request<replies::ConversationList>(APIEndpoint::conversationsCompact(m_serverTime));
    APIResult<replies::ConversationList> reply = co_await pending;
    if (!self)
        co_return std::nullopt;
    if (!reply)
        co_return std::move(reply.error());
    if (generation != m_generation)
        co_return std::nullopt;
    if (!reply->success)
        co_return APIError::serverError(200, QStringLiteral("El servidor rechazó la sincronización"));
    const QList<Conversation> rows = underLocalChanges(reply->data.value_or(QList<Conversation>()), m_cycleAskedAt);
    if (applyChanges(m_byId, rows))
        Q_EMIT tableChanged();
    if (reply->serverTime)
        m_serverTime = reply->serverTime;
    else
        m_incremental = false;
    co_return std::nullopt;
}

QCoro::Task<std::expected<QList<Conversation>, APIError>> WAInboxSync::fetchClosedLists()
{
    QPointer<WAInboxSync> self(this);
    QList<Conversation> out;
    for (const ConversationChannel channel : closedChannels) {
        const APIEndpoint endpoint = APIEndpoint::conversationsClosed(rawValue(channel), closedListLimit);
        auto pending = api().request<replies::ConversationList>(endpoint);
        APIResult<replies::ConversationList> reply = co_await pending;
        if (!reply)
            co_return std::unexpected(std::move(reply.error()));
        if (!self)
            co_return out;
        for (const Conversation &c : reply->data.value_or(QList<Conversation>())) {
            if (c.channel == channel && c.status == ConversationStatus::closed)
                out.append(c);
        }
    }
    co_return out;
}

QList<Conversation> WAInboxSync::underLocalChanges(QList<Conversation> rows, quint64 askedAt) const
{
    const auto first = std::find_if(m_unconfirmed.cbegin(), m_unconfirmed.cend(),
                                    [askedAt](const LocalChange &l) { return l.number > askedAt; });
    if (first == m_unconfirmed.cend())
        return rows;
    QSet<qint64> changed;
    for (auto l = first; l != m_unconfirmed.cend(); ++l)
        changed.insert(l->id);
    QSet<qint64> unlisted = changed;
    QSet<qint64> removed;
    for (Conversation &row : rows) {
        if (!changed.contains(row.id))
            continue;
        unlisted.remove(row.id);
        for (auto l = first; l != m_unconfirmed.cend(); ++l) {
            if (l->id != row.id)
                continue;
            if (l->change)
                l->change(row);
            else
                removed.insert(row.id);
        }
    }
    if (!removed.isEmpty())
        rows.removeIf([&removed](const Conversation &row) { return removed.contains(row.id); });
    for (const qint64 id : std::as_const(unlisted)) {
        const auto entry = m_byId.constFind(id);
        if (entry != m_byId.cend())
            rows.append(*entry);
    }
    return rows;
}

bool WAInboxSync::reconcileFullList(QHash<qint64, Conversation> &table, const QList<Conversation> &rows)
{
    // In place, as most rows come back unchanged: a copy of the whole table
    // every poll is what a large tenant would pay for.
    IdSet open(rows.size());
    bool changed = false;
    for (const Conversation &c : rows) {
        if (c.status == ConversationStatus::closed)
            continue;
        open.insert(c.id);
        const auto it = table.find(c.id);
        if (it == table.end()) {
            table.insert(c.id, c);
            changed = true;
        } else if (!(*it == c)) {
            *it = c;
            changed = true;
        }
    }
    // Open conversations the server no longer lists are gone; closed ones
    // stay. Every id listed is open in the table now: as long as it holds no
    // other open entry, nothing is looked up.
    qsizetype openEntries = 0;
    for (const Conversation &c : std::as_const(table))
        openEntries += c.status != ConversationStatus::closed;
    if (openEntries == open.size())
        return changed;
    for (auto it = table.begin(); it != table.end();) {
        if (it->status != ConversationStatus::closed && !open.contains(it.key())) {
            it = table.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed;
}

bool WAInboxSync::applyChanges(QHash<qint64, Conversation> &table, const QList<Conversation> &rows)
{
    bool changed = false;
    for (const Conversation &c : rows) {
        if (c.status == ConversationStatus::closed && c.channel == ConversationChannel::voice) {
            changed = table.remove(c.id) || changed;
            continue;
        }
        const auto it = table.find(c.id);
        if (it == table.end()) {
            table.insert(c.id, c);
            changed = true;
        } else if (!(*it == c)) {
            *it = c;
            changed = true;
        }
    }
    return changed;
}

QHash<qint64, Conversation> WAInboxSync::reconciledFullList(const QList<Conversation> &rows) const
{
    QHash<qint64, Conversation> out = m_byId;
    reconcileFullList(out, rows);
    return out;
}

QHash<qint64, Conversation> WAInboxSync::appliedChanges(const QList<Conversation> &rows) const
{
    QHash<qint64, Conversation> out = m_byId;
    applyChanges(out, rows);
    return out;
}

QHash<qint64, Conversation> WAInboxSync::mergedClosedLists(const QList<Conversation> &rows) const
{
    QHash<qint64, Conversation> out;
    out.reserve(m_byId.size() + rows.size());
    for (auto it = m_byId.cbegin(); it != m_byId.cend(); ++it) {
        if (it->status != ConversationStatus::closed)
            out.insert(it.key(), it.value());
    }
    for (const Conversation &c : rows) {
        if (!out.contains(c.id))
            out.insert(c.id, c);
    }
    return out;
}

// ---- local changes ----------------------------------------------------------------

void WAInboxSync::restore(QHash<qint64, Conversation> table, std::optional<QString> serverTime)
{
    m_byId = std::move(table);
    m_serverTime = std::move(serverTime);
}

void WAInboxSync::forget()
{
    m_byId.clear();
    m_unconfirmed.clear();
    m_serverTime.reset();
    m_incremental.reset();
    m_lastFullSync.reset();
    m_syncedOnce = false;
}

bool WAInboxSync::changeEntry(qint64 id, const std::function<void(Conversation &)> &change)
{
    const auto it = m_byId.find(id);
    if (it == m_byId.end())
        return false;
    change(*it);
    m_unconfirmed.append({++m_localChanges, id, change});
    Q_EMIT tableChanged();
    return true;
}

bool WAInboxSync::remove(const QSet<qint64> &ids)
{
    bool removed = false;
    for (const qint64 id : ids) {
        if (m_byId.remove(id)) {
            m_unconfirmed.append({++m_localChanges, id, {}});
            removed = true;
        }
    }
    if (removed)
        Q_EMIT tableChanged();
    return removed;
}

void WAInboxSync::reset()
{
    stopPolling();
    ++m_generation;
    m_backoff = PollBackoff{};
    m_byId.clear();
    m_unconfirmed.clear();
    m_serverTime.reset();
    m_incremental.reset();
    m_lastFullSync.reset();
    m_syncedOnce = false;
    m_closedRequested = false;
    m_cycle = 0;
    setHasLoaded(false);
    setLoadFailed(false);
}

// The poll of the open list, its pace and back-off, and one refresh cycle.
#include "chat/WAInboxStore.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "model/Console.h"

#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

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

std::chrono::seconds WAInboxStore::basePeriod() const
{
    if (m_appActive)
        return m_isTabVisible || m_openConversationId ? frontPeriod : activePeriod;
    return m_appVisible ? activePeriod : backgroundPeriod;
}

void WAInboxStore::planPolling()
{
    if (!m_started || m_systemAsleep || m_restoring)
        return;
    stopPollLoop();
    m_polling = true;
    const quint64 loop = m_pollLoop;
    // The loop starts on the next turn of the event loop, like any task.
    QTimer::singleShot(0, this, [this, loop] { pollStep(loop); });
}

void WAInboxStore::stopPollLoop()
{
    m_polling = false;
    ++m_pollLoop;
    m_pollWait.cancel();
}

void WAInboxStore::pollStep(quint64 loop)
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

QCoro::Task<> WAInboxStore::pollTurn(quint64 loop)
{
    QPointer<WAInboxStore> self(this);
    co_await refresh(false);
    if (!self || !m_polling || loop != m_pollLoop)
        co_return;
    const double seconds = m_backoff.delay(double(basePeriod().count()));
    const auto wait = std::chrono::milliseconds(std::llround(seconds * 1000.0));
    m_pollWait = clock().after(wait, this, [this, loop] { pollStep(loop); });
}

QCoro::Task<> WAInboxStore::refresh(bool includeClosed)
{
    QPointer<WAInboxStore> self(this);
    if (includeClosed)
        m_closedRequested = true;
    if (m_isLoading) {
        if (!includeClosed)
            co_return;
        // The closed lists were asked for: the next cycle is this one's. A
        // timer of its own, not a signal of the store: the wait ends even if
        // the store goes meanwhile.
        while (m_isLoading) {
            co_await QCoro::sleepFor(cycleWaitStep);
            if (!self)
                co_return;
        }
    }
    setIsLoading(true);
    ++m_cycle;
    const quint64 generation = m_generation;
    const bool withClosed = m_closedRequested || (m_isArchivedVisible && m_cycle % 3 == 0);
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
        publishConversations(false, true);
        finishCycle(true);
        co_return;
    }
    auto closed = co_await fetchClosedLists();
    if (!self)
        co_return;
    if (generation != m_generation) {
        finishCycle(false);
        co_return;
    }
    if (closed) {
        setTable(mergedClosedLists(*closed));
        publishConversations(true, true);
    } else {
        // Not a failure of the cycle: the next one tries again.
        m_closedRequested = true;
        publishConversations(false, true);
    }
    finishCycle(true);
}

void WAInboxStore::finishCycle(bool succeeded)
{
    if (succeeded) {
        setLoadFailed(false);
        clearBackoff();
        setHasLoaded(true);
        saveCache(false, false);
    }
    setIsLoading(false);
    Q_EMIT cycleFinished();
}

QCoro::Task<> WAInboxStore::failCycle(APIError error, quint64 generation)
{
    QPointer<WAInboxStore> self(this);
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
    saveCache(false, false);
    finishCycle(false);
}

void WAInboxStore::setTable(QHash<qint64, Conversation> table)
{
    if (table == m_byId)
        return;
    m_byId = std::move(table);
    m_cacheDirty = true;
}

QCoro::Task<std::optional<APIError>> WAInboxStore::fetchFullList(quint64 generation)
{
    QPointer<WAInboxStore> self(this);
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
    takeFullList(reply->data.value_or(QList<Conversation>()), reply->serverTime);
    co_return std::nullopt;
}

void WAInboxStore::takeFullList(const QList<Conversation> &rows, const std::optional<QString> &serverTime)
{
    if (reconcileFullList(m_byId, rows))
        m_cacheDirty = true;
    m_serverTime = serverTime;
    m_incremental = m_serverTime.has_value();
    m_lastFullSync = now();
}

QCoro::Task<std::optional<APIError>> WAInboxStore::fetchChanges(quint64 generation)
{
    QPointer<WAInboxStore> self(this);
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
    if (applyChanges(m_byId, reply->data.value_or(QList<Conversation>())))
        m_cacheDirty = true;
    if (reply->serverTime)
        m_serverTime = reply->serverTime;
    else
        m_incremental = false;
    co_return std::nullopt;
}

QCoro::Task<std::expected<QList<Conversation>, APIError>> WAInboxStore::fetchClosedLists()
{
    QPointer<WAInboxStore> self(this);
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

bool WAInboxStore::reconcileFullList(QHash<qint64, Conversation> &table, const QList<Conversation> &rows)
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

bool WAInboxStore::applyChanges(QHash<qint64, Conversation> &table, const QList<Conversation> &rows)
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

QHash<qint64, Conversation> WAInboxStore::reconciledFullList(const QList<Conversation> &rows) const
{
    QHash<qint64, Conversation> out = m_byId;
    reconcileFullList(out, rows);
    return out;
}

QHash<qint64, Conversation> WAInboxStore::appliedChanges(const QList<Conversation> &rows) const
{
    QHash<qint64, Conversation> out = m_byId;
    applyChanges(out, rows);
    return out;
}

QHash<qint64, Conversation> WAInboxStore::mergedClosedLists(const QList<Conversation> &rows) const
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

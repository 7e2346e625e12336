/*
 * Builds the call history of one screen from the shared store, the server and the contacts. load()
 * refreshes the store's server records when their pause is over, merges them with the local ones,
 * drops the deleted ids, sorts and hands the result to publish(). From there the screen reads
 * through three lazy caches: search entries, filtered calls and day groups, each built from the
 * one before. Deleting and clearing return an undo action that puts the records and ids back. The
 * store is shared, so deleted ids are read again before a load outside the demo and before an
 * undo.
 */
#include "calls/CallViewModel.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "calls/CallHistoryContactNames.h"
#include "calls/CallHistoryStore.h"
#include "model/ActivityLogManager.h"
#include "model/Contact.h"
#include "model/PhoneNumber.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A server list read record by record: a record that does not decode is
// left out instead of failing the whole history, and one whose start time is
// missing or unreadable keeps no date (the backend's reader would make it a
// call of 1970).
QList<CallRecord> decodeServerList(const std::optional<QJsonValue> &data)
{
    QList<CallRecord> out;
    if (!data || !data->isArray())
        return out;
    const QJsonArray array = data->toArray();
    out.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            continue;
        QJsonObject object = item.toObject();
        const QJsonValue start = object.value(QLatin1StringView("start_time"));
        bool undated = true;
        if (start.isString() && !start.toString().trimmed().isEmpty()) {
            // A date that decodes to the epoch itself is treated as no date, like one that fails
            // to decode.
            const auto date = APIClient::decodeDate(start);
            undated = !date || date->toMSecsSinceEpoch() == 0;
        }
        // A readable placeholder lets the rest of the record decode. It never leaves this
        // function, because startTime is emptied again below.
        if (undated)
            object.insert(QLatin1StringView("start_time"), QStringLiteral("2000-01-01 00:00:00"));
        auto record = CallRecord::fromJson(object);
        if (!record)
            continue;
        // UTC from here on: comparing and sorting local times costs a zone lookup each.
        record->startTime = undated ? QDateTime() : record->startTime.toUTC();
        out.append(std::move(*record));
    }
    return out;
}

} // namespace

// m_store is bound from m_c, not from the parameter, which has been moved from by then; m_c must
// therefore stay declared before m_store. The store must not be null, as it is dereferenced before
// the body runs.
CallViewModel::CallViewModel(Collaborators collaborators, QObject *parent)
    : QObject(parent), m_c(std::move(collaborators)), m_store(*m_c.store)
{
    Q_ASSERT(m_c.api && m_c.operatorEnabled);
    if (m_c.contacts)
        m_c.contacts->followChanges(this, [this] { invalidateVisible(); });
}

CallViewModel::~CallViewModel()
{
    stopAutoRefresh();
}

// ---------------------------------------------------------------- collaborators

APIClient &CallViewModel::api() const
{
    return *m_c.api;
}

QHash<QString, QString> CallViewModel::contactNames() const
{
    return m_c.contacts ? m_c.contacts->resolvedNames() : QHash<QString, QString>();
}

bool CallViewModel::operatorEnabled() const
{
    return m_c.operatorEnabled();
}

callhistory::ExtensionNameLookup CallViewModel::extensionLookup() const
{
    return m_c.extensionName;
}

// ---------------------------------------------------------------- published state

void CallViewModel::setSelectedFilter(CallFilterOption filter)
{
    if (m_selectedFilter == filter)
        return;
    // The search entries stay valid, since they depend on the records and names but not on the
    // filter or query.
    m_selectedFilter = filter;
    m_filteredValid = false;
    m_groupsValid = false;
    Q_EMIT selectedFilterChanged();
    Q_EMIT visibleCallsChanged();
}

void CallViewModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    m_filteredValid = false;
    m_groupsValid = false;
    Q_EMIT searchQueryChanged();
    Q_EMIT visibleCallsChanged();
}

void CallViewModel::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void CallViewModel::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

// For changes to the records or the contact names, which affect the search entries and so
// everything built on them.
void CallViewModel::invalidateVisible()
{
    m_entriesValid = false;
    m_filteredValid = false;
    m_groupsValid = false;
    Q_EMIT visibleCallsChanged();
}

void CallViewModel::publish(QList<CallRecord> history)
{
    if (history == m_callHistory) {
        // Same list: only the day titles may have moved on (midnight).
        m_groupsValid = false;
        return;
    }
    m_callHistory = std::move(history);
    Q_EMIT callHistoryChanged();
    invalidateVisible();
}

// Rebuilds only the stale steps: typing in the search box reruns the filter but not the name
// lookups. The reference is to a cache that a later call may overwrite, so callers should not keep
// it across changes.
const QList<CallRecord> &CallViewModel::filteredCalls() const
{
    if (!m_entriesValid) {
        m_entries = callhistory::searchEntries(m_callHistory, contactNames(), extensionLookup());
        m_names.clear();
        m_names.reserve(m_entries.size());
        for (const callhistory::SearchEntry &e : std::as_const(m_entries))
            m_names.insert(e.id, e.name);
        m_entriesValid = true;
    }
    if (!m_filteredValid) {
        m_filtered = callhistory::filterCalls(m_callHistory, m_entries, m_selectedFilter, m_searchQuery);
        m_filteredValid = true;
    }
    return m_filtered;
}

const QList<CallViewModel::DayGroup> &CallViewModel::dayGroups() const
{
    // Stale filtered calls make the groups stale too. Today's local date is an input, which is why
    // publish() drops the groups even when the records are the same.
    if (!m_groupsValid || !m_filteredValid) {
        const QList<CallRecord> &filtered = filteredCalls();
        m_groups = callhistory::dayGroups(filtered, m_store.clock().now().toLocalTime().date());
        m_groupsValid = true;
    }
    return m_groups;
}

QString CallViewModel::displayName(const CallRecord &record) const
{
    // The names worked out with the search are reused while they are valid.
    if (m_entriesValid) {
        if (const auto it = m_names.constFind(record.id); it != m_names.cend())
            return *it;
    }
    return callhistory::displayName(record, contactNames(), extensionLookup());
}

std::optional<QString> CallViewModel::ownNumberForServerHistory() const
{
    // A username with four digits gives no number, one with five does. Without a number
    // fetchServerHistory() asks the server nothing.
    const QString digits = callhistory::historyNumber(m_store.sipUsername()).everyDigit();
    if (PhoneNumber::digitCount(digits, PhoneNumber::Digits::decimal) > 4)
        return digits;
    return std::nullopt;
}

// ---------------------------------------------------------------- deleted ids

void CallViewModel::loadDeletedIds()
{
    // When the store gives no ids, the set in memory is kept rather than emptied.
    if (auto ids = m_store.readDeletedIds())
        m_deletedIds = std::move(*ids);
}

void CallViewModel::saveDeletedIds()
{
    m_store.writeDeletedIds(m_deletedIds);
}

// ---------------------------------------------------------------- loading

QCoro::Task<> CallViewModel::load()
{
    QPointer<CallViewModel> self(this);
    m_store.ensureLocalLoaded();
    const bool demo = m_store.demoActive();
    if (!demo)
        loadDeletedIds();
    // Most timer refreshes only merge what the store holds: with a refresh every 10 s and a pause
    // of 300 s, the server is asked on roughly one load in thirty.
    const bool due = !demo && m_store.clock().now() >= m_store.serverFetchNotBefore();
    // A load that waits for nothing is over before the screen could show it
    // loading: not flagged, the screen's page is not swapped back and forth
    // every refresh. It still ends another load's flag, as any load does.
    if (demo || due)
        setIsLoading(true);
    setError(std::nullopt);

    if (demo) {
        co_await loadDemoHistory();
        if (self)
            setIsLoading(false);
        co_return;
    }

    if (due) {
        co_await fetchServerHistory();
        if (!self)
            co_return;
    }
    // Read after the wait, so calls stored and ids deleted while the server was answering are
    // taken into account.
    QList<CallRecord> merged = callhistory::mergeHistories(m_store.serverRecords(), m_store.localRecords());
    merged.removeIf([this](const CallRecord &r) { return m_deletedIds.contains(r.id); });
    callhistory::sortNewestFirst(merged);
    publish(std::move(merged));
    // Contacts are fetched only along with the server history, and after publishing, so the calls
    // do not wait for the names.
    if (due) {
        co_await refreshContactNames();
        if (!self)
            co_return;
    }
    setIsLoading(false);
}

QCoro::Task<> CallViewModel::fetchServerHistory()
{
    QPointer<CallViewModel> self(this);
    // After the wait below only this pointer and other locals may be used: the screen's object can
    // be gone by then, while the answer is still worth keeping for the other screens.
    CallHistoryStore *store = &m_store;
    const quint64 generation = store->storeGeneration();
    const std::optional<QString> own = ownNumberForServerHistory();
    if (!operatorEnabled() || !own) {
        // With the operator off or no usable number, older server records are removed, and the
        // pause is set so that the next loads count as not due.
        store->setServerRecords({});
        store->setServerFetchNotBefore(store->clock().now().addSecs(serverPause.count()));
        co_return;
    }
    // The server's "201" or "0003201" for a SIP user "0003*201" is this line.
    const PhoneNumber ownUser = callhistory::historyNumber(*own);
    auto pending = api().request<APIResponse<QJsonValue>>(APIEndpoint::operatorExtensionCalls(*own, serverLimit));
    const APIResult<APIResponse<QJsonValue>> reply = co_await pending;
    // The store outlives every screen; an unlinking meanwhile drops the answer.
    if (store->storeGeneration() != generation)
        co_return;
    const QDateTime now = store->clock().now();
    if (reply) {
        QList<CallRecord> records = decodeServerList(reply->data);
        for (CallRecord &r : records) {
            // An internal call gets its direction from the caller: outbound when the caller's
            // number matches the own line, inbound otherwise.
            if (r.direction == CallDirection::internal)
                r = r.withDirection(ownUser.historyMatches(callhistory::historyNumber(r.callerNumber)) ? CallDirection::outbound
                                                                                        : CallDirection::inbound);
        }
        store->setServerRecords(std::move(records));
        store->setServerFetchNotBefore(now.addSecs(serverPause.count()));
        co_return;
    }
    const APIError &error = reply.error();
    // The kind of failure decides the pause and what is kept. A 403 empties the server records and
    // waits 300 s; an unauthorized reply keeps them and waits 300 s; any other error keeps them
    // and tries again after 30 s. The wait counts from the reply, not from the request.
    std::chrono::seconds pause = serverRetryPause;
    if (error.kind() == APIError::Kind::serverError && error.status() == 403) {
        store->setServerRecords({});
        pause = serverPause;
    } else if (error.kind() == APIError::Kind::unauthorized) {
        pause = serverPause;
    }
    store->setServerFetchNotBefore(now.addSecs(pause.count()));
    store->log().log(QStringLiteral("Historial del servidor no disponible: ") + error.errorDescription(),
                     LogEntry::LogLevel::warning, QStringLiteral("CALL"));
}

// Unlike the normal path, a failure here is put in the error for the screen, and the local records
// are still published. Nothing is written to the store's server records.
QCoro::Task<> CallViewModel::loadDemoHistory()
{
    QPointer<CallViewModel> self(this);
    auto pending = api().request<APIResponse<QJsonValue>>(APIEndpoint::callHistory());
    const APIResult<APIResponse<QJsonValue>> reply = co_await pending;
    if (!self)
        co_return;
    QList<CallRecord> list;
    if (reply)
        list = decodeServerList(reply->data);
    else
        setError(reply.error().errorDescription());
    list += m_store.localRecords();
    list.removeIf([this](const CallRecord &r) { return m_deletedIds.contains(r.id); });
    callhistory::sortNewestFirst(list);
    publish(std::move(list));
    if (reply)
        co_await refreshContactNames();
}

QCoro::Task<> CallViewModel::refreshContactNames()
{
    QPointer<CallViewModel> self(this);
    auto pending = api().request<APIResponse<QList<Contact>>>(APIEndpoint::contacts());
    const APIResult<APIResponse<QList<Contact>>> reply = co_await pending;
    if (!self)
        co_return;
    QList<Contact> list;
    // After a failed request the contacts object is still refreshed, with an empty list. New names
    // reach the screen through the followChanges callback set in the constructor.
    if (reply)
        list = reply->data.value_or(QList<Contact>());
    if (m_c.contacts)
        m_c.contacts->refresh(list);
}

// ---------------------------------------------------------------- refresh loop

void CallViewModel::startAutoRefresh()
{
    // Ending the earlier loop first keeps a second call from running two at once. The first load
    // comes after one full period; a screen that needs data at once calls load() itself.
    stopAutoRefresh();
    m_refreshing = true;
    scheduleRefresh();
}

void CallViewModel::stopAutoRefresh()
{
    m_refreshing = false;
    // Cancelling the timer cannot stop a load already under way. The new token makes that load's
    // turn outdated, so it does not schedule another, even if refreshing was started again in the
    // meantime: a loop begun with token 1 finds 3 after a stop and a start.
    ++m_refreshToken;
    if (m_refreshTimer) {
        m_refreshTimer->cancel();
        m_refreshTimer.reset();
    }
}

void CallViewModel::scheduleRefresh()
{
    const quint64 token = m_refreshToken;
    m_refreshTimer = std::make_unique<TimerHandle>(m_store.clock().after(refreshPeriod, this, [this, token] {
        if (!m_refreshing || token != m_refreshToken)
            return;
        // The next wait starts when this load has ended, as a sleep-then-load loop does.
        [](QPointer<CallViewModel> self, quint64 turn) -> QCoro::Task<> {
            // The pointer and the turn are parameters, not captures, because parameters are copied
            // into the coroutine's frame, while captures would be lost with the lambda object at
            // the first wait.
            co_await self->load();
            if (self && self->m_refreshing && turn == self->m_refreshToken)
                self->scheduleRefresh();
        }(QPointer<CallViewModel>(this), token);
    }));
}

// ---------------------------------------------------------------- delete and clear

std::function<void()> CallViewModel::deleteCall(const CallRecord &shown)
{
    // A copy: `shown` may be an element of the list replaced below.
    const CallRecord record = shown;
    const qint64 id = record.id;
    // Remembered for the undo: a record that came only from the server must not be added to the
    // local ones.
    const bool wasLocal = m_store.removeLocalRecord(id);
    // Removing the local record is not enough, as the server may send the same id again; load()
    // hides it through this set.
    m_deletedIds.insert(id);
    QList<CallRecord> history = m_callHistory;
    history.removeIf([id](const CallRecord &r) { return r.id == id; });
    publish(std::move(history));
    m_store.saveLocalHistory();
    saveDeletedIds();
    QPointer<CallViewModel> self(this);
    // The undo owns a copy of the record and does nothing once the screen's object is gone.
    return [self, record, wasLocal] {
        if (self)
            self->restore(record, wasLocal);
    };
}

void CallViewModel::restore(const CallRecord &record, bool wasLocal)
{
    // Starts from the stored ids, so that saving below does not write back an outdated set.
    loadDeletedIds();
    m_deletedIds.remove(record.id);
    const auto sameId = [&record](const CallRecord &r) { return r.id == record.id; };
    if (wasLocal)
        m_store.restoreLocalRecords({record});
    // The record may be listed already, for instance when the undo runs twice; adding it again
    // would show it double.
    if (std::none_of(m_callHistory.cbegin(), m_callHistory.cend(), sameId)) {
        QList<CallRecord> history = m_callHistory;
        history.append(record);
        callhistory::sortNewestFirst(history);
        publish(std::move(history));
    }
    m_store.saveLocalHistory();
    saveDeletedIds();
    m_store.postCallRegistered();
}

std::function<void()> CallViewModel::clearAll()
{
    // Takes the whole history, whatever filter or search is active. Both copies are made before
    // the lists are emptied, as the undo needs them.
    const QList<CallRecord> visibleCopy = m_callHistory;
    const QList<CallRecord> localCopy = m_store.localRecords();
    QList<qint64> newIds;
    for (const CallRecord &r : visibleCopy) {
        // Only ids hidden by this call are noted. One that was deleted earlier is left out, so
        // undoing the clear does not bring it back.
        if (!m_deletedIds.contains(r.id) && !newIds.contains(r.id))
            newIds.append(r.id);
    }
    for (const qint64 id : std::as_const(newIds))
        m_deletedIds.insert(id);
    publish({});
    m_store.clearLocalRecords();
    m_store.saveLocalHistory();
    saveDeletedIds();
    QPointer<CallViewModel> self(this);
    return [self, newIds, localCopy, visibleCopy] {
        if (self)
            self->restoreCleared(newIds, localCopy, visibleCopy);
    };
}

void CallViewModel::restoreCleared(const QList<qint64> &ids, const QList<CallRecord> &localCopy,
                                   const QList<CallRecord> &visibleCopy)
{
    loadDeletedIds();
    for (const qint64 id : ids)
        m_deletedIds.remove(id);
    m_store.restoreLocalRecords(localCopy);
    // Works from the current list, not the old copy, to keep calls that arrived since. If call 9
    // came in after 7 and 8 were cleared, the undo keeps 9 and adds 7 and 8, then sorts all three.
    QList<CallRecord> history = m_callHistory;
    QList<CallRecord> missing;
    for (const CallRecord &r : visibleCopy) {
        if (std::none_of(history.cbegin(), history.cend(), [&r](const CallRecord &x) { return x.id == r.id; }))
            missing.append(r);
    }
    history += missing;
    callhistory::sortNewestFirst(history);
    publish(std::move(history));
    m_store.saveLocalHistory();
    saveDeletedIds();
    // Posted last, once the list is published and both the records and the deleted ids have been
    // handed over for saving.
    m_store.postCallRegistered();
}

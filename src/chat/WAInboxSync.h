#pragma once

#include "api/APIError.h"
#include "model/Conversation.h"
#include "platform/Clock.h"
#include "ui/PollBackoff.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class APIClient;

// The inbox's copy of the backend's conversations, main thread only: the
// table of every conversation known (all channels and statuses), the poll
// that keeps it current, its back-off, and the rules that take each kind of
// list into it.
//
// One refresh cycle at a time: the open list in full (at least every 30
// minutes, and until the server gives its clock), else only the changes
// since that clock; the closed lists every third cycle while the archive is
// shown, or when asked for. Failures stretch the wait (up to 8 s, 60 s for
// 401 and 403) and a run of 401s asks for one token refresh. A reset drops
// every answer that was on its way. A list asked for before a local change
// is taken with that change made again on its rows.
class WAInboxSync final : public QObject {
    Q_OBJECT

public:
    // Empty hooks do nothing; a path that needs a pointer left null fails loudly.
    struct Collaborators {
        APIClient *api = nullptr;
        Clock *clock = nullptr;
        // The session's single token refresh; empty: none.
        std::function<QCoro::Task<>()> refreshToken{};
        // The period the poll waits now, before any back-off.
        std::function<std::chrono::seconds()> basePeriod{};
        // The archive is on screen: every third cycle fetches the closed lists.
        std::function<bool()> archivedVisible{};
        // Shows what a cycle brought; `withClosed` when the table now holds
        // the closed lists too.
        std::function<void(bool withClosed)> publish{};
        // Writes the snapshot if it is due.
        std::function<void()> saveSnapshot{};
    };

    static constexpr std::chrono::seconds fullListInterval{1800};
    // How often a refresh that must follow the running cycle looks whether it ended.
    static constexpr std::chrono::milliseconds cycleWaitStep{100};
    static constexpr qint64 closedListLimit = 200;

    explicit WAInboxSync(Collaborators collaborators, QObject *parent = nullptr);
    ~WAInboxSync() override;

    // ---- polling ----
    // Restarts the poll, which refreshes at once unless a back-off wait is
    // still due; the owner decides whether it may poll at all.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return m_polling; }
    // One cycle; single-flight: a call during a cycle returns at once, or,
    // asking for the closed lists, runs its own cycle after it.
    QCoro::Task<> refresh(bool includeClosed);
    const PollBackoff &backoff() const { return m_backoff; }
    // Cycles begun since the start or the last reset.
    qint64 cycle() const { return m_cycle; }
    bool isLoading() const { return m_isLoading; }
    // A list arrived, or the snapshot gave conversations.
    bool hasLoaded() const { return m_hasLoaded; }
    // Nothing could be loaded yet: the inbox shows the error, not an empty list.
    bool loadFailed() const { return m_loadFailed; }

    // ---- the table ----
    const QHash<qint64, Conversation> &table() const { return m_byId; }
    // The server's clock of the last list: the cursor of the changes.
    const std::optional<QString> &serverTime() const { return m_serverTime; }
    // A server list was published since the start, the last forget or reset:
    // lists before it are the baseline, and no snapshot is newer.
    bool syncedOnce() const { return m_syncedOnce; }
    void noteSynced() { m_syncedOnce = true; }
    // Takes a full open list into the table, with the server's clock as the
    // cursor of the changes that follow; publishing is the caller's.
    void takeFullList(const QList<Conversation> &rows, const std::optional<QString> &serverTime);
    // The table after a full open list: open conversations it no longer
    // lists go, closed ones stay.
    QHash<qint64, Conversation> reconciledFullList(const QList<Conversation> &rows) const;
    // The table after a list of changes: a closed voice conversation goes.
    QHash<qint64, Conversation> appliedChanges(const QList<Conversation> &rows) const;
    // The table with the closed lists in place of the closed rows it had.
    QHash<qint64, Conversation> mergedClosedLists(const QList<Conversation> &rows) const;
    // The snapshot's table and cursor, before any list; the next cycle still
    // reads the full list.
    void restore(QHash<qint64, Conversation> table, std::optional<QString> serverTime);
    // The snapshot gave conversations, or none.
    void noteRestored(bool any) { setHasLoaded(any); }
    // Drops the table and its cursor (they were another user's): the next
    // cycle reads the full list, and its first list is a baseline again.
    void forget();
    // Changes the entry of an id; false when the table does not hold it.
    // The change is kept, by value, for the lists already on their way.
    bool changeEntry(qint64 id, const std::function<void(Conversation &)> &change);
    // Removes the entries of these ids, which lists on their way do not
    // bring back; false when it held none.
    bool remove(const QSet<qint64> &ids);
    // The next cycle fetches the whole open list (the owner of a row changed).
    void requestFullList() { m_lastFullSync.reset(); }
    // The next cycle fetches the closed lists too.
    void requestClosedLists() { m_closedRequested = true; }
    // Stops polling and forgets everything; answers on their way are dropped.
    void reset();

Q_SIGNALS:
    void isLoadingChanged();
    void hasLoadedChanged();
    void loadFailedChanged();
    // A refresh cycle finished (or was dropped).
    void cycleFinished();
    // A list or a local change changed the table (a restore or a forget does
    // not): the snapshot is due.
    void tableChanged();

private:
    APIClient &api() const;
    Clock &clock() const;
    QDateTime now() const { return clock().now(); }
    std::chrono::seconds basePeriod() const;
    void publish(bool withClosed);
    void saveSnapshot();

    void setIsLoading(bool value);
    void setHasLoaded(bool value);
    void setLoadFailed(bool value);

    void pollStep(quint64 loop);
    QCoro::Task<> pollTurn(quint64 loop);
    QCoro::Task<std::optional<APIError>> fetchFullList(quint64 generation);
    QCoro::Task<std::optional<APIError>> fetchChanges(quint64 generation);
    QCoro::Task<std::expected<QList<Conversation>, APIError>> fetchClosedLists();
    QCoro::Task<> failCycle(APIError error, quint64 generation);
    void finishCycle(bool succeeded);
    void setTable(QHash<qint64, Conversation> table);
    // A list as it stands after the local changes made since it was asked
    // for: they are made again on its rows, a removed row is left out, and a
    // changed one it does not have stays as the table has it.
    QList<Conversation> underLocalChanges(QList<Conversation> rows, quint64 askedAt) const;
    // The two list rules applied to a table in place; true when it changed.
    static bool reconcileFullList(QHash<qint64, Conversation> &table, const QList<Conversation> &rows);
    static bool applyChanges(QHash<qint64, Conversation> &table, const QList<Conversation> &rows);

    Collaborators m_with;
    quint64 m_generation = 0;

    bool m_isLoading = false;
    bool m_hasLoaded = false;
    bool m_loadFailed = false;

    bool m_polling = false;
    quint64 m_pollLoop = 0;
    TimerHandle m_pollWait;
    PollBackoff m_backoff;
    qint64 m_cycle = 0;

    QHash<qint64, Conversation> m_byId;
    bool m_closedRequested = false;
    std::optional<QString> m_serverTime;
    std::optional<bool> m_incremental;
    std::optional<QDateTime> m_lastFullSync; // none: never
    // The local changes in the order made, until a cycle asked after them
    // succeeds; a removal has no change.
    struct LocalChange {
        quint64 number = 0;
        qint64 id = 0;
        std::function<void(Conversation &)> change;
    };
    quint64 m_localChanges = 0;
    QList<LocalChange> m_unconfirmed;
    quint64 m_cycleAskedAt = 0;
    bool m_syncedOnce = false;
};

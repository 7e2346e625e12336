#pragma once

#include "calls/CallHistoryLogic.h"
#include "model/CallRecord.h"
#include "model/CallTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ActivityLogManager;
class CallHistoryStore;
class Clock;
class CallHistoryContactNames;
class TimerHandle;

// The call history of one screen: this computer's own records merged with
// the server history of the own extension without twins, the records the
// user deleted hidden, filtered, searched, grouped by day, refreshed every
// 10 s while shown. The local store and the server cache live in the one
// CallHistoryStore every screen and the SIP engine are handed.
class CallViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)

public:
    static constexpr int maxLocalRecords = 500;
    static constexpr int serverLimit = 100;
    static constexpr std::chrono::seconds refreshPeriod{10};
    static constexpr std::chrono::seconds serverPause{300};
    static constexpr std::chrono::seconds serverRetryPause{30};

    using CallFilterOption = callhistory::Filter;
    using DayGroup = callhistory::DayGroup;

    struct Collaborators {
        APIClient *api = nullptr;                    // required
        CallHistoryContactNames *contacts = nullptr; // null: no contact names
        CallHistoryStore *store = nullptr;           // required
        std::function<bool()> operatorEnabled;       // required
        // The names of the tenant's extensions, for rows whose stored name
        // is only a number; empty: none.
        callhistory::ExtensionNameLookup extensionName;
    };

    explicit CallViewModel(Collaborators collaborators, QObject *parent = nullptr);
    ~CallViewModel() override;

    // ---- published state
    const QList<CallRecord> &callHistory() const { return m_callHistory; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    CallFilterOption selectedFilter() const { return m_selectedFilter; }
    void setSelectedFilter(CallFilterOption filter);
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    const QSet<qint64> &deletedIds() const { return m_deletedIds; }

    // ---- the list the screen shows (recomputed only when an input changes)
    const QList<CallRecord> &filteredCalls() const;
    const QList<DayGroup> &dayGroups() const;
    QString displayName(const CallRecord &record) const;
    static QString otherNumber(const CallRecord &record) { return callhistory::otherNumber(record); }

    // Loads and publishes the history; never fails.
    QCoro::Task<> load();
    // Every 10 s (after the previous load ended) a new load, until stopped.
    void startAutoRefresh();
    void stopAutoRefresh();
    bool isAutoRefreshing() const { return m_refreshing; }

    // Hide one record / every visible record; the returned action undoes it.
    std::function<void()> deleteCall(const CallRecord &record);
    std::function<void()> clearAll();

    // Own number for the server history: the SIP user's digits when more than 4.
    std::optional<QString> ownNumberForServerHistory() const;

    void loadDeletedIds();
    void saveDeletedIds();

Q_SIGNALS:
    void callHistoryChanged();
    void isLoadingChanged();
    void errorChanged();
    void selectedFilterChanged();
    void searchQueryChanged();
    // filteredCalls() or dayGroups() may have changed.
    void visibleCallsChanged();

private:
    QCoro::Task<> fetchServerHistory();
    QCoro::Task<> loadDemoHistory();
    QCoro::Task<> refreshContactNames();
    void restore(const CallRecord &record, bool wasLocal);
    void restoreCleared(const QList<qint64> &ids, const QList<CallRecord> &localCopy,
                        const QList<CallRecord> &visibleCopy);
    void publish(QList<CallRecord> history);
    void setIsLoading(bool loading);
    void setError(const std::optional<QString> &error);
    void invalidateVisible();
    void scheduleRefresh();
    bool operatorEnabled() const;
    APIClient &api() const;
    QHash<QString, QString> contactNames() const;
    callhistory::ExtensionNameLookup extensionLookup() const;

    Collaborators m_c;
    CallHistoryStore &m_store;
    QList<CallRecord> m_callHistory;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    CallFilterOption m_selectedFilter = CallFilterOption::all;
    QString m_searchQuery;
    QSet<qint64> m_deletedIds;

    // Caches of what the screen reads on every paint and keystroke.
    mutable bool m_entriesValid = false;
    mutable QList<callhistory::SearchEntry> m_entries;
    mutable QHash<qint64, QString> m_names;
    mutable bool m_filteredValid = false;
    mutable QList<CallRecord> m_filtered;
    mutable bool m_groupsValid = false;
    mutable QList<DayGroup> m_groups;

    bool m_refreshing = false;
    quint64 m_refreshToken = 0;
    std::unique_ptr<TimerHandle> m_refreshTimer;
};

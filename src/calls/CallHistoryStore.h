#pragma once

#include "model/CallRecord.h"
#include "model/CallTypes.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ActivityLogManager;
class Clock;
class QSettings;

// The calls this computer recorded itself, shared by every history screen
// and by the SIP engine (one copy per process, main thread only), plus the
// last server history of the own extension. Kept in "call_history.json" and
// "deleted_call_ids.json" in the data folder and the setting
// "call_history_next_local_id_v1"; in demo mode in memory only, touching
// neither file nor setting.
class CallHistoryStore final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLocalRecords = 500;
    static constexpr const char *nextIdKey = "call_history_next_local_id_v1";

    enum class LoadState { notLoaded, loadedNormal, loadedDemo };

    // What the store asks the layers around it; every member but `folder`
    // must be given.
    struct Environment {
        std::function<bool()> provisioned;
        std::function<bool()> demoActive;
        std::function<std::optional<QString>()> sipUsername;
        Clock *clock = nullptr;
        ActivityLogManager *log = nullptr;
        // Replaces the data folder (tests); empty: <data dir>/Corvalto.
        QString folder;
        // An INI file in place of the application's settings for the id
        // counter (tests); empty: the application's settings.
        QString settingsPath;
    };

    explicit CallHistoryStore(Environment environment, QObject *parent = nullptr);

    bool provisioned() const;
    bool demoActive() const;
    QString sipUsername() const;
    Clock &clock() const;
    ActivityLogManager &log() const;

    // "…/Corvalto/call_history.json" and its sibling, the folder made (0700)
    // when missing; empty when the platform offers no data folder.
    QString historyFilePath() const;
    QString deletedIdsFilePath() const;

    // ---- the local records
    // Read once per mode: the newest `maxLocalRecords` records of the file
    // that read; a longer file is written back cut to them.
    void ensureLocalLoaded();
    const QList<CallRecord> &localRecords();
    // Removes the record of that id; true when one was kept.
    bool removeLocalRecord(qint64 id);
    // Puts back the records whose ids are not kept (an undo).
    void restoreLocalRecords(const QList<CallRecord> &records);
    void clearLocalRecords();
    qint64 nextLocalIdValue() const { return m_nextLocalId; }
    LoadState loadState() const { return m_loadState; }
    void addLocalCall(const QString &number, const std::optional<QString> &name, CallDirection direction,
                      CallStatus status, const QDateTime &startTime, std::optional<int> durationSeconds);
    void saveLocalHistory();
    // Unlinking: both files, the counter and the server cache go.
    void clearLocalHistory();

    // The history file found not whole at the last load and set aside, with
    // what was kept of it: once, for the screen to say so.
    struct HistorySetAside {
        QString asidePath;
        int kept = 0;
    };
    std::optional<HistorySetAside> takeHistorySetAside() { return std::exchange(m_historySetAside, std::nullopt); }

    // ---- the deleted ids (each view model keeps its own set)
    // Nothing in demo mode, on a missing file or on one that is not a list.
    std::optional<QSet<qint64>> readDeletedIds();
    void writeDeletedIds(const QSet<qint64> &ids);

    // ---- the server cache
    const QList<CallRecord> &serverRecords() const { return m_serverRecords; }
    void setServerRecords(QList<CallRecord> records) { m_serverRecords = std::move(records); }
    const QDateTime &serverFetchNotBefore() const { return m_serverFetchNotBefore; }
    void setServerFetchNotBefore(const QDateTime &at) { m_serverFetchNotBefore = at; }
    quint64 storeGeneration() const { return m_storeGeneration; }

    // Posts "CallViewModel.callRegistered".
    void postCallRegistered() { Q_EMIT callRegistered(); }

Q_SIGNALS:
    void callRegistered();

private:
    // Where the files live; the folder itself is made (private) by the first
    // write that needs it, not by every look.
    QString folderPath() const;
    std::unique_ptr<QSettings> settings() const;
    // A file that is not read whole (unreadable, not JSON, cut short, an
    // element that does not decode) is moved aside under a dated name so
    // that no later save overwrites it; its new path, none when it stayed.
    std::optional<QString> moveAside(const QString &path, const QString &why);
    // Logs, once a run, something other than a file at `path`.
    void noteNotRegular(const QString &path, const QString &instead);
    bool writeArrayFile(const QString &path, const QByteArray &json);

    Environment m_env;
    // The user's data location, looked up once: the history is read every
    // few seconds while shown.
    mutable std::optional<QString> m_dataFolder;
    QList<CallRecord> m_localRecords;
    qint64 m_nextLocalId = -1;
    LoadState m_loadState = LoadState::notLoaded;
    // A history file that could not be read whole and stayed in place: it is
    // never overwritten in this run.
    bool m_historyWriteBlocked = false;
    bool m_deletedWriteBlocked = false;
    std::optional<HistorySetAside> m_historySetAside;
    QSet<QString> m_notRegularNoted;
    QList<CallRecord> m_serverRecords;
    QDateTime m_serverFetchNotBefore;
    quint64 m_storeGeneration = 0;
};

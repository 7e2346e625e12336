/*
 * Holds the local calls, the next local id and the server cache in memory, and moves calls,
 * deleted ids and the id counter to and from two JSON files and a setting. Loading is lazy:
 * methods that use the local list first call ensureLocalLoaded(), which starts afresh when demo
 * mode has switched. Removing, restoring or clearing records changes memory only, so
 * saveLocalHistory() has to follow, while addLocalCall() saves by itself. A damaged file is moved
 * aside before anything is written in its place, and if it cannot be moved, a flag per file stops
 * later writes.
 */
#include "calls/CallHistoryStore.h"

#include "calls/CallHistoryFileRead.h"
#include "calls/CallHistoryLogic.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

const QString historyFileName = QStringLiteral("call_history.json");
// clearLocalHistory() spells out both base names again in its search patterns, so a renamed file
// needs a change there too.
const QString deletedFileName = QStringLiteral("deleted_call_ids.json");
// Files moved aside carry this between their base name and the date.
const QString asideMarker = QStringLiteral("-ilegible-");

constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Far past 500 records: a file larger than this is not one this program wrote.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace

CallHistoryStore::CallHistoryStore(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment)),
      m_serverFetchNotBefore(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    // Tested in debug builds only; the accessors below call and dereference these without a
    // further check. The clock and the log are not owned and must outlive the store.
    Q_ASSERT(m_env.provisioned && m_env.demoActive && m_env.sipUsername);
    Q_ASSERT(m_env.clock && m_env.log);
}

bool CallHistoryStore::provisioned() const
{
    return m_env.provisioned();
}

bool CallHistoryStore::demoActive() const
{
    return m_env.demoActive();
}

QString CallHistoryStore::sipUsername() const
{
    return m_env.sipUsername().value_or(QString());
}

Clock &CallHistoryStore::clock() const
{
    return *m_env.clock;
}

ActivityLogManager &CallHistoryStore::log() const
{
    return *m_env.log;
}

// Each call opens a new object, which lives only for the caller's statement when used as a
// temporary; its destruction writes out what was set.
std::unique_ptr<QSettings> CallHistoryStore::settings() const
{
    return m_env.settingsPath.isEmpty() ? std::make_unique<QSettings>()
                                        : std::make_unique<QSettings>(m_env.settingsPath, QSettings::IniFormat);
}

QString CallHistoryStore::folderPath() const
{
    if (!m_env.folder.isEmpty())
        return m_env.folder;
    // The optional tells "not looked up yet" from "looked up, and there is none", so an empty
    // answer is remembered too.
    if (!m_dataFolder) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Without a data folder there is nowhere private to keep the files:
        // the history then lives in memory for the run.
        m_dataFolder = base.isEmpty() ? QString() : base + QStringLiteral("/Corvalto");
    }
    return *m_dataFolder;
}

QString CallHistoryStore::historyFilePath() const
{
    const QString dir = folderPath();
    // Joining an empty folder would give a path at the root of the disk. The empty path is passed
    // on instead, and writeArrayFile() refuses it.
    return dir.isEmpty() ? QString() : dir + u'/' + historyFileName;
}

QString CallHistoryStore::deletedIdsFilePath() const
{
    const QString dir = folderPath();
    return dir.isEmpty() ? QString() : dir + u'/' + deletedFileName;
}

std::optional<QString> CallHistoryStore::moveAside(const QString &path, const QString &why)
{
    const QFileInfo info(path);
    const QString stamp = clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = info.absolutePath() + u'/' + info.completeBaseName() + asideMarker + stamp + u'.' + info.suffix();
    // QFile::rename() does not replace an existing file, so a free name is needed first. With a
    // stamp S the names tried are "call_history-ilegible-S.json", then
    // "call_history-ilegible-S-2.json", "-3" and so on, which covers two moves within one second.
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = info.absolutePath() + u'/' + info.completeBaseName() + asideMarker + stamp + u'-' + QString::number(n)
                 + u'.' + info.suffix();
    }
    // A link is moved itself, and what it leads to stays as it was, mode
    // included: that file may be anywhere, and the user's.
    const bool moved = QFile::rename(path, target);
    if (moved)
        setPermissionsNoFollow(target, privateFile);
    log().log(QStringLiteral("No se pudo leer entero %1 (%2): %3")
                  .arg(info.fileName(), why,
                       moved ? QStringLiteral("apartado como ") + QFileInfo(target).fileName()
                             : QStringLiteral("no se pudo apartar y no se sobrescribirá")),
              LogEntry::LogLevel::warning, QStringLiteral("CALL"));
    return moved ? std::optional<QString>(target) : std::nullopt;
}

void CallHistoryStore::noteNotRegular(const QString &path, const QString &instead)
{
    // Keyed by path, so a note about one file does not silence the note about the other.
    if (m_notRegularNoted.contains(path))
        return;
    m_notRegularNoted.insert(path);
    log().log(notRegularFileNote(path, instead), LogEntry::LogLevel::warning, QStringLiteral("CALL"));
}

bool CallHistoryStore::writeArrayFile(const QString &path, const QByteArray &json)
{
    if (path.isEmpty())
        return false;
    const QString dir = QFileInfo(path).absolutePath();
    // Only a folder made here gets the owner-only mode; one that already exists keeps the mode it
    // has.
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or
    // interrupted write leaves the former file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Private before a byte is written; the folder is private as well.
    file.setPermissions(privateFile);
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Demo and normal records never share the list: a change of mode empties it, and normal records
// not saved by then are lost. Demo mode starts with no records and ids from -1, and returns before
// any file or setting is read.
void CallHistoryStore::ensureLocalLoaded()
{
    const bool demo = demoActive();
    const LoadState wanted = demo ? LoadState::loadedDemo : LoadState::loadedNormal;
    if (m_loadState == wanted)
        return;
    // Set before the reading because saveLocalHistory(), called further down, writes only in the
    // loadedNormal state.
    m_loadState = wanted;
    m_localRecords.clear();
    m_nextLocalId = -1;
    if (demo)
        return;

    // Record by record: one bad record costs that record, not the history.
    // Only the newest records the store keeps are held while the file
    // streams past; the older ones go as they would at the next call.
    const QString historyPath = historyFilePath();
    const CallHistoryFileRead history
        = CallHistoryFileRead::readNewestRecords(historyPath, maxFileBytes, maxLocalRecords, m_localRecords);
    m_historyWriteBlocked = false;
    m_historySetAside.reset();
    if (history.outcome == CallHistoryFileRead::Outcome::notRegular) {
        noteNotRegular(historyPath, QStringLiteral("el historial de llamadas de este equipo empieza vacío"));
    } else if (history.exists() && !history.whole()) {
        const auto aside
            = moveAside(historyPath, history.whyNotWhole(m_localRecords.size(), QStringLiteral("registros")));
        // Has to be settled before the save below, which tests it. If the file stayed in place,
        // the records read from it are still used in memory but not written.
        m_historyWriteBlocked = !aside;
        if (aside) {
            // What was kept goes back at once: left for the next call to
            // write, it would be lost with a quit before one.
            if (!m_localRecords.isEmpty())
                saveLocalHistory();
            m_historySetAside = HistorySetAside{*aside, int(m_localRecords.size())};
        }
    } else if (history.dropped > 0) {
        // Whole but longer than what is kept: written back now, so the next
        // start reads 500 records, not the whole file again.
        log().log(QStringLiteral("%1 tenía %2 registros: se conservan los %3 más recientes")
                      .arg(historyFileName)
                      .arg(history.elements)
                      .arg(m_localRecords.size()),
                  LogEntry::LogLevel::warning, QStringLiteral("CALL"));
        saveLocalHistory();
    }

    // Deleted ids count as taken although their records are gone from the list; otherwise a new
    // call could get an id that is already marked as deleted.
    const QSet<qint64> deleted = readDeletedIds().value_or(QSet<qint64>());
    std::optional<qint64> stored;
    const QVariant value = settings()->value(QLatin1String(nextIdKey));
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // Only a whole number counts ("-5" as an INI file gives it back, or -5).
    if (ok && (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::LongLong
               || value.typeId() == QMetaType::Int))
        stored = number;
    QList<qint64> ids;
    // The counter alone would not do: the setting can be missing or unreadable while the file
    // still holds records, so the ids in use are passed along with it.
    ids.reserve(m_localRecords.size());
    for (const CallRecord &r : std::as_const(m_localRecords))
        ids.append(r.id);
    m_nextLocalId = callhistory::nextLocalId(stored, ids, deleted);
}

// The reference is to the live list: a later add, removal, clear or change of mode alters what the
// caller sees. Copy it to keep a snapshot.
const QList<CallRecord> &CallHistoryStore::localRecords()
{
    ensureLocalLoaded();
    return m_localRecords;
}

bool CallHistoryStore::removeLocalRecord(qint64 id)
{
    ensureLocalLoaded();
    return m_localRecords.removeIf([id](const CallRecord &r) { return r.id == id; }) > 0;
}

void CallHistoryStore::restoreLocalRecords(const QList<CallRecord> &records)
{
    ensureLocalLoaded();
    // Each record is checked against the list as it grows, so an id that appears twice in
    // `records` is put back once.
    for (const CallRecord &r : records) {
        const auto sameId = [&r](const CallRecord &kept) { return kept.id == r.id; };
        if (std::none_of(m_localRecords.cbegin(), m_localRecords.cend(), sameId))
            m_localRecords.append(r);
    }
}

void CallHistoryStore::clearLocalRecords()
{
    ensureLocalLoaded();
    m_localRecords.clear();
}

// Does nothing until the computer is provisioned. In demo mode the call is added and announced
// like any other, but stays in memory.
void CallHistoryStore::addLocalCall(const QString &number, const std::optional<QString> &name,
                                    CallDirection direction, CallStatus status, const QDateTime &startTime,
                                    std::optional<int> durationSeconds)
{
    if (!provisioned())
        return;
    ensureLocalLoaded();
    const QString own = sipUsername();
    const bool inbound = direction == CallDirection::inbound;
    const bool outbound = direction == CallDirection::outbound;
    CallRecord record;
    record.id = m_nextLocalId;
    record.tenantId = 0;
    record.callerNumber = inbound ? number : own;
    record.callerName = inbound ? name : std::nullopt;
    record.calleeNumber = outbound ? number : own;
    record.calleeName = outbound ? name : std::nullopt;
    record.direction = direction;
    record.status = status;
    // The file keeps whole seconds; memory keeps what the file gives back.
    record.startTime = QDateTime::fromSecsSinceEpoch(startTime.toSecsSinceEpoch(), Qt::UTC);
    // Taken from the clock at the time of registering, not computed from start and duration, so
    // the three values need not add up exactly.
    record.endTime = QDateTime::fromSecsSinceEpoch(clock().now().toSecsSinceEpoch(), Qt::UTC);
    if (durationSeconds)
        record.duration = *durationSeconds;
    // Ids count downwards: after a call with id -4 the counter stands at -5. It is stored before
    // the record is saved, so a stop between the two wastes an id instead of giving it out twice.
    m_nextLocalId -= 1;
    if (!demoActive())
        settings()->setValue(QLatin1String(nextIdKey), m_nextLocalId);
    m_localRecords.append(record);
    // A loop, not a single removal, because restoreLocalRecords() appends without applying the
    // limit. The records at the front, the first in the list, go first.
    while (m_localRecords.size() > maxLocalRecords)
        m_localRecords.removeFirst();
    saveLocalHistory();
    // Comes last, so a slot that reads localRecords() at once already finds the new call.
    postCallRegistered();
}

void CallHistoryStore::saveLocalHistory()
{
    // The load state matters as well as the mode. Just after demo mode ends the list still holds
    // demo records, and after clearLocalHistory() it is empty; saving in either state would
    // replace the real history.
    if (demoActive() || m_loadState != LoadState::loadedNormal || m_historyWriteBlocked)
        return;
    QJsonArray array;
    for (const CallRecord &r : std::as_const(m_localRecords))
        array.append(r.toJson(DateRule::iso8601));
    writeArrayFile(historyFilePath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// No value means there is no usable list; an empty set means the file was read and holds no ids.
// Reading can also write: a damaged file is moved aside and its good ids are saved anew.
std::optional<QSet<qint64>> CallHistoryStore::readDeletedIds()
{
    if (demoActive())
        return std::nullopt;
    const QString path = deletedIdsFilePath();
    QSet<qint64> ids;
    const CallHistoryFileRead read = CallHistoryFileRead::read(path, maxFileBytes, [&ids](const QJsonValue &item) {
        const auto id = integerValue(item);
        if (id)
            ids.insert(*id);
        return id.has_value();
    });
    if (read.outcome == CallHistoryFileRead::Outcome::notRegular)
        noteNotRegular(path, QStringLiteral("se sigue sin las llamadas borradas que guardaba"));
    if (!read.exists() || read.outcome == CallHistoryFileRead::Outcome::notRegular)
        return std::nullopt;
    // Ids gathered before the reading failed are discarded, so a part-read file never passes for
    // the full set, and the log note counts 0 values.
    if (read.outcome != CallHistoryFileRead::Outcome::read)
        ids.clear();
    if (!read.whole()) {
        const auto aside = moveAside(path, read.whyNotWhole(ids.size(), QStringLiteral("valores")));
        m_deletedWriteBlocked = !aside;
        if (read.outcome != CallHistoryFileRead::Outcome::read || read.shape == JsonArrayScanner::Shape::notArray)
            return std::nullopt;
        // The ids kept go back at once, as the history's records do.
        if (aside && !ids.isEmpty())
            writeDeletedIds(ids);
    }
    // Also reached when a damaged file could not be moved: its readable ids still serve, and only
    // writing is off.
    return ids;
}

// Replaces the whole file, so an id missing from `ids` is forgotten on disk. Callers must pass the
// complete set, not just the new ids.
void CallHistoryStore::writeDeletedIds(const QSet<qint64> &ids)
{
    if (demoActive() || m_deletedWriteBlocked)
        return;
    // A QSet has no fixed order; sorting makes equal sets give identical files.
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QJsonArray array;
    for (const qint64 id : std::as_const(sorted))
        array.append(id);
    writeArrayFile(deletedIdsFilePath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void CallHistoryStore::clearLocalHistory()
{
    m_localRecords.clear();
    m_nextLocalId = -1;
    // Makes the next use of the list load again, which recomputes the next id from what is left on
    // disk and in the settings.
    m_loadState = LoadState::notLoaded;
    const QString dir = folderPath();
    if (!dir.isEmpty()) {
        QFile::remove(dir + u'/' + historyFileName);
        QFile::remove(dir + u'/' + deletedFileName);
        // Files moved aside hold the former user's calls as well.
        const QStringList aside = QDir(dir).entryList(
            {QStringLiteral("call_history") + asideMarker + u'*', QStringLiteral("deleted_call_ids") + asideMarker + u'*'},
            QDir::Files);
        for (const QString &name : aside)
            QFile::remove(dir + u'/' + name);
    }
    settings()->remove(QLatin1String(nextIdKey));
    // The blocks protected the files this method deletes, so the next history can be written
    // again.
    m_historyWriteBlocked = false;
    m_deletedWriteBlocked = false;
    m_historySetAside.reset();
    m_serverRecords.clear();
    m_serverFetchNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // Code that noted the generation before a slow request can compare it afterwards and tell that
    // the store was emptied in between.
    ++m_storeGeneration;
}

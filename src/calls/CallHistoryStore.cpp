#include "calls/CallHistoryStore.h"

#include "calls/CallHistoryLogic.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

const QString historyFileName = QStringLiteral("call_history.json");
const QString deletedFileName = QStringLiteral("deleted_call_ids.json");
// Files moved aside carry this between their base name and the date.
const QString asideMarker = QStringLiteral("-ilegible-");

constexpr auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

struct ArrayRead {
    bool exists = false;
    bool parsed = false;
    QJsonArray items;
};

ArrayRead readArray(const QString &path)
{
    ArrayRead read;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return read;
    read.exists = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return read;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isArray())
        return read;
    read.parsed = true;
    read.items = doc.array();
    return read;
}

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

std::unique_ptr<QSettings> CallHistoryStore::settings() const
{
    return m_env.settingsPath.isEmpty() ? std::make_unique<QSettings>()
                                        : std::make_unique<QSettings>(m_env.settingsPath, QSettings::IniFormat);
}

QString CallHistoryStore::folderPath() const
{
    if (!m_env.folder.isEmpty())
        return m_env.folder;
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
    return dir.isEmpty() ? QString() : dir + u'/' + historyFileName;
}

QString CallHistoryStore::deletedIdsFilePath() const
{
    const QString dir = folderPath();
    return dir.isEmpty() ? QString() : dir + u'/' + deletedFileName;
}

bool CallHistoryStore::moveAside(const QString &path, const QString &why)
{
    const QFileInfo info(path);
    const QString stamp = clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = info.absolutePath() + u'/' + info.completeBaseName() + asideMarker + stamp + u'.' + info.suffix();
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = info.absolutePath() + u'/' + info.completeBaseName() + asideMarker + stamp + u'-' + QString::number(n)
                 + u'.' + info.suffix();
    }
    const bool moved = QFile::rename(path, target);
    if (moved)
        QFile::setPermissions(target, privateFile);
    log().log(QStringLiteral("No se pudo leer entero %1 (%2): %3")
                  .arg(info.fileName(), why,
                       moved ? QStringLiteral("apartado como ") + QFileInfo(target).fileName()
                             : QStringLiteral("no se pudo apartar y no se sobrescribirá")),
              LogEntry::LogLevel::warning, QStringLiteral("CALL"));
    return moved;
}

bool CallHistoryStore::writeArrayFile(const QString &path, const QByteArray &json)
{
    if (path.isEmpty())
        return false;
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir)) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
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

void CallHistoryStore::ensureLocalLoaded()
{
    const bool demo = demoActive();
    const LoadState wanted = demo ? LoadState::loadedDemo : LoadState::loadedNormal;
    if (m_loadState == wanted)
        return;
    m_loadState = wanted;
    m_localRecords.clear();
    m_nextLocalId = -1;
    if (demo)
        return;

    // Record by record: one bad record costs that record, not the history.
    const QString historyPath = historyFilePath();
    const ArrayRead history = readArray(historyPath);
    int unreadable = 0;
    for (const QJsonValue &item : history.items) {
        if (auto record = CallRecord::fromJson(item, DateRule::iso8601))
            m_localRecords.append(std::move(*record));
        else
            ++unreadable;
    }
    m_historyWriteBlocked = false;
    if (history.exists && (!history.parsed || unreadable > 0)) {
        const QString why = !history.parsed ? QStringLiteral("no es una lista JSON")
                                            : QStringLiteral("%1 registros ilegibles, %2 conservados")
                                                  .arg(unreadable)
                                                  .arg(m_localRecords.size());
        m_historyWriteBlocked = !moveAside(historyPath, why);
    }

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
    ids.reserve(m_localRecords.size());
    for (const CallRecord &r : std::as_const(m_localRecords))
        ids.append(r.id);
    m_nextLocalId = callhistory::nextLocalId(stored, ids, deleted);
}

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
    record.endTime = QDateTime::fromSecsSinceEpoch(clock().now().toSecsSinceEpoch(), Qt::UTC);
    if (durationSeconds)
        record.duration = *durationSeconds;
    m_nextLocalId -= 1;
    if (!demoActive())
        settings()->setValue(QLatin1String(nextIdKey), m_nextLocalId);
    m_localRecords.append(record);
    while (m_localRecords.size() > maxLocalRecords)
        m_localRecords.removeFirst();
    saveLocalHistory();
    postCallRegistered();
}

void CallHistoryStore::saveLocalHistory()
{
    if (demoActive() || m_loadState != LoadState::loadedNormal || m_historyWriteBlocked)
        return;
    QJsonArray array;
    for (const CallRecord &r : std::as_const(m_localRecords))
        array.append(r.toJson(DateRule::iso8601));
    writeArrayFile(historyFilePath(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QSet<qint64>> CallHistoryStore::readDeletedIds()
{
    if (demoActive())
        return std::nullopt;
    const QString path = deletedIdsFilePath();
    const ArrayRead read = readArray(path);
    if (!read.exists)
        return std::nullopt;
    QSet<qint64> ids;
    int unreadable = 0;
    for (const QJsonValue &item : read.items) {
        if (const auto id = integerValue(item))
            ids.insert(*id);
        else
            ++unreadable;
    }
    if (!read.parsed || unreadable > 0) {
        const QString why = !read.parsed ? QStringLiteral("no es una lista JSON")
                                         : QStringLiteral("%1 valores ilegibles").arg(unreadable);
        m_deletedWriteBlocked = !moveAside(path, why);
        if (!read.parsed)
            return std::nullopt;
    }
    return ids;
}

void CallHistoryStore::writeDeletedIds(const QSet<qint64> &ids)
{
    if (demoActive() || m_deletedWriteBlocked)
        return;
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
    m_historyWriteBlocked = false;
    m_deletedWriteBlocked = false;
    m_serverRecords.clear();
    m_serverFetchNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    ++m_storeGeneration;
}

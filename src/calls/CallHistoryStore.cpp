#include "calls/CallHistoryStore.h"

#include "calls/CallHistoryLogic.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "platform/RegularFile.h"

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

// Far past 500 records: a file larger than this is not one this program wrote.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

struct ArrayRead {
    bool exists = false;
    // Something other than a file in its place: neither read nor set aside.
    bool notRegular = false;
    // A JSON array, whole.
    bool parsed = false;
    // Not whole, but an array up to where it was cut off: the elements
    // before the cut.
    bool cut = false;
    QJsonArray items;
};

// The elements of a JSON array that come whole before the point where the
// text stops being one (a write cut short by a crash or a full disk); none
// when the text does not start as an array.
std::optional<QJsonArray> wholeLeadingElements(const QByteArray &bytes)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && isSpace(bytes[i]))
        ++i;
    if (i == n || bytes[i] != '[')
        return std::nullopt;
    // Where each element at the array's own level ends: the comma or the
    // bracket after it, or the end of the text.
    QList<qsizetype> ends;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool element = false;
    bool closed = false;
    for (++i; i < n && !closed; ++i) {
        const char c = bytes[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            element = true;
            break;
        case '{':
        case '[':
            ++depth;
            element = true;
            break;
        case '}':
        case ']':
            if (depth == 0) {
                if (element)
                    ends.append(i);
                closed = true;
            } else {
                --depth;
            }
            break;
        case ',':
            if (depth == 0) {
                ends.append(i);
                element = false;
            }
            break;
        default:
            if (!isSpace(c))
                element = true;
            break;
        }
    }
    if (!closed && !inString && depth == 0 && element)
        ends.append(n);
    // A prefix that reads makes every shorter one read: the longest is
    // found by halving.
    const auto prefix = [&](qsizetype count) -> std::optional<QJsonArray> {
        if (count == 0)
            return QJsonArray();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.left(ends.at(count - 1)) + ']');
        return doc.isArray() ? std::optional<QJsonArray>(doc.array()) : std::nullopt;
    };
    qsizetype low = 0;
    qsizetype high = ends.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (prefix(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return prefix(low);
}

ArrayRead readArray(const QString &path)
{
    ArrayRead read;
    const auto bytes = readRegularFile(path, maxFileBytes);
    if (!bytes) {
        read.exists = bytes.error() != RegularFileError::missing;
        read.notRegular = bytes.error() == RegularFileError::notRegular;
        return read;
    }
    read.exists = true;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (doc.isArray()) {
        read.parsed = true;
        read.items = doc.array();
    } else if (auto whole = wholeLeadingElements(*bytes)) {
        read.cut = true;
        read.items = std::move(*whole);
    }
    return read;
}

// Why a file was not read whole, for the log line.
QString whyNotWhole(const ArrayRead &read, int unreadable, qsizetype kept, const QString &what)
{
    if (!read.parsed && !read.cut)
        return QStringLiteral("no es una lista JSON");
    const QString counts = unreadable > 0 ? QStringLiteral("%1 %2 ilegibles, %3 conservados").arg(unreadable).arg(what).arg(kept)
                                          : QStringLiteral("%1 %2 enteros conservados").arg(kept).arg(what);
    return read.cut ? QStringLiteral("lista JSON cortada; ") + counts : counts;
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

std::optional<QString> CallHistoryStore::moveAside(const QString &path, const QString &why)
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
    return moved ? std::optional<QString>(target) : std::nullopt;
}

void CallHistoryStore::noteNotRegular(const QString &path, const QString &instead)
{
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
    m_historySetAside.reset();
    if (history.notRegular) {
        noteNotRegular(historyPath, QStringLiteral("el historial de llamadas de este equipo empieza vacío"));
    } else if (history.exists && (!history.parsed || unreadable > 0)) {
        const auto aside = moveAside(historyPath, whyNotWhole(history, unreadable, m_localRecords.size(),
                                                              QStringLiteral("registros")));
        m_historyWriteBlocked = !aside;
        if (aside) {
            // What was kept goes back at once: left for the next call to
            // write, it would be lost with a quit before one.
            if (!m_localRecords.isEmpty())
                saveLocalHistory();
            m_historySetAside = HistorySetAside{*aside, int(m_localRecords.size())};
        }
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
    if (read.notRegular)
        noteNotRegular(path, QStringLiteral("se sigue sin las llamadas borradas que guardaba"));
    if (!read.exists || read.notRegular)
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
        const auto aside = moveAside(path, whyNotWhole(read, unreadable, ids.size(), QStringLiteral("valores")));
        m_deletedWriteBlocked = !aside;
        if (!read.parsed && !read.cut)
            return std::nullopt;
        // The ids kept go back at once, as the history's records do.
        if (aside && !ids.isEmpty())
            writeDeletedIds(ids);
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
    m_historySetAside.reset();
    m_serverRecords.clear();
    m_serverFetchNotBefore = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    ++m_storeGeneration;
}

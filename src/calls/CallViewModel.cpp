#include "calls/CallViewModel.h"

#include "session/KeychainManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString nextIdKey = QStringLiteral("call_history_next_local_id_v1");

struct LocalStore {
    QList<CallRecord> records;
    qint64 nextId = -1;
    bool loaded = false;
    std::function<bool()> provisioned;
};

LocalStore &store()
{
    static LocalStore s;
    return s;
}

bool isProvisioned()
{
    if (store().provisioned)
        return store().provisioned();
    return KeychainManager::shared().get(KeychainManager::Key::isProvisioned) == QStringLiteral("true");
}

} // namespace

void CallViewModel::setProvisionedQuery(std::function<bool()> query)
{
    store().provisioned = std::move(query);
}

void CallViewModel::clearLocalHistory()
{
    const QString path = historyFilePath();
    QFile::remove(path);
    QFile::remove(QFileInfo(path).absolutePath() + QStringLiteral("/deleted_call_ids.json"));
    QSettings().remove(nextIdKey);
    // Nothing of the former user may come back from memory either.
    LocalStore &s = store();
    s.records.clear();
    s.nextId = -1;
    s.loaded = false;
}

CallViewModel &CallViewModel::notifier()
{
    static CallViewModel *instance = new CallViewModel;
    return *instance;
}

QString CallViewModel::historyFilePath()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvalto");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir + QStringLiteral("/call_history.json");
}

const QList<CallRecord> &CallViewModel::localRecords()
{
    ensureLocalLoaded();
    return store().records;
}

void CallViewModel::ensureLocalLoaded()
{
    LocalStore &s = store();
    if (s.loaded)
        return;
    s.loaded = true;
    s.records.clear();
    QFile file(historyFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        QList<CallRecord> records;
        bool ok = doc.isArray();
        for (const QJsonValue &value : doc.array()) {
            auto record = CallRecord::fromJson(value, DateRule::iso8601);
            if (!record) {
                ok = false;
                break;
            }
            records.append(*record);
        }
        if (ok)
            s.records = records;
    }
    qint64 lowest = 0;
    for (const CallRecord &r : std::as_const(s.records))
        lowest = std::min(lowest, r.id);
    bool storedOk = false;
    const qint64 stored = QSettings().value(nextIdKey).toLongLong(&storedOk);
    s.nextId = std::min(lowest - 1, storedOk ? stored : -1);
}

void CallViewModel::saveLocalHistory()
{
    QJsonArray array;
    for (const CallRecord &r : std::as_const(store().records))
        array.append(r.toJson(DateRule::iso8601));
    QSaveFile file(historyFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    file.commit();
}

void CallViewModel::addLocalCall(const QString &number, const std::optional<QString> &name, CallDirection direction,
                                 CallStatus status, const QDateTime &startTime, std::optional<int> durationSeconds)
{
    if (!isProvisioned())
        return;
    ensureLocalLoaded();
    LocalStore &s = store();
    const QString own = KeychainManager::shared().get(KeychainManager::Key::sipUsername).value_or(QString());
    CallRecord record;
    record.id = s.nextId;
    record.tenantId = 0;
    const bool inbound = direction == CallDirection::inbound;
    const bool outbound = direction == CallDirection::outbound;
    record.callerNumber = inbound ? number : own;
    record.callerName = inbound ? name : std::nullopt;
    record.calleeNumber = outbound ? number : own;
    record.calleeName = outbound ? name : std::nullopt;
    record.direction = direction;
    record.status = status;
    record.startTime = startTime;
    record.endTime = QDateTime::currentDateTime();
    if (durationSeconds)
        record.duration = *durationSeconds;
    s.nextId -= 1;
    QSettings().setValue(nextIdKey, s.nextId);
    s.records.append(record);
    while (s.records.size() > maxLocalRecords)
        s.records.removeFirst();
    saveLocalHistory();
    Q_EMIT notifier().callRegistered();
}

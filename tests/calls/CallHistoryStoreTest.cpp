// The local call history store: what reaches "call_history.json", the
// deleted ids and the id counter, what demo mode leaves alone, and a file
// that does not read whole.
#include "calls/CallHistoryStore.h"
#include "calls/CallViewModel.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CallHistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("Corvalto"));
        restartStore();
        store().clearLocalHistory();
    }
    // A new run: nothing in memory, the files and the counter read again.
    void restartStore()
    {
        m_store.reset();
        CallHistoryStore::Environment env;
        env.provisioned = [this] { return provisioned; };
        env.demoActive = [this] { return demo; };
        env.sipUsername = [this] { return sipUser; };
        env.clock = &clock;
        env.log = &log;
        env.folder = folder;
        env.settingsPath = settingsPath();
        m_store = std::make_unique<CallHistoryStore>(env);
    }
    void TearDown() override
    {
        store().clearLocalHistory();
        m_store.reset();
    }

    CallHistoryStore &store() { return *m_store; }
    std::unique_ptr<CallHistoryStore> m_store;
    // The store's own settings, not the application's.
    QString settingsPath() const { return dir.filePath(QStringLiteral("ajustes.conf")); }
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    }
    QString historyPath() const { return folder + QStringLiteral("/call_history.json"); }
    QString deletedPath() const { return folder + QStringLiteral("/deleted_call_ids.json"); }

    QJsonArray fileArray(const QString &path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).array();
    }
    void writeFile(const QString &path, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Ids of the records the store holds, after its first load.
    QList<qint64> localIds()
    {
        QList<qint64> ids;
        for (const CallRecord &r : store().localRecords())
            ids << r.id;
        return ids;
    }
    // A history file as the next start finds it, nothing else kept or logged.
    void startWithHistory(const QByteArray &bytes)
    {
        store().clearLocalHistory();
        log.clearEntries();
        writeFile(historyPath(), bytes);
    }
    QStringList asideFiles() const
    {
        return QDir(folder).entryList({QStringLiteral("*-ilegible-*")}, QDir::Files);
    }
    void add(const QString &number, CallDirection direction = CallDirection::outbound,
             std::optional<QString> name = std::nullopt, std::optional<int> duration = 30)
    {
        store().addLocalCall(number, name, direction, CallStatus::answered, clock.now().addSecs(-60), duration);
    }

    QTemporaryDir dir;
    QString folder;
    bool provisioned = true;
    bool demo = false;
    std::optional<QString> sipUser = QStringLiteral("0003*201");
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC)};
    ActivityLogManager log{dir.filePath(QStringLiteral("registros.log")), clock};
};

} // namespace

TEST_F(CallHistoryStoreTest, FirstCallWritesOneRecordWithItsSidesAndAPrivateFile)
{
    QSignalSpy registered(&store(), &CallHistoryStore::callRegistered);
    store().addLocalCall(QStringLiteral("600 111 222"), QStringLiteral("Marta"), CallDirection::inbound,
                         CallStatus::answered, clock.now().addSecs(-125), 125);
    EXPECT_EQ(registered.count(), 1);
    EXPECT_EQ(settings()->value(QLatin1String(CallHistoryStore::nextIdKey)).toLongLong(), -2);

    const QJsonArray file = fileArray(historyPath());
    ASSERT_EQ(file.size(), 1);
    const QJsonObject o = file.at(0).toObject();
    EXPECT_EQ(o.value(QStringLiteral("id")).toInteger(), -1);
    EXPECT_EQ(o.value(QStringLiteral("caller_number")).toString(), QStringLiteral("600 111 222"));
    EXPECT_EQ(o.value(QStringLiteral("caller_name")).toString(), QStringLiteral("Marta"));
    EXPECT_EQ(o.value(QStringLiteral("callee_number")).toString(), QStringLiteral("0003*201"));
    EXPECT_FALSE(o.contains(QStringLiteral("callee_name"))); // left out, not null
    EXPECT_FALSE(o.contains(QStringLiteral("recording_url")));
    EXPECT_EQ(o.value(QStringLiteral("tenant_id")).toInteger(), 0);
    EXPECT_EQ(o.value(QStringLiteral("start_time")).toString(), QStringLiteral("2026-03-02T09:57:55Z"));
    EXPECT_EQ(o.value(QStringLiteral("end_time")).toString(), QStringLiteral("2026-03-02T10:00:00Z"));
    EXPECT_EQ(o.value(QStringLiteral("duration")).toInteger(), 125);

    // Owner, group and others (the "user" bits only mirror the owner's here).
    const auto mode = [](const QString &path) { return int(QFile::permissions(path)) & 0x7077; };
    EXPECT_EQ(mode(historyPath()), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(mode(folder), int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // Outbound swaps the sides; no SIP user makes the own side empty.
    sipUser.reset();
    add(QStringLiteral("655 871 032"), CallDirection::outbound, QStringLiteral("Lucas"));
    const CallRecord &second = store().localRecords().constLast();
    EXPECT_EQ(second.id, -2);
    EXPECT_EQ(second.callerNumber, QString());
    EXPECT_EQ(second.callerName, std::nullopt);
    EXPECT_EQ(second.calleeNumber, QStringLiteral("655 871 032"));
    EXPECT_EQ(second.calleeName, QStringLiteral("Lucas"));
}

TEST_F(CallHistoryStoreTest, KeepsTheLastFiveHundredInTheOrderTheyWereAdded)
{
    // 500 stored records, oldest first, ids -1 to -500.
    QJsonArray stored;
    for (int i = 0; i < CallHistoryStore::maxLocalRecords; ++i) {
        CallRecord r;
        r.id = -1 - i;
        r.direction = CallDirection::outbound;
        r.calleeNumber = QString::number(600000000 + i);
        r.startTime = clock.now().addSecs(-3600 + i);
        stored.append(r.toJson(DateRule::iso8601));
    }
    writeFile(historyPath(), QJsonDocument(stored).toJson());
    // The newest by date is added last with an older start time: the first
    // added goes, whatever the dates.
    store().addLocalCall(QStringLiteral("611"), std::nullopt, CallDirection::outbound, CallStatus::failed,
                         clock.now().addDays(-30), std::nullopt);
    const QList<CallRecord> &records = store().localRecords();
    ASSERT_EQ(records.size(), 500);
    EXPECT_EQ(records.constFirst().id, -2);
    EXPECT_EQ(records.constLast().id, -501);
    EXPECT_EQ(fileArray(historyPath()).size(), 500);
}

TEST_F(CallHistoryStoreTest, IdsAreNeverHandedOutTwiceUntilUnlinking)
{
    add(QStringLiteral("600111222"));
    add(QStringLiteral("600111223"));
    writeFile(deletedPath(), "[-7, 1234]");
    // A new run reads the files and the counter again.
    store().clearLocalHistory();
    writeFile(historyPath(), R"([{"id":-1,"direction":"outbound","status":"answered","tenant_id":0,
        "caller_number":"","callee_number":"600","start_time":"2026-03-02T09:00:00Z"}])");
    writeFile(deletedPath(), "[-7, 1234]");
    settings()->setValue(QLatin1String(CallHistoryStore::nextIdKey), -3);
    store().ensureLocalLoaded();
    EXPECT_EQ(store().nextLocalIdValue(), -8);

    // A counter that is not a number is ignored.
    settings()->setValue(QLatin1String(CallHistoryStore::nextIdKey), QStringLiteral("tres"));
    store().clearLocalHistory();
    writeFile(historyPath(), R"([{"id":-4,"direction":"outbound","status":"answered","tenant_id":0,
        "caller_number":"","callee_number":"600","start_time":"2026-03-02T09:00:00Z"}])");
    store().ensureLocalLoaded();
    EXPECT_EQ(store().nextLocalIdValue(), -5);

    // Unlinking: files and counter gone, the ids start again at -1.
    store().clearLocalHistory();
    EXPECT_FALSE(QFile::exists(historyPath()));
    EXPECT_FALSE(QFile::exists(deletedPath()));
    EXPECT_FALSE(settings()->contains(QLatin1String(CallHistoryStore::nextIdKey)));
    add(QStringLiteral("600111222"));
    EXPECT_EQ(store().localRecords().constFirst().id, -1);
}

TEST_F(CallHistoryStoreTest, DemoModeTouchesNeitherFileNorSetting)
{
    add(QStringLiteral("600111222"));
    const QByteArray before = [&] {
        QFile f(historyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QDateTime modified = QFileInfo(historyPath()).lastModified();
    const QVariant counter = settings()->value(QLatin1String(CallHistoryStore::nextIdKey));

    demo = true;
    QSignalSpy registered(&store(), &CallHistoryStore::callRegistered);
    add(QStringLiteral("700000001"));
    add(QStringLiteral("700000002"));
    EXPECT_EQ(registered.count(), 2); // the notification still comes
    ASSERT_EQ(store().localRecords().size(), 2);
    EXPECT_EQ(store().localRecords().constFirst().id, -1); // a list of its own, from -1
    store().writeDeletedIds({-1});
    EXPECT_EQ(store().readDeletedIds(), std::nullopt);

    QFile f(historyPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QFileInfo(historyPath()).lastModified(), modified);
    EXPECT_FALSE(QFile::exists(deletedPath()));
    EXPECT_EQ(settings()->value(QLatin1String(CallHistoryStore::nextIdKey)), counter);

    // Leaving demo mode brings the file's records back; the demo's are gone.
    demo = false;
    ASSERT_EQ(store().localRecords().size(), 1);
    EXPECT_EQ(store().localRecords().constFirst().calleeNumber, QStringLiteral("600111222"));
    EXPECT_EQ(store().nextLocalIdValue(), -2);
}

TEST_F(CallHistoryStoreTest, NothingIsRecordedWhileNotLinked)
{
    provisioned = false;
    QSignalSpy registered(&store(), &CallHistoryStore::callRegistered);
    add(QStringLiteral("600111222"));
    EXPECT_EQ(registered.count(), 0);
    EXPECT_TRUE(store().localRecords().isEmpty());
    EXPECT_FALSE(QFile::exists(historyPath()));
    EXPECT_FALSE(settings()->contains(QLatin1String(CallHistoryStore::nextIdKey)));
}

// One bad record used to empty the history, and the next call then
// overwrote every stored record.
TEST_F(CallHistoryStoreTest, AnUnreadableRecordCostsOnlyItselfAndTheFileIsMovedAsideNotOverwritten)
{
    const QByteArray original = R"([
        {"id":-1,"direction":"inbound","status":"answered","tenant_id":0,"caller_number":"600111222",
         "callee_number":"201","start_time":"2026-03-01T09:00:00Z","end_time":"2026-03-01T09:01:00Z","duration":60},
        {"id":-2,"direction":"outbound","status":"missed","tenant_id":0,"caller_number":"201",
         "callee_number":"611","start_time":"ayer por la tarde"},
        {"id":-3,"direction":"outbound","status":"answered","tenant_id":0,"caller_number":"201",
         "callee_number":"622","start_time":"2026-03-01T11:00:00Z"}
    ])";
    writeFile(historyPath(), original);
    ASSERT_EQ(store().localRecords().size(), 2);
    EXPECT_EQ(store().localRecords()[0].id, -1);
    EXPECT_EQ(store().localRecords()[1].id, -3);
    EXPECT_EQ(store().nextLocalIdValue(), -4);

    // The original is kept whole under a dated name and logged once.
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside.constFirst().startsWith(QStringLiteral("call_history-ilegible-20260302-")));
    QFile kept(folder + u'/' + aside.constFirst());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    int warnings = 0;
    for (const LogEntry &e : log.entries())
        warnings += e.source == QStringLiteral("CALL") && e.message.contains(QStringLiteral("call_history.json"));
    EXPECT_EQ(warnings, 1);

    // The next call writes the readable records plus the new one.
    add(QStringLiteral("633"));
    const QJsonArray file = fileArray(historyPath());
    ASSERT_EQ(file.size(), 3);
    EXPECT_EQ(file.at(2).toObject().value(QStringLiteral("id")).toInteger(), -4);
    EXPECT_EQ(asideFiles().size(), 1);

    // A file that is not JSON at all: nothing read, nothing overwritten.
    store().clearLocalHistory();
    EXPECT_TRUE(asideFiles().isEmpty()); // unlinking wipes what was set aside too
    writeFile(historyPath(), "{ esto no es json");
    EXPECT_TRUE(store().localRecords().isEmpty());
    add(QStringLiteral("644"));
    ASSERT_EQ(asideFiles().size(), 1);
    QFile second(folder + u'/' + asideFiles().constFirst());
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QByteArray("{ esto no es json"));
}

TEST_F(CallHistoryStoreTest, UnlinkingEmptiesTheServerCacheAndEndsItsPause)
{
    CallRecord server;
    server.id = 7;
    store().setServerRecords({server});
    store().setServerFetchNotBefore(clock.now().addSecs(300));
    const quint64 generation = store().storeGeneration();
    add(QStringLiteral("600"));
    store().clearLocalHistory();
    EXPECT_TRUE(store().serverRecords().isEmpty());
    EXPECT_LT(store().serverFetchNotBefore(), clock.now());
    EXPECT_EQ(store().storeGeneration(), generation + 1);
    EXPECT_EQ(store().loadState(), CallHistoryStore::LoadState::notLoaded);
}

namespace {

// One record as the store writes it, with its id and the other number.
QByteArray recordJson(qint64 id, const char *number, const char *name = nullptr)
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("direction"), QStringLiteral("inbound")},
                  {QStringLiteral("status"), QStringLiteral("answered")},
                  {QStringLiteral("tenant_id"), 0},
                  {QStringLiteral("caller_number"), QString::fromLatin1(number)},
                  {QStringLiteral("callee_number"), QStringLiteral("201")},
                  {QStringLiteral("start_time"), QStringLiteral("2026-03-01T09:00:00Z")}};
    if (name)
        o.insert(QStringLiteral("caller_name"), QString::fromUtf8(name));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QList<qint64> idsIn(const QJsonArray &array)
{
    QList<qint64> ids;
    for (const QJsonValue &v : array)
        ids << v.toObject().value(QStringLiteral("id")).toInteger();
    return ids;
}

} // namespace

// Four good records and one that does not decode: the four are written back
// at once, so a quit before the next call and a new start still find them.
TEST_F(CallHistoryStoreTest, TheRecordsKeptFromAFileSetAsideAreWrittenBackAtOnce)
{
    const QByteArray original = '[' + recordJson(-1, "600") + ',' + recordJson(-2, "611") + ','
                                + R"({"id":"x","direction":5})" + ',' + recordJson(-3, "622") + ','
                                + recordJson(-4, "633") + ']';
    writeFile(historyPath(), original);
    ASSERT_EQ(store().localRecords().size(), 4);
    const auto note = store().takeHistorySetAside();
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->kept, 4);
    EXPECT_FALSE(store().takeHistorySetAside().has_value()) << "said once";

    // On disk: the four, private, and the original aside, whole.
    EXPECT_EQ(idsIn(fileArray(historyPath())), (QList<qint64>{-1, -2, -3, -4}));
    EXPECT_EQ(int(QFile::permissions(historyPath())) & 0x7077, int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(note->asidePath).fileName(), aside.constFirst());
    QFile kept(note->asidePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    EXPECT_EQ(int(QFile::permissions(note->asidePath)) & 0x7077, int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto logged = [&] {
        QStringList lines;
        for (const LogEntry &e : log.entries()) {
            if (e.source == QStringLiteral("CALL"))
                lines << e.message;
        }
        return lines;
    };
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged().constFirst(), QStringLiteral("No se pudo leer entero call_history.json (1 registros ilegibles, "
                                                    "4 conservados): apartado como ")
                                         + aside.constFirst());

    // Quit without a call, start again: the four, nothing more set aside.
    restartStore();
    ASSERT_EQ(store().localRecords().size(), 4);
    EXPECT_EQ(store().localRecords().constLast().callerNumber, QStringLiteral("633"));
    EXPECT_FALSE(store().takeHistorySetAside().has_value());
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(logged().size(), 1);
    EXPECT_EQ(store().nextLocalIdValue(), -5);
}

// A file cut off in the middle (a crash, a full disk) keeps every record
// that came whole before the cut; the original is set aside and what was
// kept written back.
TEST_F(CallHistoryStoreTest, ACutOffFileKeepsTheWholeRecordsBeforeTheCut)
{
    const QByteArray a = recordJson(-1, "600");
    const QByteArray b = recordJson(-2, "611", "Ana, [la de] {compras} \"\\\" ");
    const QByteArray c = recordJson(-3, "622");
    const QByteArray d = recordJson(-4, "633");
    struct Case {
        const char *name;
        QByteArray bytes;
        QList<qint64> kept;
        const char *why;
    };
    const Case cases[] = {
        {"cut in the third record", "[" + a + "," + b + "," + c.left(40), {-1, -2}, "lista JSON cortada; 2 registros enteros conservados"},
        {"cut in the fourth, pretty-printed", "[\n  " + a + ",\n  " + b + ",\n  " + c + ",\n  " + d.left(d.size() - 3),
         {-1, -2, -3}, "lista JSON cortada; 3 registros enteros conservados"},
        {"cut after a comma", "[" + a + "," + b + ",", {-1, -2}, "lista JSON cortada; 2 registros enteros conservados"},
        {"cut before the closing bracket", "[" + a + "," + b + "," + c + "\n", {-1, -2, -3},
         "lista JSON cortada; 3 registros enteros conservados"},
        {"cut inside a name that holds brackets", "[" + a + "," + b.left(b.indexOf("{compras")), {-1},
         "lista JSON cortada; 1 registros enteros conservados"},
        {"cut, with a record that does not decode", "[" + a + R"(,{"id":"x","direction":5},)" + c + "," + d.left(10),
         {-1, -3}, "lista JSON cortada; 1 registros ilegibles, 2 conservados"},
        {"cut in the first record", "[" + a.left(30), {}, "lista JSON cortada; 0 registros enteros conservados"},
        {"not a list at all", "{" + a, {}, "no es una lista JSON"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        startWithHistory(test.bytes);
        EXPECT_EQ(localIds(), test.kept);
        // What was kept is on disk; nothing kept, no file.
        if (test.kept.isEmpty())
            EXPECT_FALSE(QFile::exists(historyPath()));
        else
            EXPECT_EQ(idsIn(fileArray(historyPath())), test.kept);
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile original(folder + u'/' + aside.constFirst());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), test.bytes);
        ASSERT_FALSE(log.entries().isEmpty());
        EXPECT_TRUE(log.entries().constLast().message.contains(QString::fromUtf8(test.why)))
            << log.entries().constLast().message.toStdString();
        const auto note = store().takeHistorySetAside();
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(note->kept, test.kept.size());
    }

    // The deleted ids the same way: the whole ones kept and written back.
    store().clearLocalHistory();
    writeFile(deletedPath(), "[-5, -6, 7");
    const auto ids = store().readDeletedIds();
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(*ids, (QSet<qint64>{-5, -6, 7}));
    QList<qint64> onDisk;
    for (const QJsonValue &v : fileArray(deletedPath()))
        onDisk << v.toInteger();
    EXPECT_EQ(onDisk, (QList<qint64>{-6, -5, 7}));
    EXPECT_EQ(asideFiles().size(), 1);
}

namespace {

// The record `recordJson` writes with its name, with `from` replaced by the
// raw bytes `to`: what a JSON library could not have written.
QByteArray spliced(qint64 id, const char *from, const QByteArray &to)
{
    QByteArray record = recordJson(id, "611", "NOMBRE");
    record.replace(from, to);
    return record;
}

} // namespace

// The second of five records does not read, each way a record can fail: the
// other four are kept in their order, written back at once and found again
// by the next start; the original is set aside byte for byte.
TEST_F(CallHistoryStoreTest, EveryRecordThatReadsIsKeptAroundOneThatDoesNot)
{
    const QByteArray a = recordJson(-1, "600");
    const QByteArray c = recordJson(-3, "622");
    const QByteArray d = recordJson(-4, "633");
    const QByteArray e = recordJson(-5, "644");
    const auto list = [&](const QByteArray &second, const char *between = ",") {
        return "[" + a + between + second + between + c + between + d + between + e + "]";
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *why;
    };
    const Case cases[] = {
        {"bad UTF-8 in a name", list(spliced(-2, "NOMBRE", "Mar\xed" "a")), "1 registros ilegibles, 4 conservados"},
        {"bad UTF-8, pretty-printed", list(spliced(-2, "NOMBRE", "\xff\xfe Ana"), ",\n  "),
         "1 registros ilegibles, 4 conservados"},
        {"a bad escape", list(spliced(-2, "NOMBRE", "Ana \\uZZZZ")), "1 registros ilegibles, 4 conservados"},
        {"a cut unicode escape", list(spliced(-2, "NOMBRE", "Ana \\u12")), "1 registros ilegibles, 4 conservados"},
        {"a start time of the wrong type", list(spliced(-2, "\"2026-03-01T09:00:00Z\"", "5")),
         "1 registros ilegibles, 4 conservados"},
        {"an id of the wrong type", list(spliced(-2, "\"id\":-2", "\"id\":[-2]")), "1 registros ilegibles, 4 conservados"},
        {"not a record", list("\"llamada\""), "1 registros ilegibles, 4 conservados"},
        {"garbage", list("@@@"), "1 registros ilegibles, 4 conservados"},
        {"an empty slot", list(""), "1 registros ilegibles, 4 conservados"},
        {"a stray brace", list("}"), "1 registros ilegibles, 4 conservados"},
        {"text after the list", "[" + a + "," + c + "," + d + "," + e + "] @@",
         "texto de más tras la lista JSON; 4 registros enteros conservados"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        startWithHistory(test.bytes);
        EXPECT_EQ(localIds(), (QList<qint64>{-1, -3, -4, -5}));
        EXPECT_EQ(idsIn(fileArray(historyPath())), (QList<qint64>{-1, -3, -4, -5}));
        const auto note = store().takeHistorySetAside();
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(note->kept, 4);
        QFile original(note->asidePath);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), test.bytes);
        ASSERT_EQ(log.entries().size(), 1);
        EXPECT_EQ(log.entries().constFirst().message.toStdString(),
                  "No se pudo leer entero call_history.json (" + std::string(test.why) + "): apartado como "
                      + QFileInfo(note->asidePath).fileName().toStdString());

        restartStore();
        ASSERT_EQ(store().localRecords().size(), 4);
        EXPECT_EQ(store().localRecords().at(1).callerNumber, QStringLiteral("622"));
        EXPECT_EQ(asideFiles().size(), 1);
        EXPECT_EQ(log.entries().size(), 1);
    }
}

// A damaged file that is a link to one elsewhere: the link is what moves
// aside; the file it leads to keeps its bytes and its mode, and unlinking
// the computer removes the link, not that file.
TEST_F(CallHistoryStoreTest, SettingAsideALinkLeavesTheFileItLeadsToAsItWas)
{
    const QString outside = dir.filePath(QStringLiteral("fuera/historial.json"));
    constexpr auto shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther;
    constexpr auto mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto mode = [](const QString &path) { return int(QFile::permissions(path)) & 0x7077; };
    struct Case {
        const char *name;
        QString link;
        QByteArray bytes;
        std::function<QList<qint64>()> read;
        QList<qint64> onDisk;
    };
    const Case cases[] = {
        {"the history", historyPath(), "[" + recordJson(-1, "600") + R"(,{"id":"x"},)" + recordJson(-3, "622") + "]",
         [this] { return localIds(); },
         {-1, -3}},
        {"the deleted ids", deletedPath(), R"([-5, "x", -6])",
         [this] {
             const QSet<qint64> ids = store().readDeletedIds().value_or(QSet<qint64>());
             QList<qint64> sorted(ids.cbegin(), ids.cend());
             std::sort(sorted.begin(), sorted.end());
             return sorted;
         },
         {-6, -5}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        store().clearLocalHistory();
        writeFile(outside, test.bytes);
        ASSERT_TRUE(QFile::setPermissions(outside, shared));
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::link(outside, test.link));

        EXPECT_EQ(test.read(), test.onDisk);
        QFile target(outside);
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), test.bytes);
        EXPECT_EQ(mode(outside), int(shared));
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        const QFileInfo asideInfo(folder + u'/' + aside.constFirst());
        EXPECT_TRUE(asideInfo.isSymLink());
        EXPECT_EQ(asideInfo.symLinkTarget(), outside);
        // What was kept is a private file of the store's own in the link's place.
        EXPECT_FALSE(QFileInfo(test.link).isSymLink());
        EXPECT_EQ(mode(test.link), int(mine));
        QList<qint64> onDisk;
        for (const QJsonValue &v : fileArray(test.link))
            onDisk << (v.isObject() ? v.toObject().value(QStringLiteral("id")).toInteger() : v.toInteger());
        EXPECT_EQ(onDisk, test.onDisk);

        store().clearLocalHistory();
        EXPECT_TRUE(asideFiles().isEmpty());
        ASSERT_TRUE(QFile::exists(outside));
        EXPECT_EQ(mode(outside), int(shared));
    }
}

// A history far longer than the store keeps (written by something else, or
// from before the cap) is cut to its newest records as it loads, and those
// are written back, so neither memory nor the next start carries the rest.
TEST_F(CallHistoryStoreTest, AHistoryLongerThanWhatIsKeptLoadsOnlyItsNewestRecords)
{
    // Records -1 to -count, oldest first; those at `broken` do not read.
    const auto longFile = [](int count, const QSet<int> &broken = {}) {
        QByteArray bytes = "[";
        for (int i = 1; i <= count; ++i) {
            if (i > 1)
                bytes += ',';
            bytes += broken.contains(i) ? spliced(-i, "NOMBRE", "\xed") : recordJson(-i, "600");
        }
        return bytes + ']';
    };
    const auto ends = [this] {
        const QList<CallRecord> &records = store().localRecords();
        return std::make_pair(records.constFirst().id, records.constLast().id);
    };

    writeFile(historyPath(), longFile(1200));
    ASSERT_EQ(store().localRecords().size(), CallHistoryStore::maxLocalRecords);
    EXPECT_EQ(ends(), std::make_pair(qint64(-701), qint64(-1200)));
    const QJsonArray written = fileArray(historyPath());
    ASSERT_EQ(written.size(), 500);
    EXPECT_EQ(written.first().toObject().value(QStringLiteral("id")).toInteger(), -701);
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_FALSE(store().takeHistorySetAside().has_value());
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().constFirst().message.toStdString(),
              "call_history.json tenía 1200 registros: se conservan los 500 más recientes");
    EXPECT_EQ(store().nextLocalIdValue(), -1201);
    restartStore();
    EXPECT_EQ(store().localRecords().size(), 500);
    EXPECT_EQ(log.entries().size(), 1);

    struct Case {
        const char *name;
        int count;
        QSet<int> broken;
        std::pair<qint64, qint64> ends;
        const char *why; // empty: whole, not set aside
    };
    const Case cases[] = {
        {"one of the newest does not read", 1200, {1000}, {-700, -1200},
         "1 registros ilegibles, 500 conservados y 699 más antiguos descartados"},
        {"only one that would go anyway does not read", 1200, {100}, {-701, -1200}, ""},
        // Long enough to be read in several rounds: the newest 500 span two,
        // and a record that does not read before them goes uncounted.
        {"over many thousands", 16'200, {15'600, 15'800, 16'100}, {-15'699, -16'200},
         "2 registros ilegibles, 500 conservados y 15698 más antiguos descartados"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QByteArray original = longFile(test.count, test.broken);
        startWithHistory(original);
        ASSERT_EQ(store().localRecords().size(), 500);
        EXPECT_EQ(ends(), test.ends);
        for (const CallRecord &r : store().localRecords())
            EXPECT_FALSE(test.broken.contains(int(-r.id))) << r.id;
        EXPECT_EQ(idsIn(fileArray(historyPath())).constFirst(), test.ends.first);
        ASSERT_EQ(log.entries().size(), 1);
        const auto note = store().takeHistorySetAside();
        if (*test.why == 0) {
            EXPECT_FALSE(note.has_value());
            EXPECT_TRUE(asideFiles().isEmpty());
            continue;
        }
        ASSERT_TRUE(note.has_value());
        EXPECT_EQ(note->kept, 500);
        QFile aside(note->asidePath);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), original);
        EXPECT_EQ(log.entries().constFirst().message.toStdString(),
                  "No se pudo leer entero call_history.json (" + std::string(test.why) + "): apartado como "
                      + QFileInfo(note->asidePath).fileName().toStdString());
    }
}

// Past the size the store reads, a file is not opened as a list at all: it
// is said to be too large, set aside untouched, and the next call starts a
// new history.
TEST_F(CallHistoryStoreTest, AFileOverTheSizeReadIsSetAsideAsTooLarge)
{
    QDir().mkpath(folder);
    constexpr qint64 size = 70LL * 1024 * 1024 + 300'000;
    {
        QFile big(historyPath());
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("[");
        ASSERT_TRUE(big.resize(size)); // the rest a hole on disk
    }
    EXPECT_TRUE(store().localRecords().isEmpty());
    const auto note = store().takeHistorySetAside();
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->kept, 0);
    EXPECT_EQ(QFileInfo(note->asidePath).size(), size);
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().constFirst().message.toStdString(),
              "No se pudo leer entero call_history.json (ocupa 70,3 MB, más de los 64 MB que se leen): apartado como "
                  + QFileInfo(note->asidePath).fileName().toStdString());
    EXPECT_FALSE(QFile::exists(historyPath()));

    add(QStringLiteral("655"));
    EXPECT_EQ(idsIn(fileArray(historyPath())), (QList<qint64>{-1}));
    EXPECT_EQ(QFileInfo(note->asidePath).size(), size);
}

/*
 * Runs the activity log on real files in a temporary directory and compares what is on disk with
 * the entries held in memory. The fixture supplies a manual clock and a path, and its tests build
 * their own managers on them, so construction is under test too: it creates the folder and file,
 * applies the size rule and writes the start banner. The file is read back while the manager is
 * still alive, so a line must have reached it by the time log() returns. The last two tests need
 * no fixture and cover the level words and the default path.
 */
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// An unopenable file and an empty one both give an empty array, so callers compare against
// expected content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Keeps only the nine permission bits. A failed stat gives 0, which cannot pass for the 0700 or
// 0600 the tests expect.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

class ActivityLogTest : public ::testing::Test {
protected:
    // Local time, because the banner is compared as wall-clock text and must read 10:00:05 in
    // whatever zone the tests run.
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 5), Qt::LocalTime)};
    QTemporaryDir dir;
    // One level below the temporary directory, so the folder does not exist until the manager or a
    // test makes it.
    QString folder() const { return dir.path() + QStringLiteral("/CorvaltoOperadora"); }
    QString path() const { return folder() + QStringLiteral("/registros.log"); }
};

// The caret anchors the banner, with its leading line break, to the start of the text. The end is
// open, so lines may follow it.
const QRegularExpression kBanner(QStringLiteral(R"(^\n===== ARRANQUE \d{4}-\d\d-\d\d \d\d:\d\d:\d\d =====\n)"));

} // namespace

TEST_F(ActivityLogTest, FirstLaunchCreatesPrivateFolderAndFileWithBanner)
{
    ActivityLogManager log(path(), clock);
    ASSERT_TRUE(log.hasLogFile());
    const QString content = QString::fromUtf8(readAll(path()));
    EXPECT_TRUE(kBanner.match(content).hasMatch()) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("ARRANQUE 2026-03-02 10:00:05"))) << "the start on the log's clock";
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(path()), 0600u);
    // The banner belongs to the file alone and does not count as an entry.
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(ActivityLogTest, EventLinesFormatAndAppendUnchanged)
{
    ActivityLogManager log(path(), clock);
    log.log(QStringLiteral("Registrado en sip.example"), LogEntry::LogLevel::received, QStringLiteral("SIP"));
    log.log(QStringLiteral("línea uno\nlínea dos"), LogEntry::LogLevel::error, QStringLiteral("CALL"));
    log.log(QString(), LogEntry::LogLevel::info, QString());

    const QStringList lines = QString::fromUtf8(readAll(path())).split(QLatin1Char('\n'));
    // "", banner, 3 events (one spanning two lines), trailing "".
    ASSERT_EQ(lines.size(), 7);
    const QRegularExpression time(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d{3}\] )"));
    EXPECT_TRUE(time.match(lines[2]).hasMatch());
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] [SIP] <<< Registrado en sip.example")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("] [CALL] ERROR línea uno")));
    // The second half of a message with a line break is written as it is, with no time or tag
    // repeated.
    EXPECT_EQ(lines[4], QStringLiteral("línea dos"));
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral("] [] INFO ")));
    EXPECT_EQ(lines[6], QString());

    EXPECT_EQ(log.entries()[0].formattedLine(), lines[2]);
    EXPECT_EQ(log.exportText(), lines.mid(2, 4).join(QLatin1Char('\n')));
}

TEST_F(ActivityLogTest, KeepsNewest500OldestFirst)
{
    ActivityLogManager log(path(), clock);
    QSignalSpy removed(&log, &ActivityLogManager::oldestEntriesRemoved);
    // Messages 0 to 500 are one more than the log holds, so only "0" drops out and the removal
    // signal fires once.
    for (int i = 0; i < 501; ++i)
        log.log(QString::number(i), LogEntry::LogLevel::info, QStringLiteral("APP"));
    ASSERT_EQ(log.entries().size(), 500);
    EXPECT_EQ(log.entries().first().message, QStringLiteral("1"));
    EXPECT_EQ(log.entries().last().message, QStringLiteral("500"));
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(ActivityLogTest, LaunchSizeRule)
{
    struct Case {
        qint64 size;
        bool kept;
    };
    // The limit itself is still kept: 2'000'000 bytes stay and get a banner after them, while one
    // byte more makes the log start afresh.
    for (const Case c : {Case{2'000'000, true}, Case{2'000'001, false}}) {
        QDir().mkpath(folder());
        {
            // The inner block closes the file before the manager is built, so the buffered bytes
            // are on disk when its size is judged.
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray body(c.size - 1, 'x');
            body.append('\n');
            f.write(body);
        }
        ActivityLogManager log(path(), clock);
        const QByteArray content = readAll(path());
        if (c.kept) {
            EXPECT_EQ(content.left(c.size), QByteArray(c.size - 1, 'x') + '\n');
            EXPECT_TRUE(kBanner.match(QString::fromUtf8(content.mid(c.size))).hasMatch());
        } else {
            EXPECT_TRUE(kBanner.match(QString::fromUtf8(content)).hasMatch());
            // The banner alone is 42 bytes, so a bound of 100 shows that none of the old body was
            // left.
            EXPECT_LT(content.size(), 100);
        }
    }
}

TEST_F(ActivityLogTest, ClearLeavesOnlyMarkerThenAppends)
{
    ActivityLogManager log(path(), clock);
    log.log(QStringLiteral("antes"), LogEntry::LogLevel::info, QStringLiteral("APP"));
    QSignalSpy reset(&log, &ActivityLogManager::entriesReset);
    log.clear();
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(reset.count(), 1);
    // Unlike the banner, the marker has no leading line break, so after one more event the split
    // below gives three parts: marker, event and the empty end.
    EXPECT_EQ(readAll(path()), QByteArray("===== REGISTROS BORRADOS AL DESVINCULAR =====\n"));

    log.log(QStringLiteral("después"), LogEntry::LogLevel::warning, QStringLiteral("APP"));
    const QList<QByteArray> lines = readAll(path()).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] [APP] WARN después").toUtf8()));
    EXPECT_EQ(log.exportText(), log.entries().first().formattedLine());
}

TEST_F(ActivityLogTest, UnopenableFileStillKeepsEntries)
{
    // A folder where the file should be: it can never be opened for writing.
    QDir().mkpath(path());
    ActivityLogManager log(path(), clock);
    EXPECT_FALSE(log.hasLogFile());
    // Said once, in the log itself.
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().constFirst().level, LogEntry::LogLevel::warning);
    EXPECT_EQ(log.entries().constFirst().message,
              path() + QStringLiteral(" no es un archivo normal: no se abre; los registros de esta sesión no se guardan en disco"));
    log.log(QStringLiteral("sin fichero"), LogEntry::LogLevel::info, QStringLiteral("APP"));
    // The warning about the file and the new event: memory goes on recording without a disk file,
    // and clear() then removes both.
    EXPECT_EQ(log.entries().size(), 2);
    log.clear();
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(log.exportText(), QString());
}

TEST(LogLevelTest, RawValuesMatchExactly)
{
    const std::pair<const char *, std::optional<LogEntry::LogLevel>> cases[] = {
        {"INFO", LogEntry::LogLevel::info},   {">>>", LogEntry::LogLevel::sent},
        {"<<<", LogEntry::LogLevel::received}, {"WARN", LogEntry::LogLevel::warning},
        {"ERROR", LogEntry::LogLevel::error},  {"warn", std::nullopt},
        {"AVISO", std::nullopt},               {"", std::nullopt},
    };
    // Each known word is checked in both directions. Matching is by exact case, so "warn" gives no
    // level although "WARN" does.
    for (const auto &[raw, expected] : cases) {
        EXPECT_EQ(LogEntry::levelFromRawValue(QLatin1String(raw)), expected) << raw;
        if (expected) {
            EXPECT_EQ(LogEntry::rawValue(*expected), QLatin1String(raw));
        }
    }
}

TEST(ActivityLogSharedTest, DefaultPathIsUnderPrivateDataHome)
{
    const QString path = ActivityLogManager::defaultLogFilePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/CorvaltoOperadora/registros.log")));
    // The expected prefix is read from the environment, so the test follows the data home this
    // process was given.
    EXPECT_TRUE(path.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
}

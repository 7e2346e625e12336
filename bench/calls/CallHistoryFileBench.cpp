// Loading the local history from its file: the 500 records the store keeps,
// and a file of 61.6 MiB (270,500 records, written by something other
// than this store) that it cuts to its newest 500 and writes back. Each
// round reads the original file again.
#include "BenchSmoke.h"
#include "calls/CallHistoryStore.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <optional>

namespace {

// `count` records as the store writes them, a few at a time to the file.
bool writeHistory(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    // The file is one JSON array, gathered in `block` and written out in pieces. A count of 0
    // gives "[]".
    QByteArray block = "[";
    for (int i = 0; i < count; ++i) {
        CallRecord r;
        r.id = -1 - i;
        r.direction = i % 3 ? CallDirection::inbound : CallDirection::outbound;
        r.status = i % 7 ? CallStatus::answered : CallStatus::missed;
        r.callerNumber = r.direction == CallDirection::inbound ? QStringLiteral("+34 6%1").arg(10000000 + i % 9000000)
                                                               : QStringLiteral("0003*201");
        r.calleeNumber = r.direction == CallDirection::inbound ? QStringLiteral("0003*201")
                                                               : QStringLiteral("+34 9%1").arg(10000000 + i % 9000000);
        if (i % 2)
            r.callerName = QStringLiteral("Cliente de prueba número %1").arg(i);
        // Oldest first, two minutes apart, so the newest 500 stand at the end of the file: records
        // 270,000 to 270,499 in the large one.
        r.startTime = start.addSecs(120LL * i);
        r.endTime = r.startTime.addSecs(30 + i % 400);
        r.duration = 30 + i % 400;
        // The test is on i, not on an empty block: after a flush the block is empty, but the next
        // record still needs its comma.
        if (i > 0)
            block += ',';
        block += QJsonDocument(r.toJson(DateRule::iso8601)).toJson(QJsonDocument::Compact);
        // The shift binds before the comparison: the block is flushed once it is larger than
        // 1,048,576 bytes, which keeps memory small for the large file.
        if (block.size() > 1 << 20) {
            file.write(block);
            block.clear();
        }
    }
    block += ']';
    return file.write(block) == block.size();
}

void BM_HistoryLoadFromFile(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Corvalto"));
    // Kept outside the store's folder, so what the store writes back to call_history.json leaves
    // the original as it was.
    const QString original = dir.filePath(QStringLiteral("original.json"));
    const QString path = folder + QStringLiteral("/call_history.json");
    if (!QDir().mkpath(folder) || !writeHistory(original, count)) {
        // This message does not start with "not set up:", so the reporter in BenchMain.cpp makes
        // the program fail.
        state.SkipWithError("no se pudo escribir el archivo de prueba");
        return;
    }
    // `env` keeps plain pointers to the clock and the log, so both are declared before any store
    // and outlive it.
    ManualClock clock;
    ActivityLogManager log(dir.filePath(QStringLiteral("registros.log")), clock);
    CallHistoryStore::Environment env;
    env.provisioned = [] { return true; };
    env.demoActive = [] { return false; };
    env.sipUsername = [] { return std::optional<QString>(QStringLiteral("0003*201")); };
    env.clock = &clock;
    env.log = &log;
    env.folder = folder;
    env.settingsPath = dir.filePath(QStringLiteral("ajustes.conf"));
    qsizetype kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // QFile::copy() does not overwrite, so the file left by the round before has to go first.
        QFile::remove(path);
        QFile::copy(original, path);
        // The store is made in place while the clock is stopped; only the localRecords() call is
        // timed.
        std::optional<CallHistoryStore> store(std::in_place, env);
        state.ResumeTiming();
        kept = store->localRecords().size();
        benchmark::DoNotOptimize(kept);
        state.PauseTiming();
        // The old store ends here, untimed and before the next round replaces its file. The log is
        // emptied so that entries do not add up over the rounds.
        store.reset();
        log.clearEntries();
        state.ResumeTiming();
    }
    // Measured on the original, because the store may have cut the file at `path`.
    state.counters["MiB"] = double(QFileInfo(original).size()) / (1024.0 * 1024.0);
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_HistoryLoadFromFile)->Arg(500)->Arg(bench::sized(270'500, 5'000))->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))
    ->ReportAggregatesOnly(true);

} // namespace

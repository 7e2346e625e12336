#include "BenchSmoke.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// log() with its console line and file write, 500 entries already held.
static void BM_ActivityLogLog(benchmark::State &state)
{
    QTemporaryDir dir;
    ActivityLogManager log(dir.path() + QStringLiteral("/CorvaltoOperadora/registros.log"), Clock::system());
    // The console line is part of the cost, but not the terminal's.
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    for (int i = 0; i < ActivityLogManager::maxEntries; ++i)
        log.log(QStringLiteral("Llamada entrante de 600123456"), LogEntry::LogLevel::info, QStringLiteral("CALL"));
    for (auto _ : state)
        log.log(QStringLiteral("Llamada entrante de 600123456"), LogEntry::LogLevel::received, QStringLiteral("CALL"));
    state.SetItemsProcessed(state.iterations());
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(devNull);
}
BENCHMARK(BM_ActivityLogLog)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

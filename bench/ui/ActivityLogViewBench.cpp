#include "model/ActivityLogManager.h"
#include "model/ActivityLogModel.h"
#include "model/views/ActivityLogView.h"
#include "platform/Clock.h"
#include "ui/ShellNavigation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// log() prints every event; the terminal's cost is not ours to measure.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        m_null = ::open("/dev/null", O_WRONLY);
        ::dup2(m_null, STDOUT_FILENO);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        ::close(m_null);
    }

private:
    int m_saved = -1;
    int m_null = -1;
};

const QString kMessages[] = {
    QStringLiteral("REGISTER sip:pbx.corvalto.example;transport=tls"),
    QStringLiteral("Llamada entrante de 600 123 456"),
    QStringLiteral("Transferencia a la extensión 204 rechazada"),
    QStringLiteral("Conversación 8812 asignada"),
};
const QString kSources[] = {QStringLiteral("SIP"), QStringLiteral("CALL"), QStringLiteral("OP"), QStringLiteral("CHAT")};

void logMany(ActivityLogManager &log, int count, bool pumpEvents)
{
    for (int i = 0; i < count; ++i) {
        log.log(kMessages[i % 4], static_cast<LogEntry::LogLevel>(i % 5), kSources[i % 4]);
        // The event loop runs between bursts of events, as in the app.
        if (pumpEvents && i % 100 == 99)
            QCoreApplication::processEvents();
    }
}

enum class Attached { nothing, model, view };

// 10,000 log() calls (console line and file write included), with nothing,
// the list model, or the whole screen shown on the log.
void BM_LogTenThousand(benchmark::State &state)
{
    const auto attached = static_cast<Attached>(state.range(0));
    QTemporaryDir dir;
    QuietStdout quiet;
    ActivityLogManager log(dir.path() + QStringLiteral("/CorvaltoOperadora/registros.log"), Clock::system());
    ShellNavigation navigation;
    std::unique_ptr<ActivityLogModel> model;
    std::unique_ptr<ActivityLogView> view;
    if (attached == Attached::model)
        model = std::make_unique<ActivityLogModel>(log);
    if (attached == Attached::view) {
        view = std::make_unique<ActivityLogView>(log, navigation);
        view->resize(1000, 700);
        view->show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        logMany(log, 10000, attached == Attached::view);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["us_per_entry"] = benchmark::Counter(
        static_cast<double>(state.iterations() * 10000), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogTenThousand)
    ->ArgName("attached")
    ->Arg(int(Attached::nothing))
    ->Arg(int(Attached::model))
    ->Arg(int(Attached::view))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One filter change over a full log of 500 entries.
void BM_Filter500(benchmark::State &state)
{
    QTemporaryDir dir;
    QuietStdout quiet;
    ActivityLogManager log(dir.path() + QStringLiteral("/CorvaltoOperadora/registros.log"), Clock::system());
    logMany(log, ActivityLogManager::maxEntries, false);
    ActivityLogModel model(log);
    const QString searches[] = {QStringLiteral("llamada"), QStringLiteral("  SIP  "), QStringLiteral("extensión 204"),
                                QString()};
    int i = 0;
    for (auto _ : state) {
        model.setSearch(searches[i % 4]);
        model.setFilterLevel(i % 3 == 0 ? std::optional(LogEntry::LogLevel::warning) : std::nullopt);
        benchmark::DoNotOptimize(model.rowCount());
        ++i;
    }
    // Each iteration is up to two refilters.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Filter500)->Unit(benchmark::kMicrosecond);

} // namespace

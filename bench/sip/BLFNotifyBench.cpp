// Busy-lamp NOTIFY handling with 500 watched numbers: parse the dialog-info
// body, merge the dialogs and publish the lamp. Target: under 50 µs each.
// A hostile body of many unclosed dialog tags reads in time that grows with
// its size, not its square. Target: a 1 MiB body under 50 ms.
#include "BenchEngine.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString body(const QString &number, const QString &state, const QString &dialogState)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" "
                          "version=\"7\" state=\"%1\" entity=\"sip:%2@pbx.example\">\n"
                          "  <dialog id=\"d-%2\" call-id=\"abc-%2\" local-tag=\"1\" remote-tag=\"2\" "
                          "direction=\"recipient\">\n    <state>%3</state>\n"
                          "    <local><identity>sip:%2@pbx.example</identity></local>\n"
                          "    <remote><identity>sip:600100200@pbx.example</identity></remote>\n"
                          "  </dialog>\n</dialog-info>\n")
        .arg(state, number, dialogState);
}

// The console line of every lamp change would swamp the report.
struct QuietStdout {
    QuietStdout() : saved(::dup(1))
    {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
    int saved;
};

void BM_BLFNotify500(benchmark::State &state)
{
    const bool changing = state.range(0) != 0;
    BenchEngine engine;
    SIPManager &sip = *engine.sip;

    QStringList numbers;
    for (int i = 0; i < 500; ++i)
        numbers << QString::number(2000 + i);
    sip.setBLFNumbers(numbers);
    QList<QString> busy;
    QList<QString> free;
    for (const QString &n : std::as_const(numbers)) {
        busy << body(n, QStringLiteral("full"), QStringLiteral("confirmed"));
        free << body(n, QStringLiteral("partial"), QStringLiteral("terminated"));
    }
    QuietStdout quiet;
    qsizetype i = 0;
    bool on = true;
    for (auto _ : state) {
        const qsizetype k = i % numbers.size();
        sip.applyBLFNotify(numbers[k], on || !changing ? busy[k] : free[k]);
        if (++i % numbers.size() == 0)
            on = !on;
    }
    state.SetItemsProcessed(state.iterations());
}

// One dialog, then unclosed "<dialog" tags up to the size in KiB: bare ones,
// or ones with attributes whose '>' is that of a single last closer.
void BM_DialogInfoUnclosed(benchmark::State &state)
{
    const bool attributes = state.range(1) != 0;
    QString body = QStringLiteral("<dialog-info state=\"partial\"><dialog id=\"a\"><state>early</state></dialog>");
    while (body.size() < state.range(0) * 1024)
        body += attributes ? QStringLiteral("<dialog x") : QStringLiteral("<dialog>");
    if (attributes)
        body += QStringLiteral("</dialog>");
    for (auto _ : state)
        benchmark::DoNotOptimize(SIPManager::parseDialogInfo(body));
    state.SetBytesProcessed(state.iterations() * body.size() * qsizetype(sizeof(QChar)));
}

} // namespace

BENCHMARK(BM_DialogInfoUnclosed)
    ->ArgsProduct({{64, 1024}, {0, 1}})
    ->ArgNames({"KiB", "attributes"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BLFNotify500)->Arg(0)->Arg(1)->ArgNames({"changing"})->Unit(benchmark::kMicrosecond);

// CPU of a registered, idle engine (its quiet-time iterate and nothing else).
// Needs a registrar: bench/scripts/sip-idle-cpu.sh starts one and sets
// CORVALTO_IDLE_REGISTRAR_PORT; without it the benchmark is skipped.
#include "BenchEngine.h"

#include "sip/IteratePacer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_SIPIdleCpu(benchmark::State &state)
{
    const int port = qEnvironmentVariableIntValue("CORVALTO_IDLE_REGISTRAR_PORT");
    const int seconds = qEnvironmentVariableIsSet("CORVALTO_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("CORVALTO_IDLE_SECONDS")
                            : 60;
    if (port <= 0) {
        state.SkipWithError("not set up: CORVALTO_IDLE_REGISTRAR_PORT (run bench/scripts/sip-idle-cpu.sh)");
        for (auto _ : state) {
        }
        return;
    }
    BenchEngine engine([](SIPManager::Options &options) {
        options.useFiles = true;
        options.defaultStunServer = QStringLiteral("127.0.0.1:9");
    });
    SIPManager &sip = *engine.sip;
    sip.configure(SIPAccountConfig{QStringLiteral("idle"), QStringLiteral("x"), QStringLiteral("127.0.0.1"), port,
                                   SIPTransport::udp, std::nullopt});
    sip.registerAccount();
    const QDeadlineTimer deadline(10'000);
    while (!sip.registrationState().is(SIPRegistrationState::Kind::registered) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!sip.registrationState().is(SIPRegistrationState::Kind::registered)) {
        state.SkipWithError("registration failed");
        for (auto _ : state) {
        }
        return;
    }
    // Idle starts once the engine has slowed down after registering.
    const QDeadlineTimer settle(10'000);
    while (!(sip.iteratePacer() && sip.iteratePacer()->isIdle()) && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    double percent = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        percent = 100.0 * (cpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
    }
    state.counters["cpu_percent_of_one_core"] = percent;
}

} // namespace

BENCHMARK(BM_SIPIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

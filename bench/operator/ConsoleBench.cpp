// The console's work on every poll and key press of a large tenant: the
// incoming tray (rebuilt by the sidebar on each change), the panel build,
// and the own call read by the keyboard rules.
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "operator/TrayItem.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <benchmark/benchmark.h>

#include <QDir>

// Builds one large made-up tenant and times three reads of it: gathering the tray, building the
// panel and looking up the operator's own call. Each benchmark constructs its own world before its
// timed loop, so the setup is not measured. The world pushes a single snapshot straight into
// applySnapshot and then stores a layout; after that the loops only read, and the manual clock
// stays where it started.
class OperatorServiceTestAccess {
public:
    static void apply(OperatorService &s, const OperatorPanelSnapshot &snap) { s.applySnapshot(snap); }
};

namespace {

// 2,000 extensions in 25 departments, 300 of them on calls from outside
// (a third ringing), 40 favourites, the operator on line 1000 with a call.
struct ConsoleWorld {
    // The order matters: C++ destroys members in reverse, so the clock, store and keychain outlive
    // the service, layouts and console that are given references or pointers to them.
    ManualClock clock;
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/bench-console.conf")};
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<OperatorLayoutStore> layouts;
    std::unique_ptr<OperatorConsole> console;

    ConsoleWorld()
    {
        (void)keychain.set(QStringLiteral("1000"), KeychainManager::Key::sipUsername);
        // The softphone is left unset, so the calls come from the snapshot alone.
        OperatorService::Collaborators s;
        s.clock = &clock;
        s.keychain = &keychain;
        service = std::make_unique<OperatorService>(s);
        layouts = std::make_unique<OperatorLayoutStore>(keychain);
        OperatorConsole::Collaborators c;
        c.service = service.get();
        c.layoutStore = layouts.get();
        c.clock = &clock;
        console = std::make_unique<OperatorConsole>(c);
        OperatorPanelSnapshot snap;
        QueueStatus support;
        support.number = QStringLiteral("8001");
        support.name = QStringLiteral("Soporte");
        snap.queues = {support};
        for (int i = 0; i < 2000; ++i) {
            OperatorExtensionDTO e;
            e.number = QString::number(1000 + i);
            e.name = QStringLiteral("Persona %1").arg(i);
            e.department = QStringLiteral("Dpto %1").arg(i % 25);
            e.presence = PresenceState::available;
            if (i < 300) {
                LiveCall call;
                call.id = QStringLiteral("c-%1").arg(i);
                call.peerNumber = QStringLiteral("+34 600 %1").arg(100000 + i);
                call.direction = CallDirection::inbound;
                call.state = i % 3 == 0 ? LiveCallState::ringing : LiveCallState::talking;
                call.startedAt = clock.now().addSecs(-i);
                // The odd calls, 150 of them, arrive through the one queue in the snapshot.
                if (i % 2)
                    call.viaQueue = QStringLiteral("8001");
                e.calls.append(call);
                e.presence = call.state == LiveCallState::ringing ? PresenceState::ringing : PresenceState::talking;
            }
            snap.extensions.append(e);
        }
        OperatorServiceTestAccess::apply(*service, snap);
        OperatorLayout l = layouts->layout();
        for (int i = 0; i < 40; ++i) {
            // Steps of 7 give 1000, 1007 and so on up to 1273, so each favourite is among the
            // first 300 lines and has a call. The set and the order list get the same numbers.
            l.favorites.insert(QString::number(1000 + i * 7));
            l.favoriteOrder.append(QString::number(1000 + i * 7));
        }
        l.experience = ConsoleExperience::switchboard;
        // The edits above touch only a local copy; this hands them to the store, where
        // BM_PanelBuild picks them up.
        layouts->setLayout(l);
    }
};

void BM_TrayList(benchmark::State &state)
{
    ConsoleWorld world;
    for (auto _ : state) {
        const QList<TrayItem> tray = TrayItem::gather(*world.service);
        benchmark::DoNotOptimize(tray.size());
    }
    // Counted after the loop, so it adds nothing to the measured time.
    state.counters["items"] = double(TrayItem::list(*world.service).size());
}
BENCHMARK(BM_TrayList)->Unit(benchmark::kMillisecond);

void BM_PanelBuild(benchmark::State &state)
{
    ConsoleWorld world;
    // Assembled once, so the loop times the build alone. "Persona 1" begins 1,111 of the names: 1,
    // 10 to 19, 100 to 199 and 1000 to 1999.
    PanelBuilderInput input{world.service->extensions(), world.layouts->layout(), PresenceFilter::all, std::nullopt,
                            QStringLiteral("Persona 1")};
    for (auto _ : state) {
        const PanelData panel = PanelBuilder::build(input);
        benchmark::DoNotOptimize(panel.visibleCount);
    }
}
BENCHMARK(BM_PanelBuild)->Unit(benchmark::kMillisecond);

// What each key press on the panel may read: the own call from the panel.
void BM_OwnCallFromThePanel(benchmark::State &state)
{
    ConsoleWorld world;
    for (auto _ : state) {
        const auto own = world.console->ownCalls().ownCall();
        benchmark::DoNotOptimize(own.has_value());
    }
}
BENCHMARK(BM_OwnCallFromThePanel)->Unit(benchmark::kMicrosecond);

} // namespace

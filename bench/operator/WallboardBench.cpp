// The TV wallboard of a 200-extension tenant at 1920 × 1080: what one second
// of its clock costs (the headline row recomputed and repainted, the tiles
// left alone), and a whole repaint with every tile on screen. Target: a
// tick under 8 ms.
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "operator/views/wallboard/WallboardContent.h"
#include "operator/views/wallboard/WallboardView.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Fonts.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>

class OperatorServiceTestAccess {
public:
    static void apply(OperatorService &s, const OperatorPanelSnapshot &snap) { s.applySnapshot(snap); }
};

namespace {

// 200 people in 8 departments: a tenth ringing, a third on calls, some in
// do-not-disturb or offline; 3 parked calls.
struct WallWorld {
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 250), Qt::UTC)};
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/bench-wallboard.conf")};
    ActivityLogManager log{ActivityLogManager::defaultLogFilePath(), clock};
    Notices notices{clock};
    ShellNavigation navigation;
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<OperatorLayoutStore> layouts;
    std::unique_ptr<OperatorConsole> console;
    std::unique_ptr<WallboardView> board;

    explicit WallWorld(QSize size)
    {
        ui::loadBundledFonts();
        (void)keychain.set(QStringLiteral("1000"), KeychainManager::Key::sipUsername);
        OperatorService::Collaborators s;
        s.clock = &clock;
        s.keychain = &keychain;
        s.log = &log;
        s.notices = &notices;
        service = std::make_unique<OperatorService>(s);
        layouts = std::make_unique<OperatorLayoutStore>(keychain);
        OperatorConsole::Collaborators c;
        c.service = service.get();
        c.layoutStore = layouts.get();
        c.clock = &clock;
        c.notices = &notices;
        c.log = &log;
        c.navigation = &navigation;
        c.isProvisioned = [] { return true; };
        c.operatorEnabled = [] { return true; };
        console = std::make_unique<OperatorConsole>(c);
        OperatorLayout l = layouts->layout();
        l.experience = ConsoleExperience::switchboard;
        layouts->setLayout(l);

        OperatorPanelSnapshot snap;
        for (int i = 0; i < 200; ++i) {
            OperatorExtensionDTO e;
            e.number = QString::number(1001 + i);
            e.name = QStringLiteral("Persona %1").arg(i);
            e.department = QStringLiteral("Dpto %1").arg(i % 8);
            e.presence = i % 11 == 5 ? PresenceState::offline : PresenceState::available;
            e.dnd = i % 13 == 7;
            if (i % 3 == 0) {
                LiveCall call;
                call.id = QStringLiteral("c-%1").arg(i);
                call.peerNumber = QStringLiteral("+34 600 %1").arg(100000 + i);
                call.direction = CallDirection::inbound;
                call.state = i % 30 == 0 ? LiveCallState::ringing : LiveCallState::talking;
                call.startedAt = clock.now().addSecs(-40 - i);
                e.calls.append(call);
                e.presence = call.state == LiveCallState::ringing ? PresenceState::ringing : PresenceState::talking;
            }
            snap.extensions.append(e);
        }
        snap.parked.resize(3);
        for (int i = 0; i < 3; ++i)
            snap.parked[i].id = QStringLiteral("p%1").arg(i);
        OperatorServiceTestAccess::apply(*service, snap);

        console->navigation().setTvMode(true);
        board = std::make_unique<WallboardView>(
            WallboardView::Services{service.get(), layouts.get(), console.get(), &clock},
            WallboardView::Appearance::tv);
        const PanelData &panel = console->panelStore().panel();
        board->setPanel(panel.sections, panel.departments);
        board->resize(size);
        board->show();
        QCoreApplication::processEvents();
    }
};

void BM_WallboardTick(benchmark::State &state)
{
    WallWorld world({1920, 1080});
    for (auto _ : state) {
        // The second passes: the ringing figure counts on and the row repaints.
        world.clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
    state.counters["tiles"] = double(world.board->tiles().size());
}
BENCHMARK(BM_WallboardTick)->Unit(benchmark::kMillisecond);

// Every tile on screen, the whole board painted.
void BM_WallboardFullRepaint(benchmark::State &state)
{
    WallWorld world({1920, 1080});
    world.board->resize(1920, world.board->content()->minimumHeight());
    QCoreApplication::processEvents();
    QImage image(world.board->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        world.board->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["tiles"] = double(world.board->tiles().size());
}
BENCHMARK(BM_WallboardFullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

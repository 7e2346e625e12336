// The panel screen after a poll: 2,000 extensions in 25 departments, a
// poll that changes 20 of them (alternating with the poll before it), and
// the card grid's relayout on a 1400 × 900 window, including the repaint of
// the cards that changed. Grid and columns views.
#include "BenchSmoke.h"
#include "operator/PanelData.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>

namespace {

QList<OperatorExtensionDTO> roster(bool changed)
{
    QList<OperatorExtensionDTO> out;
    for (int i = 0; i < 2000; ++i) {
        OperatorExtensionDTO e;
        e.number = QString::number(2000 + i);
        e.name = QStringLiteral("Persona ") + QString::number(i);
        e.department = QStringLiteral("Departamento ") + QString::number(i % 25);
        // 20 extensions spread over the roster (some on screen, most not) change.
        const bool moves = changed && i % 100 == 0;
        e.presence = moves ? PresenceState::talking : PresenceState::available;
        out.append(e);
    }
    return out;
}

PanelData built(bool changed, const OperatorLayout &layout)
{
    PanelBuilder::Input in;
    in.extensions = roster(changed);
    in.layout = layout;
    return PanelBuilder::build(in);
}

void relayout(benchmark::State &state, PanelViewMode mode)
{
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    OperatorLayout layout;
    layout.groupMode = GroupMode::department;
    layout.sortMode = SortMode::number; // keep places stable: a poll changes inputs, not order
    layout.viewMode = mode;
    layout.experience = ConsoleExperience::switchboard;
    const PanelData before = built(false, layout);
    const PanelData after = built(true, layout);

    // The cards read their clocks from the shared ticker and pulse, as on screen.
    ManualClock clock;
    LiveTicker ticker(clock);
    PulseDriver pulse(clock);
    ExtensionCardView::Services cards;
    cards.ticker = &ticker;
    cards.pulse = &pulse;
    PanelCardGrid grid(cards, {});
    grid.resize(1400, 900);
    grid.show();
    const auto content = [&](const PanelData &panel) {
        PanelCardGrid::Content c;
        c.mode = mode == PanelViewMode::columns ? PanelCardGrid::Mode::columns : PanelCardGrid::Mode::grid;
        c.sections = panel.sections;
        c.layout = layout;
        c.density = PanelDensity::compact;
        return c;
    };
    grid.setContent(content(before));
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        grid.setContent(content(flip ? after : before));
        QApplication::processEvents();
    }
    state.counters["cards"] = grid.cardWidgetCount();
}

void BM_PanelRelayoutGrid(benchmark::State &state)
{
    relayout(state, PanelViewMode::grid);
}

void BM_PanelRelayoutColumns(benchmark::State &state)
{
    relayout(state, PanelViewMode::columns);
}

} // namespace

BENCHMARK(BM_PanelRelayoutGrid)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);
BENCHMARK(BM_PanelRelayoutColumns)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

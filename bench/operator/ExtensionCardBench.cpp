// The extension cards on screen: one frame of 500 visible cards of every
// state (compact tiles, 25 by 20 on a 4K screen: the only way 500 cards fit
// on one), and one second of the shared clock ticker over 2,000 extensions
// on calls of which 500 are shown (the rest hidden, as off-screen cards are).
#include "BenchSmoke.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "platform/Clock.h"
#include "ui/Fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

LiveCall liveCall(int i, LiveCallState state, const QDateTime &start)
{
    LiveCall c;
    c.id = QStringLiteral("c-%1").arg(i);
    c.peerNumber = QStringLiteral("6%1").arg(10000000 + i);
    if (i % 3)
        c.peerName = QStringLiteral("Cliente %1").arg(i);
    c.state = state;
    c.startedAt = start;
    c.direction = i % 2 ? CallDirection::inbound : CallDirection::outbound;
    return c;
}

// Extension i in one of ten looks: free, ringing, talking, held, dnd, offline,
// service, favourite with a key, with a note, selected.
ExtensionCardInputs sample(int i, const QDateTime &now, bool allOnCalls)
{
    ExtensionCardInputs in;
    in.ext.number = QString::number(1000 + i);
    in.ext.name = QStringLiteral("Persona %1").arg(i);
    in.ext.department = QStringLiteral("Dpto %1").arg(i % 25);
    in.style = ExtensionCardInputs::Style::tile;
    in.density = PanelDensity::compact;
    const int look = allOnCalls ? 2 : i % 10;
    switch (look) {
    case 0: in.ext.presence = PresenceState::available; break;
    case 1:
        in.ext.presence = PresenceState::ringing;
        in.ext.calls = {liveCall(i, LiveCallState::ringing, now.addSecs(-(i % 40)))};
        break;
    case 2:
        in.ext.presence = PresenceState::talking;
        in.ext.calls = {liveCall(i, LiveCallState::talking, now.addSecs(-(i % 4000)))};
        break;
    case 3:
        in.ext.presence = PresenceState::held;
        in.ext.calls = {liveCall(i, LiveCallState::held, now.addSecs(-90))};
        break;
    case 4: in.ext.dnd = true; break;
    case 5: in.ext.presence = PresenceState::offline; break;
    case 6: in.isService = true; break;
    case 7: in.isFavorite = true; in.favoriteKey = 1 + i % 9; break;
    case 8: in.note = QStringLiteral("Vuelve a las 17:00"); break;
    case 9: in.isSelected = true; break;
    }
    return in;
}

struct CardWall {
    ManualClock clock;
    LiveTicker ticker{clock};
    PulseDriver pulse{clock};
    QWidget shown;
    QWidget hidden;
    QList<ExtensionCardView *> cards;

    CardWall(int visible, int total, bool allOnCalls)
    {
        ui::loadBundledFonts();
        const int columns = 25;
        const int w = 146;
        const int h = 52;
        ExtensionCardView::Services s;
        s.ticker = &ticker;
        s.pulse = &pulse;
        for (int i = 0; i < total; ++i) {
            auto *card = new ExtensionCardView(s, i < visible ? &shown : &hidden);
            card->setInputs(sample(i, clock.now(), allOnCalls));
            card->setGeometry((i % columns) * (w + 8), (i / columns) * (h + 8), w, h);
            cards.append(card);
        }
        shown.resize(columns * (w + 8), (visible / columns + 1) * (h + 8));
        shown.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

static void BM_PaintScreenOf500Cards(benchmark::State &state)
{
    CardWall wall(500, 500, false);
    // The ringing cards halfway through their fade, their pulse drawn.
    wall.clock.advance(std::chrono::milliseconds(250));
    QImage frame(wall.shown.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        wall.shown.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_PaintScreenOf500Cards)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

static void BM_ClockTick2000Extensions500Visible(benchmark::State &state)
{
    CardWall wall(500, 2000, true);
    if (wall.ticker.subscriberCount() != 500)
        state.SkipWithError("expected the 500 shown cards on the ticker");
    for (auto _ : state)
        wall.clock.advance(std::chrono::seconds(1));
}
BENCHMARK(BM_ClockTick2000Extensions500Visible)->Unit(benchmark::kMicrosecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// The tick and the repaint it causes (each shown card redraws its clock only).
static void BM_ClockTickAndRepaint(benchmark::State &state)
{
    CardWall wall(500, 2000, true);
    for (auto _ : state) {
        wall.clock.advance(std::chrono::seconds(1));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ClockTickAndRepaint)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

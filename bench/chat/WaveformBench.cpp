// The waveform of a 60 s voice note drawn as the bubble draws it on every
// progress tick (20 a second while it plays): the 34 bar heights recomputed
// from the key, bars and knob painted at device pixel ratio 2, half played.
// Target: median under 2 ms.
#include "BenchSmoke.h"
#include "chat/views/WAWaveform.h"
#include "chat/voice/WAMediaTypes.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

void BM_WaveformOfSixtySecondNote(benchmark::State &state)
{
    QImage canvas(380, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    const QString key = QStringLiteral("att-981273-nota-de-voz-1734451200.ogg");
    const QColor played(0x34, 0xB7, 0xF1);
    QColor unplayed(0x86, 0x96, 0xA0);
    unplayed.setAlphaF(0.45f);
    const double duration = 60.0;
    double elapsed = 0;
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        WAWaveform::paint(painter, QRectF(0, 0, 190, 24), key, elapsed / duration, played, unplayed);
        painter.end();
        benchmark::DoNotOptimize(formatVoiceNoteDuration(elapsed));
        benchmark::ClobberMemory();
        elapsed = elapsed >= duration ? 0 : elapsed + 0.05;
    }
}
BENCHMARK(BM_WaveformOfSixtySecondNote)->Unit(benchmark::kMicrosecond)->Repetitions(bench::repetitions(10))->ReportAggregatesOnly(true);

} // namespace

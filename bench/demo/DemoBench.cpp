// Targets: a panel request under 1 ms, a message list of 200 rows under 3 ms,
// encoding a 60 s voice note under 150 ms.
#include "api/APIEndpoint.h"
#include "chat/WAOggOpus.h"
#include "demo/DemoMedia.h"
#include "demo/OperatorDemoData.h"
#include "demo/WADemoData.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

static void BM_OperatorPanelRequest(benchmark::State &state)
{
    OperatorDemoData::Simulation pbx(Clock::system());
    const APIEndpoint panel = APIEndpoint::operatorPanel();
    for (auto _ : state)
        benchmark::DoNotOptimize(pbx.handle(panel, std::nullopt));
}
BENCHMARK(BM_OperatorPanelRequest)->Unit(benchmark::kMicrosecond);

static void BM_MessageListOf200Rows(benchmark::State &state)
{
    QTemporaryDir media;
    WADemoData demo(Clock::system(), media.path());
    {
        // The rows are replaced under the lock, and the inner block releases it before the first
        // request is made.
        std::lock_guard guard(demo.lock());
        const QDateTime now = QDateTime::currentDateTime();
        auto &list = demo.messages[1];
        // Removes whatever the demo put in conversation 1, so the reply covers exactly the 200
        // rows added here.
        list.clear();
        for (int i = 0; i < 200; ++i) {
            WADemoData::Msg m;
            m.id = 10'000 + i;
            m.conv = 1;
            m.direction = i % 2 ? QStringLiteral("inbound") : QStringLiteral("outbound");
            m.sender = i % 2 ? QStringLiteral("customer") : QStringLiteral("operator");
            m.text = QStringLiteral("Mensaje de prueba número %1 con algo de texto para que pese como uno real").arg(i);
            // One second apart and in order, from 600 to 401 seconds ago.
            m.at = now.addSecs(-600 + i);
            m.name = QStringLiteral("Marta Iglesias");
            m.progressive = i % 2 == 0;
            list.append(m);
        }
    }
    const APIEndpoint endpoint = APIEndpoint::conversationMessages(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(demo.handleDemoRequest(endpoint, std::nullopt));
}
BENCHMARK(BM_MessageListOf200Rows)->Unit(benchmark::kMicrosecond);

static void BM_EncodeSixtySecondVoiceNote(benchmark::State &state)
{
    const std::vector<float> note = DemoMedia::voiceNoteSamples();
    PcmBuffer pcm;
    pcm.channelData.emplace_back();
    auto &samples = pcm.channelData.front();
    // Repeats the demo note until there are at least 60 s at 48,000 samples a second, 2,880,000 in
    // all; the resize then cuts off the excess. The note must hold at least one sample, or the
    // loop would never end.
    while (samples.size() < 48'000u * 60)
        samples.insert(samples.end(), note.begin(), note.end());
    samples.resize(48'000u * 60);
    // The samples are ready before the loop, so only the encoding is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(WAOggOpus::encode(pcm, 24000));
}
BENCHMARK(BM_EncodeSixtySecondVoiceNote)->Unit(benchmark::kMillisecond);

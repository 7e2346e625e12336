// The inbox's snapshot on disk at its largest expected size: 10,000
// conversations and 50,000 messages, written (JSON, key, AES-GCM, private
// file) and read back (file, key, check, JSON) through the cache's queue.
// Target: each under 50 ms. The key comes from the keychain's memory after
// the first read, as in the application once its start read is done.
#include "BenchSmoke.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "chat/data/SealedBox.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <QCoro/QCoroTask>

namespace {

const QString identity = QStringLiteral("pbx.example.com|acme|1001");

const QString phrases[] = {
    QStringLiteral("Hola, buenas tardes. Quería saber si el pedido 4521 ya ha salido del almacén."),
    QStringLiteral("Sí, salió ayer por la tarde; le llegará mañana antes de las 14:00."),
    QStringLiteral("Perfecto, ¡muchas gracias por la rapidez! 😊"),
    QStringLiteral("¿Podrían enviarme la factura de marzo a mi correo?"),
    QStringLiteral("Adjunto la factura. Cualquier cosa nos dice."),
};

const ConversationsCacheFile &largeSnapshot()
{
    static const ConversationsCacheFile file = [] {
        ConversationsCacheFile out;
        out.identity = identity;
        out.userId = 7;
        out.serverTime = QStringLiteral("2024-06-10T08:15:00.123456Z");
        const qint64 now = 1718000000000;
        out.conversations.reserve(10000);
        for (qint64 c = 1; c <= 10000; ++c) {
            Conversation conversation;
            conversation.id = 100000 + c;
            conversation.tenantId = 31;
            conversation.channel = c % 7 ? ConversationChannel::whatsapp : ConversationChannel::webchat;
            conversation.contactName = QStringLiteral("Cliente %1 Núñez").arg(c);
            conversation.contactPhone = QStringLiteral("+34 6%1").arg(10000000 + c * 37);
            conversation.status = c % 5 ? ConversationStatus::active : ConversationStatus::closed;
            if (c % 3) {
                conversation.operatorId = c % 40;
                conversation.operatorName = QStringLiteral("Agente %1").arg(c % 40);
            }
            conversation.lastMessage = phrases[(c + 4) % 5] + QStringLiteral(" (ref. %1)").arg((100000 + c) * 10 + 4);
            conversation.lastMessageAt = QDateTime::fromMSecsSinceEpoch(now - c * 60000, Qt::UTC);
            conversation.unreadCount = c % 4;
            conversation.createdAt = QDateTime::fromMSecsSinceEpoch(now - c * 3600000, Qt::UTC);
            conversation.detectedLanguage = QStringLiteral("es");
            out.conversations.append(conversation);

            QList<ConversationMessage> messages;
            messages.reserve(5);
            for (qint64 n = 0; n < 5; ++n) {
                ConversationMessage m;
                m.id = conversation.id * 10 + n;
                m.conversationId = conversation.id;
                const bool outbound = n % 2;
                m.direction = outbound ? MessageDirection::outbound : MessageDirection::inbound;
                m.senderType = outbound ? QStringLiteral("operator") : QStringLiteral("contact");
                m.senderName = outbound ? conversation.operatorName.value_or(QStringLiteral("Agente"))
                                        : *conversation.contactName;
                m.content = phrases[(c + n) % 5] + QStringLiteral(" (ref. %1)").arg(m.id);
                if (n == 4) {
                    m.messageType = ConversationMessageType::document;
                    m.mediaURL = QStringLiteral("/api/v2/conversations/%1/media/%2").arg(conversation.id).arg(m.id);
                    m.mediaContentType = QStringLiteral("application/pdf");
                }
                m.deliveryStatus = MessageDeliveryStatus::read;
                m.createdAt = QDateTime::fromMSecsSinceEpoch(now - c * 60000 - (5 - n) * 1000, Qt::UTC);
                messages.append(m);
            }
            out.messages.insert(QString::number(conversation.id), messages);
        }
        return out;
    }();
    return file;
}

struct Cache {
    MemorySecretStore store;
    KeychainManager keychain{store};
    ConversationsCacheQueue queue{keychain, {QStringLiteral("com.corvalto.Corvalto")}};
};

// Shared by the benchmarks, and gone with the application: its queue's last
// work then ends on a pool thread that the application still joins.
Cache &cache()
{
    static Cache *c = nullptr;
    if (!c) {
        c = new Cache;
        qAddPostRoutine([] {
            delete c;
            c = nullptr;
        });
    }
    return *c;
}

// The file's nonce: a new one after every write that reached the disk.
QByteArray nonceOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(SealedBox::nonceSize) : QByteArray();
}

void BM_ConversationsCacheWrite(benchmark::State &state)
{
    const ConversationsCacheFile &snapshot = largeSnapshot();
    Cache &c = cache();
    const QString path = c.queue.cacheFilePath();
    snapshot.store(c.queue, true);
    QByteArray nonce = nonceOf(path);
    for (auto _ : state) {
        snapshot.store(c.queue, true);
        state.PauseTiming();
        const QByteArray written = nonceOf(path);
        if (written.isEmpty() || written == nonce) {
            state.SkipWithError("the file was not written (is the disk full?)");
            break;
        }
        nonce = written;
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(QFile(path).size());
}
// The work runs on the queue's thread: wall-clock time is what counts; the
// CPU column is the whole process's, which a busy machine does not inflate.
BENCHMARK(BM_ConversationsCacheWrite)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(bench::repetitions(9))
    ->ReportAggregatesOnly(true);

void BM_ConversationsCacheRead(benchmark::State &state)
{
    Cache &c = cache();
    largeSnapshot().store(c.queue, true);
    std::optional<ConversationsCacheFile> kept;
    for (auto _ : state) {
        auto loaded = QCoro::waitFor(c.queue.loadCacheAsync(identity, 7));
        if (!loaded || loaded->conversations.size() != 10000) {
            state.SkipWithError("the snapshot did not come back");
            break;
        }
        // The inbox keeps what it loads: freeing it is no part of reading.
        state.PauseTiming();
        kept = std::move(loaded);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConversationsCacheRead)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(bench::repetitions(9))
    ->ReportAggregatesOnly(true);

// The parts on their own, to see where the time goes.
void BM_ConversationsCacheEncodeJson(benchmark::State &state)
{
    const ConversationsCacheFile &snapshot = largeSnapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(snapshot.toJson());
}
BENCHMARK(BM_ConversationsCacheEncodeJson)->Unit(benchmark::kMillisecond);

void BM_ConversationsCacheDecodeJson(benchmark::State &state)
{
    const QByteArray json = largeSnapshot().toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConversationsCacheFile::fromJson(json));
    state.counters["bytes"] = double(json.size());
}
BENCHMARK(BM_ConversationsCacheDecodeJson)->Unit(benchmark::kMillisecond);

void BM_ConversationsCacheSealAndOpen(benchmark::State &state)
{
    const QByteArray json = largeSnapshot().toJson();
    const QByteArray key = *SealedBox::newKey();
    for (auto _ : state) {
        const auto box = SealedBox::seal(json, key);
        benchmark::DoNotOptimize(SealedBox::open(*box, key));
    }
}
BENCHMARK(BM_ConversationsCacheSealAndOpen)->Unit(benchmark::kMillisecond);

} // namespace

// A poll of 200 new messages merged into an open chat of 5,000, then the
// chat's day sections built as the conversation view reads them after the
// change: about 50 messages a day, customer and operator runs, a system
// line now and then. Target: median under 2 ms.
#include "BenchSmoke.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAChatViewModel.h"
#include "chat/WAInboxStore.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/UnreadCountManager.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString phrases[] = {
    QStringLiteral("Hola, buenas tardes. Quería saber si el pedido 4521 ya ha salido del almacén."),
    QStringLiteral("Sí, salió ayer por la tarde; le llegará mañana antes de las 14:00."),
    QStringLiteral("Perfecto, ¡muchas gracias por la rapidez! 😊"),
    QStringLiteral("¿Podrían enviarme la factura de marzo a mi correo?"),
};

// Every field follows from the id, not from the loop index, so a call starting at 5001 carries on
// exactly where one for ids 1 to 5000 stopped.
QList<ConversationMessage> history(qint64 firstId, int count, const QDateTime &start)
{
    QList<ConversationMessage> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 n = firstId + i;
        ConversationMessage m;
        m.id = n;
        m.conversationId = 7;
        const bool system = n % 97 == 0;
        // Runs of three by id: 3 to 5 are outgoing, 6 to 8 incoming, 9 to 11 outgoing again. A
        // system line changes only the sender type and keeps the direction of its run.
        const bool outgoing = (n / 3) % 2 == 1;
        m.senderType = system     ? QStringLiteral("system")
            : outgoing ? QStringLiteral("operator")
                       : QStringLiteral("customer");
        m.direction = outgoing ? MessageDirection::outbound : MessageDirection::inbound;
        m.senderName = outgoing ? std::optional(QStringLiteral("Agente %1").arg(n % 3)) : std::nullopt;
        m.content = phrases[n % 4];
        m.messageType = n % 41 == 0 ? ConversationMessageType::image : ConversationMessageType::text;
        m.deliveryStatus = outgoing ? std::optional(MessageDeliveryStatus::read) : std::nullopt;
        // About 50 messages a day, half an hour apart.
        m.createdAt = start.addSecs(n * 1730);
        out.append(m);
    }
    return out;
}

// Member order matters: the keychain takes the secrets and the prefs take the keychain. The store
// comes last and so is destroyed first, while the prefs and the counter it points to still exist.
struct Chat {
    MemorySecretStore secrets;
    KeychainManager keychain{secrets};
    WAChatPrefs prefs{keychain};
    UnreadCountManager unread;
    std::unique_ptr<WAInboxStore> store;

    Chat()
    {
        WAInboxStore::Collaborators w;
        w.prefs = &prefs;
        w.unread = &unread;
        w.clock = &Clock::system();
        store = std::make_unique<WAInboxStore>(w);
    }

    // The view model gets a plain pointer to this Chat's store, so it must not outlive the Chat;
    // the callers declare it after the Chat for that reason.
    std::unique_ptr<WAChatViewModel> open(const QList<ConversationMessage> &loaded)
    {
        Conversation c;
        // The same id that history() writes into each message's conversationId.
        c.id = 7;
        c.channel = ConversationChannel::whatsapp;
        c.operatorId = 3;
        WAChatViewModel::Collaborators w;
        w.store = store.get();
        w.clock = &Clock::system();
        auto chat = std::make_unique<WAChatViewModel>(c, w);
        chat->mergeFetched(loaded);
        return chat;
    }
};

void BM_ChatMergePoll(benchmark::State &state)
{
    Chat inbox;
    // As the backend's dates are read: UTC.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-110);
    const QList<ConversationMessage> loaded = history(1, 5000, start);
    // The last message, id 5200, lies 5200 * 1730 s, about 104 days, after a start 110 days back,
    // so no message is dated in the future.
    const QList<ConversationMessage> fresh = history(5001, 200, start);
    std::unique_ptr<WAChatViewModel> chat;
    qsizetype sections = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh chat each round: after one merge the 200 messages are already in it, and a
        // second merge would bring nothing new. Loading the 5,000 and freeing the previous chat
        // both happen while the clock is stopped.
        chat = inbox.open(loaded);
        state.ResumeTiming();
        chat->mergeFetched(fresh);
        const QList<WADaySection> days = chat->daySections();
        sections = days.size();
        benchmark::DoNotOptimize(days.constLast().items.size());
    }
    // 5,000 loaded and 200 new, with no id in common, must give 5,200. A null chat means that the
    // loop never ran.
    if (!chat || chat->messages().size() != 5200)
        state.SkipWithError("the merged chat does not hold every message");
    state.counters["sections"] = double(sections);
}
BENCHMARK(BM_ChatMergePoll)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::repetitions(9))
    ->ReportAggregatesOnly(true);

// The day sections alone, as a redraw without new messages reads them.
void BM_ChatDaySections(benchmark::State &state)
{
    Chat inbox;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-110);
    // The same 5,200 messages that BM_ChatMergePoll ends with, loaded in one go, so the two
    // figures can be set side by side. One chat serves all rounds.
    const std::unique_ptr<WAChatViewModel> chat = inbox.open(history(1, 5200, start));
    for (auto _ : state) {
        const QList<WADaySection> days = chat->daySections();
        benchmark::DoNotOptimize(days.constLast().items.size());
    }
}
BENCHMARK(BM_ChatDaySections)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::repetitions(9))
    ->ReportAggregatesOnly(true);

} // namespace

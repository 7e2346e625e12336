// A full list of 10,000 conversations merged into the inbox's published
// state: the table reconciled, the rows ordered, new messages announced,
// the counters and the badge updated. Two lists take turns, 40
// conversations apart (new messages, a changed owner), as consecutive polls
// of a busy tenant. Target: median under 3 ms.
#include "BenchSmoke.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAInboxStore.h"
#include "platform/Clock.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/UnreadCountManager.h"

#include <benchmark/benchmark.h>

namespace {

const QString phrases[] = {
    QStringLiteral("Hola, buenas tardes. Quería saber si el pedido 4521 ya ha salido del almacén."),
    QStringLiteral("Sí, salió ayer por la tarde; le llegará mañana antes de las 14:00."),
    QStringLiteral("Perfecto, ¡muchas gracias por la rapidez! 😊"),
    QStringLiteral("¿Podrían enviarme la factura de marzo a mi correo?"),
    QStringLiteral("[image]"),
};

// Makes 10,000 conversations with ids 100001 to 110000. An even turn gives the plain list; an odd
// turn gives the same list with every 250th row changed, 10000 / 250 = 40 rows. The static time
// makes unchanged rows equal from one call to the next.
QList<Conversation> tenantList(int turn)
{
    // Every list is decoded afresh, but the server's dates stay put.
    static const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<Conversation> out;
    out.reserve(10000);
    for (qint64 c = 1; c <= 10000; ++c) {
        Conversation conversation;
        conversation.id = 100000 + c;
        conversation.tenantId = 31;
        // The first test that holds wins: c = 77 divides by both 11 and 7 and becomes voice. That
        // makes 10000 / 11 = 909 voice rows, the figure the check after the timed loop counts on.
        conversation.channel = c % 11 == 0 ? ConversationChannel::voice
            : c % 7 == 0                  ? ConversationChannel::webchat
            : c % 5 == 0                  ? ConversationChannel::sms
                                          : ConversationChannel::whatsapp;
        conversation.contactName = QStringLiteral("Cliente %1 Núñez").arg(c);
        conversation.contactPhone = QStringLiteral("+34 6%1").arg(10000000 + c * 37);
        conversation.status = c % 4 == 0 ? ConversationStatus::waiting
            : c % 9 == 0                 ? ConversationStatus::ai
                                         : ConversationStatus::active;
        conversation.operatorId = c % 40;
        conversation.operatorName = QStringLiteral("Agente %1").arg(c % 40);
        conversation.lastMessage = phrases[c % 5];
        // One minute older per row, so the plain list is already newest first.
        conversation.lastMessageAt = QDateTime::fromMSecsSinceEpoch(now - c * 60000, Qt::UTC);
        conversation.unreadCount = c % 3;
        conversation.createdAt = QDateTime::fromMSecsSinceEpoch(now - c * 3600000, Qt::UTC);
        conversation.detectedLanguage = QStringLiteral("es");
        // Every other poll, 40 conversations have moved on.
        if (turn % 2 && c % 250 == 0) {
            conversation.unreadCount += 2;
            conversation.lastMessage = QStringLiteral("Nuevo mensaje %1").arg(c);
            // 250 to 10,000 ms after now, while the newest unchanged row is a minute before it, so
            // the changed rows are the latest of all.
            conversation.lastMessageAt = QDateTime::fromMSecsSinceEpoch(now + c, Qt::UTC);
            // Always a real change of owner: c is a multiple of 250 here, so c % 40 is 0, 10, 20
            // or 30 and never 7.
            conversation.operatorId = 7;
        }
        out.append(conversation);
    }
    return out;
}

// Declaration order matters: keychain is built from secrets and prefs from keychain. The store
// comes last, so it is destroyed first, while the objects it holds pointers to still exist.
struct Inbox {
    MemorySecretStore secrets;
    KeychainManager keychain{secrets};
    WAChatPrefs prefs{keychain};
    UnreadCountManager unread;
    std::unique_ptr<WAInboxStore> store;

    Inbox()
    {
        WAInboxStore::Collaborators w;
        w.prefs = &prefs;
        w.unread = &unread;
        w.clock = &Clock::system();
        store = std::make_unique<WAInboxStore>(w);
        // Some muted conversations, and the baseline list.
        for (qint64 id = 100010; id < 100400; id += 10)
            prefs.toggleMute(id);
        store->takeFullList(tenantList(0), QStringLiteral("2026-03-02 10:00:00"));
        store->publishConversations(false, true);
    }
};

void BM_InboxMergeFullList(benchmark::State &state)
{
    Inbox inbox;
    // The odd list comes first because the constructor has already published the even one; the
    // other way round, the first merge would find nothing changed. Both are built before the loop,
    // so their cost is not timed.
    const QList<Conversation> lists[] = {tenantList(1), tenantList(0)};
    int turn = 0;
    for (auto _ : state) {
        const QList<Conversation> &rows = lists[turn++ % 2];
        inbox.store->takeFullList(rows, QStringLiteral("2026-03-02 10:00:05"));
        inbox.store->publishConversations(false, true);
        benchmark::DoNotOptimize(inbox.store->conversations().size());
    }
    // Integer division gives 10000 - 909 = 9091 conversations, the voice rows being left out.
    if (inbox.store->conversations().size() != 10000 - 10000 / 11)
        state.SkipWithError("the published list does not hold every conversation but the calls");
    if (!inbox.store->banner())
        state.SkipWithError("the new messages were not announced");
    state.counters["pending"] = inbox.store->pendingChatCount();
}
BENCHMARK(BM_InboxMergeFullList)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::repetitions(9))
    ->ReportAggregatesOnly(true);

} // namespace

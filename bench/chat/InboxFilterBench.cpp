// One keystroke in the inbox's search over 10,000 conversations: every
// conversation's name looked up in the contacts and tested with the name,
// the phone without spaces and the last message, then the matches ordered
// (pins first, then latest activity) as positions in the store's list; then
// the same with the matches copied out, and the chip filter alone. Target:
// median under 3 ms.
#include "BenchSmoke.h"
#include "chat/views/inbox/WAInboxFilter.h"

#include <QHash>

#include <benchmark/benchmark.h>

namespace {

const QString phrases[] = {
    QStringLiteral("Hola, buenas tardes. Quería saber si el pedido 4521 ya ha salido del almacén."),
    QStringLiteral("Sí, salió ayer por la tarde; le llegará mañana antes de las 14:00."),
    QStringLiteral("Perfecto, ¡muchas gracias por la rapidez! 😊"),
    QStringLiteral("¿Podrían enviarme la factura de marzo a mi correo?"),
    QStringLiteral("[image]"),
};

struct Tenant {
    QList<Conversation> conversations;
    QHash<QString, QString> names;
};

const Tenant &tenant()
{
    static const Tenant t = [] {
        Tenant out;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 c = 1; c <= 10000; ++c) {
            Conversation conversation;
            conversation.id = 100000 + c;
            conversation.channel = c % 7 == 0 ? ConversationChannel::webchat
                : c % 5 == 0                  ? ConversationChannel::sms
                                              : ConversationChannel::whatsapp;
            conversation.contactName = QStringLiteral("Cliente %1 Núñez").arg(c);
            conversation.contactPhone = QStringLiteral("+34 6%1 %2").arg(10 + c % 90).arg(100000 + c * 37);
            conversation.status = c % 13 == 0 ? ConversationStatus::closed
                : c % 4 == 0                  ? ConversationStatus::waiting
                : c % 9 == 0                  ? ConversationStatus::ai
                                              : ConversationStatus::active;
            if (c % 4)
                conversation.operatorId = c % 40;
            conversation.lastMessage = phrases[c % 5];
            // Not in the store's order: the sort has work to do.
            conversation.lastMessageAt = QDateTime::fromMSecsSinceEpoch(now - ((c * 7919) % 10000) * 60000, Qt::UTC);
            conversation.unreadCount = c % 3;
            conversation.createdAt = QDateTime::fromMSecsSinceEpoch(now - c * 3600000, Qt::UTC);
            out.conversations.append(conversation);
            // A third have an address-book name.
            if (c % 3 == 0)
                out.names.insert(*conversation.contactPhone, QStringLiteral("Contacto %1 García").arg(c));
        }
        return out;
    }();
    return t;
}

wa::ListQuery query()
{
    const Tenant &t = tenant();
    wa::ListQuery q;
    q.pinned = {100050, 100007, 100900};
    q.markedUnread = {100011, 100012};
    q.userId = 7;
    q.contactName = [&t](const Conversation &c) -> std::optional<QString> {
        if (!c.contactPhone)
            return std::nullopt;
        const auto it = t.names.constFind(*c.contactPhone);
        return it == t.names.cend() ? std::nullopt : std::optional(*it);
    };
    return q;
}

void InboxFilterSearch(benchmark::State &state)
{
    const Tenant &t = tenant();
    wa::ListQuery q = query();
    // The third keystroke of a name most rows share.
    q.search = QStringLiteral("Cli");
    for (auto _ : state) {
        auto rows = wa::visiblePositions(t.conversations, q);
        benchmark::DoNotOptimize(rows);
    }
}

void InboxFilterSearchCopied(benchmark::State &state)
{
    const Tenant &t = tenant();
    wa::ListQuery q = query();
    q.search = QStringLiteral("Cli");
    for (auto _ : state) {
        auto rows = wa::visibleConversations(t.conversations, q);
        benchmark::DoNotOptimize(rows);
    }
}

void InboxFilterChip(benchmark::State &state)
{
    const Tenant &t = tenant();
    wa::ListQuery q = query();
    q.filter = wa::WAFilter::unread;
    for (auto _ : state) {
        auto rows = wa::visiblePositions(t.conversations, q);
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

BENCHMARK(InboxFilterSearch)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);
BENCHMARK(InboxFilterSearchCopied)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);
BENCHMARK(InboxFilterChip)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// The inbox list of 10,000 conversations, offscreen in a 360 × 720 list
// scrolled to the middle.
//
// InboxHover: one mouse move that takes the pointer to the next row, as the
// list receives it, then the repaint it asks for (the row it left and the
// row it entered). The pointer's row is the delegate's state, so the cost
// must not grow with the list. Target: median under 1 ms.
//
// InboxNewMessage: a message arrives in a conversation down the list, which
// moves to the top: the new list reaches the view as one move, the view
// lays its rows out again (every row's height asked) and repaints. Target:
// median under 8 ms, half a frame.
#include "BenchSmoke.h"
#include "chat/views/inbox/WAChatRow.h"
#include "chat/views/inbox/WAInboxList.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

QList<WAChatRowData> inboxRows()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<WAChatRowData> rows;
    rows.reserve(10000);
    for (qint64 c = 1; c <= 10000; ++c) {
        WAChatRowData r;
        r.conversation.id = 100000 + c;
        r.conversation.channel = c % 5 == 0 ? ConversationChannel::sms : ConversationChannel::whatsapp;
        r.conversation.contactName = QStringLiteral("Cliente %1 Núñez").arg(c);
        r.conversation.lastMessage = QStringLiteral("Hola, quería saber si el pedido %1 ya ha salido.").arg(c);
        r.conversation.lastMessageAt = now.addSecs(-60 * c);
        r.conversation.unreadCount = c % 3;
        if (c % 4)
            r.conversation.operatorId = c % 40;
        r.name = *r.conversation.contactName;
        r.unread = c % 3 != 0;
        r.selected = c == 5000;
        rows.append(std::move(r));
    }
    return rows;
}

void InboxHover(benchmark::State &state)
{
    WAInboxList list(new WAInboxListModel, [] { return QDateTime::currentDateTime(); }, {});
    list.listModel()->setRows(inboxRows());
    list.resize(360, 720);
    list.show();
    list.scrollToConversation(105000);
    QApplication::processEvents();

    const int first = list.rowRect(105000).center().y();
    const int step = WAChatRow::rowHeight();
    int n = 0;
    for (auto _ : state) {
        const QPointF at(180, first + step * (n++ % 4));
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        QApplication::processEvents();
    }
    if (!list.hovered())
        state.SkipWithError("the pointer's row was never taken");
}

void InboxNewMessage(benchmark::State &state)
{
    WAInboxList list(new WAInboxListModel, [] { return QDateTime::currentDateTime(); }, {});
    const QList<WAChatRowData> before = inboxRows();
    QList<WAChatRowData> after = before;
    after.move(7000, 0);
    after[0].conversation.lastMessage = QStringLiteral("¿Me confirma la hora de entrega?");
    after[0].conversation.lastMessageAt = QDateTime::currentDateTimeUtc();
    list.listModel()->setRows(before);
    list.resize(360, 720);
    list.show();
    list.scrollToConversation(105000);
    QApplication::processEvents();

    int n = 0;
    for (auto _ : state) {
        list.listModel()->setRows(n++ % 2 ? before : after);
        list.doItemsLayout();
        QApplication::processEvents();
    }
    if (list.listModel()->rowCount() < 10000)
        state.SkipWithError("the rows were lost");
}

} // namespace

BENCHMARK(InboxHover)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);
BENCHMARK(InboxNewMessage)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

/*
 * Times the way from a conversation-list reply to decoded records. One generator writes a reply of
 * 2,000 rows with the variations in keys, spellings and value types that the decoder has to cope
 * with. One benchmark parses the bytes and decodes the rows on each pass; the other parses once
 * and repeats only the decoding. The difference between the two is roughly the cost of parsing the
 * JSON.
 */
#include "BenchSmoke.h"
#include "model/Conversation.h"
#include "model/JsonReaders.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A conversation-list reply as the backend sends it: {"success":true,"data":[…]}
// with 2,000 rows, numbers now and then as text, both date styles.
QByteArray conversationListReply(int count)
{
    // Both arrays are indexed with i % 5, so their entries pair up: row 4 is "WhatsApp" with "AI",
    // spelled unlike the lower-case names in the other rows.
    static const char *channels[] = {"whatsapp", "sms", "webchat", "voice", "WhatsApp"};
    static const char *statuses[] = {"active", "waiting", "closed", "bot", "AI"};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject row;
        // Every third id is text: row 0 sends "100000" in quotes, row 1 the number 100001.
        row.insert(QStringLiteral("id"), i % 3 ? QJsonValue(100000 + i) : QJsonValue(QString::number(100000 + i)));
        row.insert(QStringLiteral("tenant_id"), 42);
        row.insert(QStringLiteral("channel"), QLatin1String(channels[i % 5]));
        row.insert(QStringLiteral("contact_name"), QStringLiteral("Cliente número %1 de la tienda").arg(i));
        row.insert(QStringLiteral("contact_phone"), QStringLiteral("+3460%1").arg(1000000 + i));
        row.insert(QStringLiteral("contact_email"), QStringLiteral("cliente%1@correo.example").arg(i));
        row.insert(QStringLiteral("status"), QLatin1String(statuses[i % 5]));
        // The operator comes under one of two keys, by odd and even rows, and never under both;
        // the last message below does the same, with the preview key on every fourth row.
        row.insert(i % 2 ? QStringLiteral("operator_id") : QStringLiteral("assigned_operator_id"), 7 + i % 9);
        row.insert(QStringLiteral("operator_name"), QStringLiteral("Operadora %1").arg(i % 9));
        row.insert(i % 4 ? QStringLiteral("last_message") : QStringLiteral("last_message_preview"),
                   QStringLiteral("Hola, quería saber si el pedido %1 ya ha salido del almacén y cuándo llega. "
                                  "Gracias de antemano por la ayuda, un saludo cordial.").arg(i));
        // Odd rows have a space and no zone, even rows the ISO form with milliseconds and Z, so
        // both date paths get half of the rows.
        row.insert(QStringLiteral("last_message_at"),
                   i % 2 ? QStringLiteral("2025-03-01 08:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("2025-03-01T08:%1:00.000Z").arg(i % 60, 2, 10, QLatin1Char('0')));
        // Every fifth row sends the text "3"; the others send 0 to 6 as a number, such as 0 for
        // row 7.
        row.insert(QStringLiteral("unread_count"), i % 5 ? QJsonValue(i % 7) : QJsonValue(QStringLiteral("3")));
        // Days run from 01 to 28, so each one exists in February.
        row.insert(QStringLiteral("created_at"), QStringLiteral("2025-02-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        row.insert(QStringLiteral("detected_language"), QStringLiteral("es"));
        row.insert(QStringLiteral("window_expires_at"), QStringLiteral("2025-03-02T08:00:00+0100"));
        row.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("pedido"), QStringLiteral("envío")});
        rows.append(row);
    }
    QJsonObject envelope;
    envelope.insert(QStringLiteral("success"), true);
    envelope.insert(QStringLiteral("data"), rows);
    // Compact output has no indentation, so the byte count reported below is that of the data
    // itself.
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

// Bytes to records, as a reply is read: parse, open the envelope, decode the list.
void BM_ConversationListReply(benchmark::State &state)
{
    const QByteArray reply = conversationListReply(2000);
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(reply);
        auto list = decodeList<Conversation>(doc.object().value(QStringLiteral("data")));
        // Checks that there is a list before asking its size, and that no row was lost, so a
        // failed decode cannot pass for a fast one.
        if (!list || list->size() != 2000)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(list);
    }
    state.counters["bytes"] = double(reply.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_ConversationListReply)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// The record decoding alone, on an already parsed list.
void BM_ConversationListDecodeOnly(benchmark::State &state)
{
    // The value keeps its own hold on the parsed data, so it stays valid after the temporary
    // document is gone.
    const QJsonValue data = QJsonDocument::fromJson(conversationListReply(2000)).object().value(QStringLiteral("data"));
    for (auto _ : state) {
        auto list = decodeList<Conversation>(data);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ConversationListDecodeOnly)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

} // namespace

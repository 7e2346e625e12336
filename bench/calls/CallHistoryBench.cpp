// The call history's work per keystroke in the search field: 500 local and
// 2,000 server records (about one in five local calls a twin of a server
// record), merged, sorted, named, filtered, searched and cut into days.
#include "BenchSmoke.h"
#include "calls/CallHistoryLogic.h"
#include "model/PhoneNumber.h"

#include <benchmark/benchmark.h>

#include <QHash>

namespace {

// The input shared by the benchmarks here. `contacts` is keyed by PhoneNumber::contactKey(), not
// by the number as written in the records.
struct Data {
    QList<CallRecord> server;
    QList<CallRecord> local;
    QHash<QString, QString> contacts;
};

const Data &data()
{
    // Built once, on first use, and handed out as const: every benchmark sees the same records,
    // with times counted back from that first moment.
    static const Data d = [] {
        Data out;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Always nine digits after the prefix: i = 1 gives "+34 610007919". 7919 shares no factor
        // with 9,000,000, so the 2,000 numbers all differ.
        const auto number = [](int i) { return QStringLiteral("+34 6%1").arg(10000000 + (i * 7919) % 9000000); };
        for (int i = 0; i < 2000; ++i) {
            CallRecord r;
            r.id = 10000 + i;
            r.tenantId = 3;
            r.direction = i % 3 ? CallDirection::inbound : CallDirection::outbound;
            r.status = i % 7 ? CallStatus::answered : CallStatus::missed;
            // One call every ten minutes going back, so the list is already newest first and
            // covers almost 14 days.
            r.startTime = now.addSecs(-600LL * i);
            const QString other = number(i);
            if (r.direction == CallDirection::inbound) {
                r.callerNumber = other;
                r.calleeNumber = QStringLiteral("0003201");
                // Odd inbound calls carry a caller name, such as "Cliente 1"; the others leave it
                // unset.
                if (i % 2)
                    r.callerName = QStringLiteral("Cliente %1").arg(i);
            } else {
                r.callerNumber = QStringLiteral("0003201");
                r.calleeNumber = other;
            }
            r.duration = 30 + i % 400;
            out.server.append(r);
            if (i % 4 == 0)
                out.contacts.insert(PhoneNumber::contactKey(other), QStringLiteral("Contacto %1").arg(i));
        }
        for (int i = 0; i < 500; ++i) {
            CallRecord r;
            // Local ids run from -1 to -500 and so cannot meet the server ids, 10000 to 11999.
            r.id = -1 - i;
            // Every fifth one the twin of a server call, a minute off.
            const int twin = i * 4;
            // The last twin is i = 495, server index 1980, so the index stays inside the 2,000
            // records. Twins sit at indexes 0, 20, 40 and so on, all multiples of 4, so each one's
            // number is also in `contacts`.
            if (i % 5 == 0) {
                r = out.server.at(twin);
                // The copy above replaced the whole record, the negative id included, so it is set
                // again.
                r.id = -1 - i;
                r.startTime = r.startTime.addSecs(60);
            } else {
                r.direction = CallDirection::outbound;
                r.status = CallStatus::answered;
                r.callerNumber = QStringLiteral("0003201");
                // These numbers start with 7 and the server's with 6, so a call that is not a twin
                // shares no outside number with a server record.
                r.calleeNumber = QStringLiteral("+34 7%1").arg(20000000 + i * 31);
                r.startTime = now.addSecs(-1300LL * i - 30);
            }
            out.local.append(r);
        }
        return out;
    }();
    return d;
}

// Two searches typed letter by letter, one by number and one by name. The benchmarks go round the
// list, so a figure is a mix of short searches that match much and longer ones that match less.
const QStringList keystrokes{QStringLiteral("6"), QStringLiteral("61"), QStringLiteral("611"), QStringLiteral("611 2"),
                             QStringLiteral("c"), QStringLiteral("cl"), QStringLiteral("clie"), QStringLiteral("cliente 1")};

// Everything again on each keystroke: merge, sort, names, filter, search, days.
void BM_HistoryMergeFilterSearchPerKeystroke(benchmark::State &state)
{
    const Data &d = data();
    const QDate today = QDate::currentDate();
    const callhistory::ExtensionNameLookup none;
    qsizetype k = 0;
    for (auto _ : state) {
        // Merged afresh each round, since sortNewestFirst() changes the list in place. The entries
        // are then made from the sorted list, so that filterCalls() gets both in the same row
        // order.
        QList<CallRecord> merged = callhistory::mergeHistories(d.server, d.local);
        callhistory::sortNewestFirst(merged);
        const auto entries = callhistory::searchEntries(merged, d.contacts, none);
        // The filter is `inbound` here and `all` in BM_HistoryFilterSearchOnKeptList, so the gap
        // between the two figures is not only merge, sort and names.
        const auto filtered =
            callhistory::filterCalls(merged, entries, callhistory::Filter::inbound, keystrokes.at(k++ % keystrokes.size()));
        const auto groups = callhistory::dayGroups(filtered, today);
        benchmark::DoNotOptimize(groups.size());
    }
}
// repetitions() is called while the benchmark is registered, before main() runs, so the smoke
// variable must already be set when the program starts.
BENCHMARK(BM_HistoryMergeFilterSearchPerKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly(true);

// What a keystroke costs on screen: the merged list and its names are kept
// from the last load; only the filter, the search and the days run.
void BM_HistoryFilterSearchOnKeptList(benchmark::State &state)
{
    const Data &d = data();
    // Merge, sort and names happen once, before the loop, and are not timed.
    QList<CallRecord> merged = callhistory::mergeHistories(d.server, d.local);
    callhistory::sortNewestFirst(merged);
    const auto entries = callhistory::searchEntries(merged, d.contacts, {});
    const QDate today = QDate::currentDate();
    qsizetype k = 0;
    for (auto _ : state) {
        const auto filtered =
            callhistory::filterCalls(merged, entries, callhistory::Filter::all, keystrokes.at(k++ % keystrokes.size()));
        const auto groups = callhistory::dayGroups(filtered, today);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_HistoryFilterSearchOnKeptList)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly(true);

// The merge alone: 2,000 server against 500 local records.
void BM_HistoryMerge(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        const auto merged = callhistory::mergeHistories(d.server, d.local);
        benchmark::DoNotOptimize(merged.size());
    }
    // Merged once more after the loop, outside the timing. Of the 2,500 records 100 are local
    // twins, so a merge that folds each of them shows 2,400.
    state.counters["shown"] = double(callhistory::mergeHistories(d.server, d.local).size());
}
BENCHMARK(BM_HistoryMerge)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly(true);

} // namespace

namespace {

// The parts of a load: the newest-first sort and the names of every row.
void BM_HistorySort(benchmark::State &state)
{
    const Data &d = data();
    const QList<CallRecord> merged = callhistory::mergeHistories(d.server, d.local);
    for (auto _ : state) {
        // `merged` stays unsorted, so every round sorts the same input. QList shares its data
        // until the first write, so the real copy is made inside the sort and is part of the time.
        QList<CallRecord> copy = merged;
        callhistory::sortNewestFirst(copy);
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(BM_HistorySort)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly(true);

void BM_HistoryNames(benchmark::State &state)
{
    const Data &d = data();
    // Left in merge order: naming goes over every row, and this benchmark needs no sorted list.
    const QList<CallRecord> merged = callhistory::mergeHistories(d.server, d.local);
    for (auto _ : state) {
        const auto entries = callhistory::searchEntries(merged, d.contacts, {});
        benchmark::DoNotOptimize(entries.size());
    }
}
BENCHMARK(BM_HistoryNames)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(9))->ReportAggregatesOnly(true);

} // namespace

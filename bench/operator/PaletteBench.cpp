// One keystroke in the command palette over a large tenant: 2,000
// extensions, 20,000 contacts, 100 departments and the command list. The
// kept index must rank exactly as the plain ranking does; the plain ranking
// is measured too, for comparison.
#include "BenchSmoke.h"
#include "operator/PaletteSearch.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// Times palette queries over one made-up tenant, which is built on first use from a fixed seed and
// then shared unchanged by the benchmarks. The indexed ranking is measured with a ready index,
// with an empty one on each pass, and with one carried across small list changes; the plain
// ranking is measured beside it. Before timing, the main benchmark compares both rankings on each
// sample query and stops with an error if they differ. The last benchmark times the sample queries
// one by one.
const char *kFirst[] = {"Ana", "José", "Lucía", "Óscar", "Nuria", "Beatriz", "Carlos", "Íñigo", "María", "Pau",
                        "Elena", "Javier", "Sofía", "Andrés", "Marta", "Raúl", "Irene", "Tomás", "Celia", "Hugo"};
const char *kLast[] = {"García", "Pérez", "Núñez", "Sanz", "Ortiz", "López", "Güell", "Ruiz", "Martín", "Gómez",
                       "Díaz", "Serrano", "Molina", "Navarro", "Ortega", "Castro", "Vidal", "Rubio", "Nieto", "Peña"};
const char *kCompanies[] = {"Transportes Sur", "Clínica Huellas", "Restaurante El Olivo", "Talleres Norte",
                            "Gestoría Álvarez", "Hotel Mar Azul", "Farmacia Centro", "Construcciones Ebro"};

// The size must not exceed the array's length: bounded(size) gives 0 to size - 1, and the array
// arrives as a bare pointer. The names hold accented letters, hence the UTF-8 decoding.
QString pick(QRandomGenerator &random, const char *const *list, int size)
{
    return QString::fromUtf8(list[random.bounded(size)]);
}

const PaletteSearchData &tenant()
{
    static const PaletteSearchData data = [] {
        // A fixed seed repeats the same draws on each run, which keeps timings comparable. Adding
        // or removing a draw below shifts the values of all that follow.
        QRandomGenerator random(2028);
        PaletteSearchData d;
        QStringList departments;
        // Only 20 surnames are available, so the number at the end is what keeps the 100 names
        // distinct.
        for (int i = 0; i < 100; ++i)
            departments << QStringLiteral("Departamento ") + pick(random, kLast, 20) + QLatin1Char(' ')
                    + QString::number(i);
        for (int i = 0; i < 2000; ++i) {
            OperatorExtensionDTO ext;
            ext.number = QString::number(2000 + i);
            ext.name = pick(random, kFirst, 20) + QLatin1Char(' ') + pick(random, kLast, 20);
            // Queues fall on 2000, 2040, 2080 and IVRs on 2001, 2051, 2101. The two never collide,
            // since the first offsets are even and the second odd.
            ext.type = i % 40 == 0 ? ExtensionType::queue : i % 50 == 1 ? ExtensionType::ivr : ExtensionType::user;
            ext.department = departments[random.bounded(100)];
            // Casts a number from 0 to 5, so it relies on the enum having those six values. It is
            // drawn apart from the call below, so an extension with a call may show any of them.
            ext.presence = PresenceState(random.bounded(6));
            if (random.bounded(5) == 0) {
                LiveCall call;
                call.id = QStringLiteral("call-") + QString::number(i);
                call.peerNumber = QStringLiteral("+34 6") + QString::number(10000000 + random.bounded(89999999));
                call.peerName = pick(random, kFirst, 20) + QLatin1Char(' ') + pick(random, kLast, 20);
                call.state = LiveCallState(random.bounded(3));
                ext.calls = {call};
            }
            d.extensions.append(ext);
            if (i % 50 == 0)
                d.favorites.insert(ext.number);
            if (i % 97 == 0)
                d.notes.insert(ext.number, QStringLiteral("Cubre ") + pick(random, kLast, 20));
        }
        // Taken from the extensions, not from the names drawn above, because a random draw may
        // leave a department without anyone in it.
        d.departments = departmentsOf(d.extensions);
        for (int i = 0; i < 20; ++i) {
            QueueStatus q;
            // Steps of 40 land on extensions typed as queues above: i = 3 gives 2120, at offset
            // 120. The first 20 of the 50 queues get a status.
            q.number = QString::number(2000 + i * 40);
            q.name = QStringLiteral("Cola ") + pick(random, kLast, 20);
            q.waiting = random.bounded(5);
            q.longestWaitSeconds = random.bounded(200);
            d.queues.append(q);
        }
        for (int i = 0; i < 20000; ++i) {
            Contact c;
            c.id = i + 1;
            c.firstName = pick(random, kFirst, 20);
            c.lastName = pick(random, kLast, 20);
            // About one contact in three has a company, and about one in twenty has no phone, so
            // the ranking also meets empty fields.
            if (random.bounded(3) == 0)
                c.company = pick(random, kCompanies, 8);
            if (random.bounded(20) != 0)
                c.phoneMobile = QStringLiteral("+34 6") + QString::number(10000000 + random.bounded(89999999));
            d.contacts.append(c);
        }
        return d;
    }();
    return data;
}

// What an operator types, one keystroke at a time.
const QStringList &keystrokes()
{
    // BM_PaletteQueryProbe picks from this list by position, 0 to 19, so its range has to change
    // with the length. Both "jose" and "núñ" are here to cover queries typed without and with
    // accents.
    static const QStringList list{
        QStringLiteral("a"),    QStringLiteral("an"),     QStringLiteral("ana"),   QStringLiteral("ana g"),
        QStringLiteral("ana ga"), QStringLiteral("j"),    QStringLiteral("jo"),    QStringLiteral("jos"),
        QStringLiteral("jose"), QStringLiteral("2"),      QStringLiteral("21"),    QStringLiteral("215"),
        QStringLiteral("2150"), QStringLiteral("6"),      QStringLiteral("61"),    QStringLiteral("612"),
        QStringLiteral("tv"),   QStringLiteral("depa"),   QStringLiteral("sz"),    QStringLiteral("núñ"),
    };
    return list;
}

void BM_PaletteKeystroke(benchmark::State &state)
{
    const PaletteSearchData &data = tenant();
    PaletteSearchIndex index;
    // The index is built when the palette first sees the lists, not per keystroke.
    index.update(data);
    // Runs before the timed loop, so the slow comparison is not measured. The first mismatch marks
    // the run as failed, names the query and returns without timing anything.
    for (const QString &q : keystrokes()) {
        if (rankPalette(q, data, index) != rankPaletteReference(q, data)) {
            state.SkipWithError(("ranking differs from the reference for \"" + q.toStdString() + "\"").c_str());
            return;
        }
    }
    qsizetype i = 0;
    for (auto _ : state) {
        // Cycles through the 20 queries, starting again at "a" on pass 21, so the result is an
        // average over short and long queries.
        const QString &q = keystrokes()[i++ % keystrokes().size()];
        benchmark::DoNotOptimize(rankPalette(q, data, index));
    }
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// The first keystroke after the lists changed: the index is rebuilt.
void BM_PaletteKeystrokeFreshLists(benchmark::State &state)
{
    const PaletteSearchData &data = tenant();
    for (auto _ : state) {
        // A new index on each pass, with no update call, leaves the work of filling it inside the
        // timed ranking.
        PaletteSearchIndex index;
        benchmark::DoNotOptimize(rankPalette(QStringLiteral("ana"), data, index));
    }
}
BENCHMARK(BM_PaletteKeystrokeFreshLists)->Unit(benchmark::kMillisecond);

// The first keystroke after a poll changed a few lines (presence and calls).
void BM_PaletteKeystrokeAfterAPoll(benchmark::State &state)
{
    const PaletteSearchData &data = tenant();
    PaletteSearchIndex index;
    index.update(data);
    // A private copy: Qt lists share their data until written to, so the edits below detach it and
    // leave the shared tenant as it was.
    PaletteSearchData polled = data;
    int round = 0;
    for (auto _ : state) {
        // The edits stand in for the poll and are not timed. The index is not updated here, so
        // catching up with them falls to the timed ranking.
        state.PauseTiming();
        for (int i = 0; i < 20; ++i) {
            // Picks 20 different lines per round: round 0 takes 0, 101, 202 up to 1919, and round
            // 1 starts at 37. The remainder wraps positions past the end, so 2030 becomes 30.
            OperatorExtensionDTO &ext = polled.extensions[(round * 37 + i * 101) % polled.extensions.size()];
            // Moves to the next of six values, with 5 going back to 0, so the presence differs
            // each time even on a line whose calls were cleared earlier.
            ext.presence = PresenceState((int(ext.presence) + 1) % 6);
            ext.calls.clear();
        }
        ++round;
        state.ResumeTiming();
        benchmark::DoNotOptimize(rankPalette(QStringLiteral("ana"), polled, index));
    }
}
BENCHMARK(BM_PaletteKeystrokeAfterAPoll)->Unit(benchmark::kMillisecond);

void BM_PaletteKeystrokeReference(benchmark::State &state)
{
    const PaletteSearchData &data = tenant();
    qsizetype i = 0;
    for (auto _ : state) {
        // The same queries in the same order as BM_PaletteKeystroke, so the two results can be
        // compared.
        const QString &q = keystrokes()[i++ % keystrokes().size()];
        benchmark::DoNotOptimize(rankPaletteReference(q, data));
    }
}
BENCHMARK(BM_PaletteKeystrokeReference)->Unit(benchmark::kMillisecond);

} // namespace
namespace {
void BM_PaletteQueryProbe(benchmark::State &state)
{
    const PaletteSearchData &data = tenant();
    PaletteSearchIndex index;
    index.update(data);
    const QString q = keystrokes()[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(rankPalette(q, data, index));
    // Shows the query text in the results, where the argument alone would show only its position.
    state.SetLabel(q.toStdString());
}
// DenseRange includes both ends, which makes 20 runs, one per sample query.
BENCHMARK(BM_PaletteQueryProbe)->DenseRange(0, 19)->Unit(benchmark::kMillisecond);
}

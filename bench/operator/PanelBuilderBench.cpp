// Building the operator panel over a large tenant: 2,000 extensions with
// every grouping and sort mode, reception, and one search keystroke (a build
// with the new query, as the console runs it after the search pause).
#include "BenchSmoke.h"
#include "operator/PanelData.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QRandomGenerator>

namespace {

const char *kFirst[] = {"Ana", "José", "Lucía", "Óscar", "Nuria", "Beatriz", "Carlos", "Íñigo", "María", "Pau",
                        "Elena", "Javier", "Sofía", "Andrés", "Marta", "Raúl", "Irene", "Tomás", "Celia", "Hugo"};
const char *kLast[] = {"García", "Pérez", "Núñez", "Sanz", "Ortiz", "López", "Güell", "Ruiz", "Martín", "Gómez",
                       "Díaz", "Serrano", "Molina", "Navarro", "Ortega", "Castro", "Vidal", "Rubio", "Nieto", "Peña"};

QString pick(QRandomGenerator &random, const char *const *list, int size)
{
    return QString::fromUtf8(list[random.bounded(size)]);
}

// 2,000 extensions: 25 departments (or none), a tenth without a proper name,
// a queue or IVR every few dozen, a fifth on calls, 40 favourites, a few
// hidden, service lines, notes and custom groups.
PanelBuilder::Input tenant(bool withDepartments)
{
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QRandomGenerator random(2024);
    PanelBuilder::Input in;
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    for (int i = 0; i < 2000; ++i) {
        OperatorExtensionDTO e;
        e.number = QString::number(2000 + i);
        e.name = i % 10 == 3 ? e.number : pick(random, kFirst, 20) + QLatin1Char(' ') + pick(random, kLast, 20);
        e.type = i % 40 == 0 ? ExtensionType::queue : i % 50 == 1 ? ExtensionType::ivr : ExtensionType::user;
        if (withDepartments && i % 17 != 0)
            e.department = QStringLiteral("Departamento ") + QString::fromUtf8(kLast[i % 20]) + QLatin1Char(' ')
                + QString::number(i % 25);
        e.presence = PresenceState(random.bounded(6));
        e.dnd = random.bounded(20) == 0;
        if (random.bounded(5) == 0) {
            LiveCall call;
            call.id = QStringLiteral("call-") + QString::number(i);
            call.peerNumber = QStringLiteral("+34 6") + QString::number(10000000 + random.bounded(89999999));
            call.state = LiveCallState(random.bounded(3));
            call.startedAt = base.addSecs(random.bounded(3600));
            e.calls = {call};
            e.presence = call.state == LiveCallState::ringing ? PresenceState::ringing : PresenceState::talking;
        }
        in.extensions.append(e);
        if (i % 50 == 7) {
            in.layout.favorites.insert(e.number);
            if (i % 100 == 7)
                in.layout.favoriteOrder.append(e.number);
        }
        if (i % 201 == 0)
            in.layout.hidden.insert(e.number);
        if (i % 150 == 2)
            in.layout.services.insert(e.number);
        if (i % 97 == 0)
            in.layout.notes.insert(e.number, QStringLiteral("Cubre ") + pick(random, kLast, 20));
        if (i % 3 == 0)
            in.layout.customGroups.insert(e.number, QStringLiteral("Grupo ") + QString::number(i % 12));
    }
    in.layout.experience = ConsoleExperience::switchboard;
    return in;
}

// Arguments: the group mode (5: the automatic groups of a tenant without
// departments) and the sort mode.
void BM_PanelBuildSwitchboard(benchmark::State &state)
{
    const int group = int(state.range(0));
    PanelBuilder::Input in = tenant(group != 5);
    in.layout.groupMode = group == 5 ? GroupMode::department : allGroupModes[size_t(group)];
    in.layout.sortMode = allSortModes[size_t(state.range(1))];
    if (group == 5 && !PanelBuilder::build(in).autoGrouped) {
        state.SkipWithError("the tenant without departments was not grouped automatically");
        return;
    }
    // A build follows a poll: alternate two equal but separate lists so that
    // nothing the builder keeps from the previous list applies.
    PanelBuilder::Input other = in;
    other.extensions.detach();
    int round = 0;
    for (auto _ : state) {
        const PanelData panel = PanelBuilder::build(++round % 2 ? in : other);
        benchmark::DoNotOptimize(panel.visibleCount);
    }
    state.SetLabel((group == 5 ? QStringLiteral("auto") : rawValue(in.layout.groupMode)).toStdString() + "/"
                   + rawValue(in.layout.sortMode).toStdString());
}
BENCHMARK(BM_PanelBuildSwitchboard)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::repetitions(5))
    ->ReportAggregatesOnly(true);

void BM_PanelBuildReception(benchmark::State &state)
{
    PanelBuilder::Input in = tenant(true);
    in.layout.experience = ConsoleExperience::reception;
    PanelBuilder::Input other = in;
    other.extensions.detach();
    int round = 0;
    for (auto _ : state) {
        const PanelData panel = PanelBuilder::build(++round % 2 ? in : other);
        benchmark::DoNotOptimize(panel.visibleCount);
    }
}
BENCHMARK(BM_PanelBuildReception)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// One search keystroke: the build with the next query of what an operator
// types, over the extensions of the last poll.
void BM_PanelSearchKeystroke(benchmark::State &state)
{
    static const QStringList keystrokes{
        QStringLiteral("a"),    QStringLiteral("an"),   QStringLiteral("ana"), QStringLiteral("ana g"),
        QStringLiteral("j"),    QStringLiteral("jo"),   QStringLiteral("jos"), QStringLiteral("2"),
        QStringLiteral("21"),   QStringLiteral("215"),  QStringLiteral("6"),   QStringLiteral("612"),
        QStringLiteral("núñ"),  QStringLiteral("depa"), QStringLiteral("cubre"), QStringLiteral("s"),
    };
    PanelBuilder::Input in = tenant(true);
    in.layout.groupMode = GroupMode::department;
    in.layout.sortMode = SortMode::status;
    qsizetype i = 0;
    for (auto _ : state) {
        in.query = keystrokes[i++ % keystrokes.size()];
        const PanelData panel = PanelBuilder::build(in);
        benchmark::DoNotOptimize(panel.visibleCount);
    }
}
BENCHMARK(BM_PanelSearchKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

} // namespace

/*
 * Times two lookups of CallerNames, the caller's display name and the plain contact name, over the
 * same mix of numbers. The Fixture fills the names and gathers the lookups as it goes: 500 contact
 * numbers written with spaces, 500 short extensions and 100 unknown numbers. Each benchmark makes
 * its own Fixture on the first call, keeps it for later ones and walks the lookups in a circle.
 */
#include "BenchSmoke.h"
#include "calls/CallerNames.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

// 20,000 phonebook numbers and 2,000 extensions, as a large tenant has them.
struct Fixture {
    CallerNames names;
    QStringList lookups;

    Fixture()
    {
        QHash<QString, QString> contacts;
        // The fixed seed gives the same numbers in every run, so figures can be compared.
        QRandomGenerator random(17);
        for (int i = 0; i < 20'000; ++i) {
            // From 600,000,000 to 999,999,998, so always nine digits, which the split below needs:
            // 612345678 becomes "+34 612 345 678". A number drawn twice keeps the later name.
            const QString number = QString::number(600'000'000 + random.bounded(399'999'999));
            contacts.insert(number, QStringLiteral("Contacto %1").arg(i));
            if (i % 40 == 0)
                lookups.append(QStringLiteral("+34 ") + number.left(3) + QLatin1Char(' ') + number.mid(3, 3)
                               + QLatin1Char(' ') + number.mid(6));
        }
        names.setContactNames(contacts);
        QList<ExtensionName> extensions;
        for (int i = 0; i < 2'000; ++i) {
            const QString shortNumber = QString::number(1000 + i);
            extensions.append({QStringLiteral("3*") + shortNumber, QStringLiteral("Persona %1").arg(i), shortNumber});
            if (i % 4 == 0)
                lookups.append(shortNumber);
        }
        names.setExtensions(extensions);
        // Numbers nobody knows fall through every step.
        for (int i = 0; i < 100; ++i)
            lookups.append(QStringLiteral("+44 20 7946 %1").arg(1000 + i));
    }
};

void BM_CallerDisplayName(benchmark::State &state)
{
    static Fixture f;
    qsizetype i = 0;
    for (auto _ : state) {
        const QString &number = f.lookups.at(i);
        benchmark::DoNotOptimize(f.names.callerDisplayName(number, std::nullopt));
        i = (i + 1) % f.lookups.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallerDisplayName)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

void BM_ContactName(benchmark::State &state)
{
    static Fixture f;
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.names.contactName(f.lookups.at(i)));
        i = (i + 1) % f.lookups.size();
    }
}
BENCHMARK(BM_ContactName)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

} // namespace

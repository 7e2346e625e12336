/*
 * Times the resolving of names from phone numbers and the search in the contacts screen, on
 * generated data. The same phonebook of 20,000 contacts feeds all three benchmarks, and the
 * address book joins it only for the rebuild. The rebuild makes a new table on each pass, while
 * the lookup queries one matcher that was filled and rebuilt beforehand. The search filters a list
 * sorted in advance and hands the matches on to be grouped. Data is generated before each timed
 * loop, so its cost is not counted.
 */
#include "BenchSmoke.h"
#include "contacts/ContactMatcher.h"
#include "contacts/ContactSections.h"
#include "contacts/ContactsViewModel.h"

#include <benchmark/benchmark.h>

namespace {

// A tenant's phonebook: mobile numbers with the country code, some work and
// home numbers, names with accents.
QList<Contact> phonebook(int count)
{
    static const QString firsts[] = {QStringLiteral("Marta"), QStringLiteral("Ángel"), QStringLiteral("Inés"),
                                     QStringLiteral("Javier"), QStringLiteral("Núria"), QStringLiteral("Óscar")};
    QList<Contact> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.id = i + 1;
        c.firstName = firsts[i % 6];
        c.lastName = QStringLiteral("Apellido %1").arg(i);
        // The widths are minimums: i = 5 gives "+34 605 005 005", but i = 12345 gives "+34 645 345
        // 12345", longer than a real number.
        c.phoneMobile = QStringLiteral("+34 6%1 %2 %3").arg(i % 100, 2, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')).arg(i, 3, 10, QLatin1Char('0'));
        // Work and home numbers follow separate cycles, so a contact may have one, both or
        // neither: i = 21 has both, i = 1 only its mobile.
        if (i % 3 == 0)
            c.phoneWork = QStringLiteral("91 %1 %2").arg(i % 1000, 3, 10, QLatin1Char('0')).arg(i, 4, 10, QLatin1Char('0'));
        if (i % 7 == 0)
            c.phoneHome = QStringLiteral("(+34) 93-%1").arg(i, 7, 10, QLatin1Char('0'));
        list.append(c);
    }
    return list;
}

QList<ContactMatcher::DeviceEntry> addressBook(int count)
{
    QList<ContactMatcher::DeviceEntry> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Two numbers per card, in different prefix styles. Card 0's second number has the same
        // digits as contact 0's mobile, so the two sources meet there.
        list.append({QStringLiteral("Contacto %1").arg(i),
                     {QStringLiteral("0034 7%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("+34 6%1").arg(i, 8, 10, QLatin1Char('0'))}});
    }
    return list;
}

} // namespace

// Rebuilding the resolved names from 20,000 phonebook contacts and 5,000
// address-book cards (target: under 30 ms).
static void BM_ContactNamesRebuild(benchmark::State &state)
{
    const QList<Contact> pbx = phonebook(20'000);
    const QList<ContactMatcher::DeviceEntry> device = addressBook(5'000);
    for (auto _ : state) {
        // The table is created and destroyed within the loop, so freeing it is part of the
        // measured time.
        QHash<QString, QString> names = ContactMatcher::buildNames(pbx, device);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_ContactNamesRebuild)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// One lookup of a number as a caller shows it (target: under 2 µs).
static void BM_ContactNameLookup(benchmark::State &state)
{
    ContactMatcher matcher;
    matcher.setAppContacts(phonebook(20'000));
    matcher.rebuildNames();
    // Several ways of writing a number; the second has the digits of contact 0's mobile after
    // another prefix. The mask & 3 below walks through the array and relies on it having exactly
    // four entries.
    const QString numbers[] = {QStringLiteral("+34 612 345 345"), QStringLiteral("0034 600 000 000"),
                               QStringLiteral("600999999"), QStringLiteral("101")};
    int i = 0;
    for (auto _ : state) {
        std::optional<QString> name = matcher.name(numbers[i++ & 3]);
        benchmark::DoNotOptimize(name);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ContactNameLookup)->Repetitions(bench::repetitions(5))->ReportAggregatesOnly(true);

// What the screen does on each keystroke of a search: filter 20,000 contacts
// and group them in letter sections.
static void BM_ContactsSearchAndSections(benchmark::State &state)
{
    QList<Contact> pbx = phonebook(20'000);
    // Sorted once, outside the loop. The filter keeps the order, so the matches reach sections()
    // already sorted by full name.
    ContactsViewModel::sortByFullName(pbx);
    for (auto _ : state) {
        QList<Contact> shown;
        for (const Contact &c : pbx) {
            if (ContactsViewModel::matches(c, QStringLiteral("ine")))
                shown.append(c);
        }
        auto sections = contactlist::sections(shown);
        benchmark::DoNotOptimize(sections);
    }
}
BENCHMARK(BM_ContactsSearchAndSections)->Unit(benchmark::kMillisecond)->Repetitions(bench::repetitions(3))->ReportAggregatesOnly(true);

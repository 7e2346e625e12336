// The panel build pass: which extensions show where, the favourites strip, the
// counts and department figures, and the experience, on small panels that
// show each rule at its edge.
#include "operator/PanelBuilderSupport.h"
#include "operator/PanelData.h"
#include "operator/PanelOrderings.h"
#include "operator/PanelSorting.h"

#include <gtest/gtest.h>

using namespace panel_test;

namespace {

// gtest builds a new fixture object for each test, so the locale member is constructed before the
// test body runs and destroyed after it. The name orders expected below depend on the locale, so a
// new test that checks an order belongs on this fixture.
class PanelBuild : public ::testing::Test {
    SpanishLocale m_locale;
};

// An empty experience leaves the build to choose reception or switchboard from the number of
// users; a value fixes it. The rest of the layout keeps its defaults, and several tests rely on
// the default grouping by department.
PanelBuilder::Input input(QList<OperatorExtensionDTO> extensions, std::optional<ConsoleExperience> experience)
{
    PanelBuilder::Input in;
    in.extensions = std::move(extensions);
    in.layout.experience = experience;
    return in;
}

// Numbers are the prefix followed by 100 + i, so three users with the default prefix get 2100,
// 2101 and 2102. They must differ because layouts refer to extensions by number: hiding one number
// has to hide exactly one user.
QList<OperatorExtensionDTO> users(int n, const char *prefix = "2")
{
    QList<OperatorExtensionDTO> out;
    for (int i = 0; i < n; ++i) {
        // The prefix only fills the number argument here; the next line replaces it with the final
        // number.
        OperatorExtensionDTO e = ext(prefix, "Persona");
        e.number = QString::fromUtf8(prefix) + QString::number(100 + i);
        out.append(e);
    }
    return out;
}

QSet<QString> setOf(std::initializer_list<const char *> items)
{
    // The list is kept in a variable so that begin() and end() come from the same object; calling
    // list(items) twice would give iterators into two different temporaries.
    const QStringList l = list(items);
    return QSet<QString>(l.begin(), l.end());
}

} // namespace

TEST_F(PanelBuild, CountingConstructorsPutAnExtensionInEveryClassItBelongsTo)
{
    // Most entries mix signals that could disagree: a presence state, a DND flag and the states of
    // the calls. Only 5 is plainly free and only 7 plainly offline.
    const QList<OperatorExtensionDTO> items{
        withDnd(ext("1", "Ringing in DND", PresenceState::ringing)),
        withCall(ext("2", "Available, call ringing"), LiveCallState::ringing),
        withDnd(ext("3", "Talking with DND", PresenceState::talking)),
        withCall(withCall(ext("4", "Held, second ringing", PresenceState::held), LiveCallState::held),
                 LiveCallState::ringing),
        ext("5", "Free"),
        withDnd(ext("6", "Offline with DND flag", PresenceState::offline)),
        ext("7", "Offline", PresenceState::offline),
    };
    const PanelSection s = PanelSection::counting(QStringLiteral("k"), QStringLiteral("T"), items);
    EXPECT_EQ(numbersOf(s.items), list({"1", "2", "3", "4", "5", "6", "7"}));
    // Extensions 1 to 4 count: 1 by its ringing state, 2 by its call although its state is
    // available, 3 by talking, and 4 once despite its two calls.
    EXPECT_EQ(s.activeCount, 4) << "ringing ones and calls; held+ringing counts once";
    // Extension 1 rings by presence, 2 and 4 through a call. A held call on the same extension
    // does not mask the ringing one.
    EXPECT_EQ(s.ringingCount, 3);
    // Only 5 is free. Extension 2 has the available state too, but its ringing call takes it out
    // of this count.
    EXPECT_EQ(s.freeCount, 1);

    const DepartmentInfo d = DepartmentInfo::counting(QStringLiteral("Ventas"), items);
    // The five figures after the total of 7 add up to 9, so they overlap and must not be expected
    // to sum to the total. Extension 4, for example, is both held and ringing.
    EXPECT_EQ(d, (DepartmentInfo{QStringLiteral("Ventas"), 7, 1, 2, 3, 2, 1}));

    const PanelSection empty = PanelSection::counting(QStringLiteral("k"), QStringLiteral("T"), {});
    EXPECT_EQ(empty.activeCount + empty.ringingCount + empty.freeCount, 0);
}

TEST_F(PanelBuild, EqualityIsMemberWiseAndOrderSensitive)
{
    PanelBuilder::Input a = input({ext("1", "Ana"), ext("2", "Bea")}, ConsoleExperience::switchboard);
    PanelBuilder::Input b = a;
    b.layout.viewMode = PanelViewMode::wall;
    EXPECT_NE(a, b) << "a layout field the build does not read still makes a new input";

    // Without grouping both extensions land in one section, which the swap below needs: it reads
    // items 0 and 1 of section 0.
    a.layout.groupMode = GroupMode::none;
    const PanelData built = PanelBuilder::build(a);
    PanelData reordered = built;
    std::swap(reordered.sections[0].items[0], reordered.sections[0].items[1]);
    EXPECT_NE(built, reordered);
    PanelData later = built;
    // The two panels made from here differ by one second in the start of one call. Equality
    // therefore has to reach from the panel through section and extension down to each call, or
    // such a change would pass as no change.
    LiveCall c;
    c.startedAt = QDateTime::fromSecsSinceEpoch(1);
    later.sections[0].items[0].calls.append(c);
    PanelData laterStill = later;
    laterStill.sections[0].items[0].calls[0].startedAt = QDateTime::fromSecsSinceEpoch(2);
    EXPECT_NE(later, laterStill);
}

TEST_F(PanelBuild, ExperienceFollowsTheUsersOfTheWholeTenant)
{
    struct Case {
        int users;
        int hidden;
        int queues;
        std::optional<ConsoleExperience> chosen;
        ConsoleExperience expected;
    };
    // The limit lies between 24 and 25 users. Hiding 20 of 25 leaves 5 on show but still gives
    // switchboard, and 24 users with 9 queues stay on reception although there are 33 extensions.
    // An explicit choice wins in both directions, for 2 users as for 90.
    for (const Case &c : {Case{24, 0, 0, std::nullopt, ConsoleExperience::reception},
                          Case{25, 0, 0, std::nullopt, ConsoleExperience::switchboard},
                          Case{25, 20, 0, std::nullopt, ConsoleExperience::switchboard},
                          Case{24, 0, 9, std::nullopt, ConsoleExperience::reception},
                          Case{2, 0, 0, ConsoleExperience::switchboard, ConsoleExperience::switchboard},
                          Case{90, 0, 0, ConsoleExperience::reception, ConsoleExperience::reception}}) {
        // Users come first in the list and queues are appended after them, so the loop that hides
        // the first c.hidden entries hides users only.
        PanelBuilder::Input in = input(users(c.users), c.chosen);
        for (int i = 0; i < c.queues; ++i)
            in.extensions.append(ext("8", "Cola", PresenceState::available, ExtensionType::queue));
        for (int i = 0; i < c.hidden; ++i)
            in.layout.hidden.insert(in.extensions[i].number);
        const PanelData data = PanelBuilder::build(in);
        EXPECT_EQ(data.experience, c.expected) << c.users << " users, " << c.hidden << " hidden";
        // Unlike the choice of experience, this figure leaves hidden users out: 25 with 20 hidden
        // gives 5.
        EXPECT_EQ(data.userCount, c.users - c.hidden);
    }
}

TEST_F(PanelBuild, AHiddenExtensionIsShownNowhere)
{
    PanelBuilder::Input in = input({inDept(ext("1", "Ana"), "Ventas"), inDept(ext("2", "Bea"), "Compras")},
                                   ConsoleExperience::switchboard);
    // Extension 2 is hidden and also a favourite, even the first in the favourites order, so the
    // test shows that hiding wins over both. It is the sole member of Compras as well, which makes
    // that department disappear with it.
    in.layout.hidden = setOf({"2"});
    in.layout.favorites = setOf({"2", "1"});
    in.layout.favoriteOrder = list({"2", "1"});
    const PanelData data = PanelBuilder::build(in);
    EXPECT_EQ(idsOf(data.sections), list({"Ventas"}));
    EXPECT_EQ(numbersOf(data.favorites), list({"1"}));
    EXPECT_EQ(data.counts.value(PresenceFilter::all), 1);
    EXPECT_EQ(data.counts.value(PresenceFilter::favorites), 1);
    // The size is asserted, not just expected, because the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ(data.departments.size(), 1);
    EXPECT_EQ(data.departments[0].name, QStringLiteral("Ventas"));
    EXPECT_EQ(data.userCount, 1);
}

TEST_F(PanelBuild, ReceptionLeavesFavouritesToTheStripUntilASearchOrFilter)
{
    // Three users are below the limit, so the empty experience resolves to reception. The queue is
    // there to show that reception lists users only: its name contains the searched \"a\" and it
    // is available, yet no case expects number 9.
    PanelBuilder::Input in = input({ext("1", "Ana"), ext("2", "Bea"), ext("3", "Carla", PresenceState::talking),
                                    ext("9", "Cola", PresenceState::available, ExtensionType::queue)},
                                   std::nullopt);
    in.layout.favorites = setOf({"2", "3"});
    struct Case {
        PresenceFilter filter;
        const char *query;
        QStringList section;
    };
    // With no filter and no query, favourites 2 and 3 are left out of the section. Three spaces
    // count as no query. A real query or a filter brings favourites back among the results: \"a\"
    // finds all three users, and the available filter gives 1 and 2 because 3 is talking.
    for (const Case &c : {Case{PresenceFilter::all, "", list({"1"})},
                          Case{PresenceFilter::all, "   ", list({"1"})},
                          Case{PresenceFilter::all, "a", list({"1", "2", "3"})},
                          Case{PresenceFilter::available, "", list({"1", "2"})},
                          Case{PresenceFilter::offline, "", {}}}) {
        in.filter = c.filter;
        in.query = QString::fromUtf8(c.query);
        const PanelData data = PanelBuilder::build(in);
        EXPECT_EQ(data.experience, ConsoleExperience::reception);
        // The strip is the same in each case: neither the query nor the filter narrows it, not
        // even the offline filter, which matches nobody.
        EXPECT_EQ(numbersOf(data.favorites), list({"2", "3"}));
        EXPECT_FALSE(data.autoGrouped);
        if (c.section.isEmpty()) {
            EXPECT_TRUE(data.sections.isEmpty()) << "no empty reception section";
        } else {
            ASSERT_EQ(data.sections.size(), 1);
            EXPECT_EQ(data.sections[0].id, QStringLiteral("__all"));
            EXPECT_EQ(data.sections[0].title, QStringLiteral("Equipo"));
            EXPECT_EQ(numbersOf(data.sections[0].items), c.section) << c.query;
        }
        // Only the section is counted. In the first case this is 1, although the strip shows two
        // more extensions.
        EXPECT_EQ(data.visibleCount, c.section.size());
    }
}

TEST_F(PanelBuild, SearchMatchesNamesNumbersDepartmentsPeersAndNotes)
{
    // Each extension can be found through a different field: a number written with spaces, a
    // peer's name, a department with spaces around it, a note, and its own number.
    OperatorExtensionDTO spaced = withCall(ext("10", "Ana"), LiveCallState::talking, "+34 600 11 22 33");
    OperatorExtensionDTO peerNamed =
        withCall(ext("11", "Bea"), LiveCallState::talking, "600999888", std::nullopt, "Proveedor Ñandú");
    OperatorExtensionDTO department = inDept(ext("12", "Carla"), "  Atención al Cliente ");
    OperatorExtensionDTO noted = ext("13", "Dora");
    OperatorExtensionDTO plain = ext("2014", "Elena");
    PanelBuilder::Input in = input({spaced, peerNamed, department, noted, plain}, ConsoleExperience::switchboard);
    in.layout.groupMode = GroupMode::none;
    in.layout.sortMode = SortMode::number;
    in.layout.notes.insert(QStringLiteral("13"), QStringLiteral("Vuelve el lunes"));
    struct Case {
        const char *query;
        QStringList expected;
    };
    // Queries are trimmed and ignore case, and 600112233 finds the number written +34 600 11 22
    // 33. Accents do count, so nandu misses Ñandú. The words of a query are not tried one by one:
    // \"11 22\" does not find extension 11.
    for (const Case &c : {Case{"\t ana ", list({"10"})}, Case{"600112233", list({"10"})},
                          Case{"11 22", list({"10"})}, Case{"ñandú", list({"11"})},
                          Case{"nandu", {}}, Case{"600999", list({"11"})},
                          Case{"cliente ", list({"12"})}, Case{"LUNES", list({"13"})},
                          Case{"201", list({"2014"})}, Case{"x", {}}}) {
        in.query = QString::fromUtf8(c.query);
        const PanelData data = PanelBuilder::build(in);
        // value(0) yields a default section when the build returns none, so a query without
        // matches compares as an empty list instead of indexing out of range.
        EXPECT_EQ(numbersOf(data.sections.value(0).items), c.expected) << '"' << c.query << '"';
    }
}

TEST_F(PanelBuild, DepartmentScopeAndCountsIgnoreTheChosenFilter)
{
    // Queue 9 has no department while queue 8 belongs to Ventas. The pair separates what follows
    // the department from what follows the extension type.
    PanelBuilder::Input in = input({inDept(ext("1", "Ana"), "Ventas"), inDept(ext("2", "Bea", PresenceState::talking), "Ventas"),
                                    inDept(ext("3", "Carla"), "Soporte"),
                                    ext("9", "Cola", PresenceState::available, ExtensionType::queue),
                                    inDept(ext("8", "Cola ventas", PresenceState::available, ExtensionType::queue), "Ventas")},
                                   ConsoleExperience::switchboard);
    in.department = QStringLiteral("Ventas");
    PanelData all = PanelBuilder::build(in);
    EXPECT_EQ(idsOf(all.sections), list({"Ventas"}));
    // Queue 8 is listed under its own department, after the users of Ventas, with the talking user
    // first.
    EXPECT_EQ(numbersOf(all.sections[0].items), list({"2", "1", "8"}));
    in.filter = PresenceFilter::talking;
    const PanelData talking = PanelBuilder::build(in);
    EXPECT_EQ(numbersOf(talking.sections.value(0).items), list({"2"}));
    EXPECT_EQ(talking.counts, all.counts) << "counts do not follow the presence filter";
    // Users 1 and 2 make up the figure. Queue 8 appears in the section but is not counted, so
    // counts and visible items can differ.
    EXPECT_EQ(all.counts.value(PresenceFilter::all), 2) << "users of Ventas only, queues not counted";
    EXPECT_EQ(all.counts.value(PresenceFilter::talking), 1);
    EXPECT_EQ(all.counts.size(), 7);
    // Ventas and Soporte. Queue 9, which has no department, does not add an entry for extensions
    // without one.
    EXPECT_EQ(all.departments.size(), 2) << "departments do not follow the department filter";

    // No extension carries Colas as its department; it is the group title given to queues that
    // have none. The department filter accepts it as well and finds queue 9, but not queue 8,
    // which is grouped under Ventas.
    in.department = QStringLiteral("Colas");
    in.filter = PresenceFilter::all;
    EXPECT_EQ(numbersOf(PanelBuilder::build(in).sections.value(0).items), list({"9"}));
}

TEST_F(PanelBuild, SwitchboardGroupsAutomaticallyOnlyWhileNoUserHasADepartment)
{
    QList<OperatorExtensionDTO> exts{
        ext("1", "Ana"),       ext("2", "2"), ext("3", "Bea", PresenceState::offline),
        ext("4", "IA agente"), ext("9", "Cola", PresenceState::available, ExtensionType::queue),
        ext("7", "Menú", PresenceState::available, ExtensionType::ivr),
    };
    PanelBuilder::Input in = input(exts, ConsoleExperience::switchboard);
    // Both a user and an IVR are listed as services. Only user 4 moves to the services section;
    // IVR 7 stays in the section of its type.
    in.layout.services = setOf({"4", "7"});
    PanelData data = PanelBuilder::build(in);
    EXPECT_TRUE(data.autoGrouped);
    EXPECT_TRUE(data.departments.isEmpty());
    // Six extensions give six sections of one each: 1 is a named person, 2 is unnamed because its
    // name equals its number, 4 is a service, 7 and 9 go by type and 3 is offline.
    EXPECT_EQ(idsOf(data.sections), list({"__people", "__unnamed", "__services", "__type_ivr", "__type_queue",
                                          "__offline"}));
    EXPECT_EQ(data.sections.last().title, QStringLiteral("Desconectadas"));
    EXPECT_EQ(data.visibleCount, 6);

    in.layout.groupOffline = false;
    data = PanelBuilder::build(in);
    EXPECT_EQ(numbersOf(data.sections.value(0).items), list({"1", "3"})) << "offline stay among people";

    // One user with a department is enough to end automatic grouping. The spaces around the name
    // are trimmed, as the section id below shows.
    in.extensions[1] = inDept(in.extensions[1], " Ventas ");
    data = PanelBuilder::build(in);
    EXPECT_FALSE(data.autoGrouped);
    EXPECT_EQ(idsOf(data.sections), list({"Colas", "IVR", "Sin departamento", "Ventas"}));
    ASSERT_EQ(data.departments.size(), 2);
    EXPECT_EQ(data.departments[0].name, QStringLiteral("Sin departamento"));
    // Users 1, 3 and 4 are the three, so being offline or listed as a service does not take a user
    // out of the figure. The queue and the IVR have no department either, but are not counted.
    EXPECT_EQ(data.departments[0].total, 3);
    EXPECT_EQ(data.departments[1].name, QStringLiteral("Ventas"));
}

TEST_F(PanelBuild, GroupModesGiveTheirTitles)
{
    QList<OperatorExtensionDTO> exts{
        withCall(ext("1", "Ana"), LiveCallState::ringing), withDnd(ext("2", "Bea")),
        withDnd(ext("3", "Carla", PresenceState::talking)), ext("9", "Cola", PresenceState::available, ExtensionType::queue),
        inDept(ext("5", "Dora"), "Ventas")};
    struct Case {
        GroupMode mode;
        QStringList ids;
    };
    // In status mode the DND flag moves 2 to its own section although its state is available,
    // while the ringing call of 1, whose state is also available, opens no Sonando section. In
    // custom mode everything but 2 falls under Sin grupo, the queue included.
    for (const Case &c : {Case{GroupMode::status, list({"En llamada", "Disponible", "No molestar"})},
                          Case{GroupMode::type, list({"Personas", "Colas"})},
                          Case{GroupMode::custom, list({"Recepción", "Sin grupo"})},
                          Case{GroupMode::none, list({"Todas las extensiones"})},
                          Case{GroupMode::department, list({"Colas", "Sin departamento", "Ventas"})}}) {
        PanelBuilder::Input in = input(exts, ConsoleExperience::switchboard);
        in.layout.groupMode = c.mode;
        // The custom group is set for each mode, which shows that the other modes ignore it.
        in.layout.customGroups.insert(QStringLiteral("2"), QStringLiteral("Recepción"));
        const PanelData data = PanelBuilder::build(in);
        EXPECT_EQ(idsOf(data.sections), c.ids) << rawValue(c.mode).toStdString();
        // In these modes the title doubles as the id. Automatic grouping and reception use ids of
        // their own, such as __people or __all, with a separate title.
        for (const PanelSection &s : data.sections) {
            EXPECT_EQ(s.id, s.title);
            EXPECT_FALSE(s.items.isEmpty());
        }
    }
}

TEST_F(PanelBuild, FavouritesFollowTheOperatorsOrderThenTheLocaleAndStayInTheirSections)
{
    PanelBuilder::Input in = input({ext("10", "Ana"), ext("9", "Bea"), ext("30", "Carla"), ext("30", "Otra Carla"),
                                    ext("40", "Dora")},
                                   ConsoleExperience::switchboard);
    in.layout.groupMode = GroupMode::none;
    in.layout.sortMode = SortMode::name;
    // The set decides who is a favourite and the order list only arranges them. Number 77 is in
    // both but no extension has it, and 40 is in the order without being a favourite; neither
    // reaches the strip.
    in.layout.favorites = setOf({"10", "9", "30", "77"});
    in.layout.favoriteOrder = list({"30", "77", "40"});
    const PanelData data = PanelBuilder::build(in);
    ASSERT_EQ(data.favorites.size(), 3);
    // 30 comes first as the only one placed by the order list; the rest follow by number, 9 before
    // 10, not by name or as text.
    EXPECT_EQ(numbersOf(data.favorites), list({"30", "9", "10"}));
    EXPECT_EQ(data.favorites[0].name, QStringLiteral("Carla")) << "the first extension of a shared number";
    // Both extensions numbered 30 count as favourites here, though the strip shows one. Names
    // alone would put Dora before Otra Carla; being a favourite moves the second 30 ahead of 40.
    EXPECT_EQ(numbersOf(data.sections.value(0).items), list({"10", "9", "30", "30", "40"}))
        << "favourites first in their section, by the sort mode";
}

// The build sorts through keys made once per extension and section; its
// orders must be exactly those of the public predicates.
TEST_F(PanelBuild, BuiltOrdersAreThoseOfThePredicates)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const char *names[] = {"Ana", "ana", "Álvaro", "10", "9", "Ext. 7", "éxtasis", "Zoe", "  ", "Ñu", "Óscar", "Bea 10",
                           "Bea 9"};
    const char *departments[] = {"Ventas", "ventas", "Ávila", "Zona", "Soporte 10", "Soporte 9", ""};
    QList<OperatorExtensionDTO> exts;
    // The moduli spread names, states, DND, calls and departments over 60 extensions with many
    // ties. Every seventh is +5, so nine share that number; the others run down from 993 for i =
    // 1, apart from a few 2A, which is no integer.
    for (int i = 0; i < 60; ++i) {
        OperatorExtensionDTO e = ext(i % 7 == 0 ? "+5" : i % 11 == 0 ? "2A" : "", names[i % 13],
                                     PresenceState((i * 5) % 6));
        if (e.number.isEmpty())
            e.number = QString::number(1000 - i * 7);
        e.dnd = i % 4 == 0;
        if (i % 3 == 0)
            e = withCall(e, LiveCallState(i % 3), "600", t0.addSecs(i % 5));
        e.department = QString::fromUtf8(departments[i % 7]);
        exts.append(e);
    }
    for (SortMode mode : allSortModes) {
        for (GroupMode group : allGroupModes) {
            PanelBuilder::Input in = input(exts, ConsoleExperience::switchboard);
            in.layout.sortMode = mode;
            in.layout.groupMode = group;
            // 993 belongs to one extension and +5 to nine, so a single favourite number can lift
            // several items.
            in.layout.favorites = setOf({"993", "+5"});
            const PanelData data = PanelBuilder::build(in);
            QList<PanelSection> resorted = data.sections;
            // Starting from the reverse of the built order makes the predicate do the work. Only
            // sections that tie can end up the other way round, which is why keys are compared
            // below instead of ids.
            std::reverse(resorted.begin(), resorted.end());
            stableSort(resorted, [&](const auto &a, const auto &b) { return compareSections(a, b, in.layout); });
            for (const PanelSection &s : data.sections) {
                // Members are collected in the order of the input list before sorting. The sort is
                // stable, so ties must start out in the same order the build saw.
                QList<OperatorExtensionDTO> expected;
                for (const OperatorExtensionDTO &e : exts) {
                    if (PanelBuilder::groupKey(e, in.layout) == s.id)
                        expected.append(e);
                }
                stableSort(expected, [&](const auto &a, const auto &b) { return compareItems(a, b, in.layout); });
                EXPECT_EQ(numbersOf(s.items), numbersOf(expected)) << rawValue(mode).toStdString() << " in " << s.id.toStdString();
            }
            // Sections whose keys tie (Ventas, ventas) may come either way round.
            QStringList builtKeys, expectedKeys;
            for (const PanelSection &s : data.sections)
                builtKeys << sectionOrderKey(s, in.layout).second;
            for (const PanelSection &s : resorted)
                expectedKeys << sectionOrderKey(s, in.layout).second;
            EXPECT_EQ(builtKeys, expectedKeys) << rawValue(group).toStdString();
        }
    }
    // Reception is set explicitly because 60 users would otherwise select switchboard. With a
    // filter on, matching users appear in the one section, so the expected list is simply the
    // matches in reception order.
    PanelBuilder::Input in = input(exts, ConsoleExperience::reception);
    in.filter = PresenceFilter::talking;
    QList<OperatorExtensionDTO> expected;
    for (const OperatorExtensionDTO &e : exts) {
        if (PanelBuilder::matchesFilter(e, in.filter, {}))
            expected.append(e);
    }
    stableSort(expected, compareReceptionItems);
    EXPECT_EQ(numbersOf(PanelBuilder::build(in).sections.value(0).items), numbersOf(expected));
}

// The builder reuses what depends only on the extensions and the hidden set
// while the list is the same; a change to either, made in place, must show.
TEST_F(PanelBuild, ChangesToTheSameListShowInTheNextBuild)
{
    PanelBuilder::Input in = input({inDept(ext("1", "Ana"), "Ventas"), ext("2", "Bea")}, ConsoleExperience::switchboard);
    in.layout.favorites = setOf({"2"});
    // This first build gives the builder something to reuse; the steps after it would prove little
    // if nothing had been built from this list before. The two entries are Ventas and the one for
    // users without a department.
    ASSERT_EQ(PanelBuilder::build(in).departments.size(), 2);
    // The list object stays the same and only an element changes, so recognising the list by
    // identity alone would return the old departments.
    in.extensions[0].department.reset();
    PanelData data = PanelBuilder::build(in);
    EXPECT_TRUE(data.departments.isEmpty());
    EXPECT_TRUE(data.autoGrouped);
    in.extensions[1].name = QStringLiteral("Beatriz");
    EXPECT_EQ(PanelBuilder::build(in).favorites.value(0).name, QStringLiteral("Beatriz"));
    // Here the extensions are untouched and only the hidden set changes, the other thing the
    // reused part depends on.
    in.layout.hidden = setOf({"2"});
    data = PanelBuilder::build(in);
    EXPECT_TRUE(data.favorites.isEmpty());
    EXPECT_EQ(data.userCount, 1);
    // setDefault acts on the whole process, not just on this input. Only extension 1 is still
    // visible, so no order can shift with the locale and the two panels can be compared as a
    // whole.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(PanelBuilder::build(in), data) << "a locale change rebuilds the same figures";
}

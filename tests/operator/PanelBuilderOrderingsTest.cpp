// The panel's orders and the shared stable sort: each order on the cases that
// tell a locale-aware, stable, favourites-first order from a naive one.
#include "operator/OperatorLayout.h"
#include "operator/PanelOrderings.h"
#include "operator/PanelSorting.h"
#include "operator/PanelBuilderSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace panel_test;

namespace {

// The locale member lives as long as the fixture, which gtest creates anew for each test, so it is
// in place before any comparison runs.
class PanelOrderings : public ::testing::Test {
    SpanishLocale m_locale;
};

// The order is a plain function pointer, so this takes free functions on two strings; an order
// that needs a layout goes through a capturing lambda instead, as in sortedItems.
QStringList sortedTexts(QStringList texts, bool (*before)(const QString &, const QString &))
{
    stableSort(texts, before);
    return texts;
}

// The result is reduced to numbers, so extensions in one test need different numbers to be told
// apart.
QStringList sortedItems(QList<OperatorExtensionDTO> items, const OperatorLayout &layout)
{
    stableSort(items, [&](const auto &a, const auto &b) { return compareItems(a, b, layout); });
    return numbersOf(items);
}

// Without a title the id serves as both. The section has no items, so its place can come only from
// its id, title and the layout.
PanelSection section(const char *id, const char *title = nullptr)
{
    return PanelSection::counting(QString::fromUtf8(id), QString::fromUtf8(title ? title : id), {});
}

} // namespace

TEST_F(PanelOrderings, StableSortKeepsEqualElementsAndNeverDropsAny)
{
    int calls = 0;
    const auto counting = [&](const QString &a, const QString &b) {
        ++calls;
        return a < b;
    };
    QStringList empty;
    stableSort(empty, counting);
    QStringList one = list({"x"});
    stableSort(one, counting);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(one, list({"x"}));
    EXPECT_EQ(calls, 0) << "lists of zero or one element do not consult the order";

    // An element equal to another is kept as a separate entry: two b go in and two come out.
    QStringList twins = list({"b", "a", "b"});
    stableSort(twins, counting);
    EXPECT_EQ(twins, list({"a", "b", "b"}));

    // Equal under a case-blind order: the incoming order stays.
    QList<DepartmentInfo> departments{{QStringLiteral("Ventas")}, {QStringLiteral("VENTAS")},
                                      {QStringLiteral("ventas")}};
    stableSort(departments, compareDepartmentNames);
    EXPECT_EQ(departments.value(0).name, QStringLiteral("Ventas"));
    EXPECT_EQ(departments.value(1).name, QStringLiteral("VENTAS"));
    EXPECT_EQ(departments.value(2).name, QStringLiteral("ventas"));
}

TEST_F(PanelOrderings, TextOrdersCompareDigitsCaseAndAccentsTheirOwnWay)
{
    // Digit runs compare by value, so 9 comes before 10; as plain text 10 and 100 would lead. The
    // next two checks add that case is ignored, since E would otherwise sort before e.
    EXPECT_EQ(sortedTexts(list({"10", "9", "100", "2"}), compareFavoriteNumbers), list({"2", "9", "10", "100"}));
    EXPECT_TRUE(compareFavoriteNumbers(QStringLiteral("ext9"), QStringLiteral("Ext10")));
    EXPECT_FALSE(compareFavoriteNumbers(QStringLiteral("Ext10"), QStringLiteral("ext9")));

    const auto department = [](const char *a, const char *b) {
        return compareDepartmentNames(DepartmentInfo{QString::fromUtf8(a)}, DepartmentInfo{QString::fromUtf8(b)});
    };
    // The opposite of the favourites order: at the first difference 1 is less than 9, so Soporte
    // 10 comes first. Using one comparison for both would break one of them.
    EXPECT_TRUE(department("Soporte 10", "Soporte 9")) << "department digits compare one by one";
    EXPECT_TRUE(department("administración", "Ventas")) << "case ignored";
    // False in both directions means a tie, and the stable sort then keeps the incoming order.
    EXPECT_FALSE(department("Ventas", "VENTAS"));
    EXPECT_FALSE(department("VENTAS", "Ventas"));

    // By code point the first letters are Z U+005A, a U+0061, z U+007A and É U+00C9. É must be
    // compared in its composed form: split into E and an accent it would start at U+0045 and come
    // first.
    EXPECT_EQ(sortedTexts(list({"alfa", "Zeta", "Éxito", "zona"}), plainTextLess),
              list({"Zeta", "alfa", "zona", "Éxito"}));
    const QString composed = QStringLiteral("\u00e9");
    const QString decomposed = QStringLiteral("e\u0301");
    EXPECT_FALSE(plainTextLess(composed, decomposed)) << "compared after canonical normalisation";
    EXPECT_FALSE(plainTextLess(decomposed, composed));
    // Code points, not UTF-16 units: U+1F600 sorts after U+FF21.
    EXPECT_TRUE(plainTextLess(QStringLiteral("\uff21"), QString::fromUcs4(U"\U0001F600")));
}

TEST_F(PanelOrderings, SetDifferences)
{
    const QSet<QString> set{QStringLiteral("1"), QStringLiteral("2")};
    // Repeated values and values not in the set do no harm: taking 2, 2 and 7 from {1, 2} leaves
    // {1}.
    EXPECT_EQ(setDifference(set, list({"2", "2", "7"})), QSet<QString>{QStringLiteral("1")});
    EXPECT_EQ(setDifference(set, list({"7", "8"})), set);
    EXPECT_TRUE(setDifference(QSet<QString>{}, list({"1"})).isEmpty());
    EXPECT_EQ(setDifference(set, QSet<QString>{QStringLiteral("1"), QStringLiteral("9")}),
              QSet<QString>{QStringLiteral("2")});
    // A QSet has no defined iteration order, so the members are sorted before the comparison.
    QStringList members = membersOf(set);
    members.sort();
    EXPECT_EQ(members, list({"1", "2"}));
}

TEST_F(PanelOrderings, NumbersReadAsWholeIntegersElseByLocale)
{
    struct Case {
        const char *x, *y;
        bool xFirst, yFirst;
    };
    // +5 and 5 tie by value. 2A, a lone + and a 5 with a leading space are not read as integers
    // and fall back to the locale. The two largest 64-bit values differ by one, which a conversion
    // to double would lose.
    for (const Case &c : {Case{"20", "100", true, false}, Case{"+5", "5", false, false}, Case{"-5", "3", true, false},
                          Case{"2A", "20", true, false}, Case{"+", "1", true, false},
                          Case{"9223372036854775807", "9223372036854775806", false, true},
                          Case{"-9223372036854775808", "0", true, false}, Case{" 5", "5", true, false}}) {
        // Each pair is checked both ways, because only two false results distinguish a tie from an
        // order.
        EXPECT_EQ(compareNumbers(QString::fromUtf8(c.x), QString::fromUtf8(c.y)), c.xFirst) << c.x << " vs " << c.y;
        EXPECT_EQ(compareNumbers(QString::fromUtf8(c.y), QString::fromUtf8(c.x)), c.yFirst) << c.y << " vs " << c.x;
    }
}

TEST_F(PanelOrderings, NamesPutNamedFirstThenDisplayNamesWithDigitRunsByValue)
{
    // An extension whose name equals its number counts as unnamed and goes after a named one, even
    // when both have the same number.
    EXPECT_TRUE(compareNames(ext("10", "Zoe"), ext("10", "10")));
    EXPECT_FALSE(compareNames(ext("10", "10"), ext("10", "Zoe")));
    EXPECT_TRUE(compareNames(ext("9", "9"), ext("10", "10"))) << "'Ext. 9' before 'Ext. 10'";
    EXPECT_TRUE(compareNames(ext("1", "ana"), ext("2", "Bea"))) << "letter case ignored";
    EXPECT_TRUE(compareNames(ext("1", "Álvaro"), ext("2", "Beatriz"))) << "accented letters in their place";
}

TEST_F(PanelOrderings, ItemsPutFavouritesFirstThenFollowTheSortMode)
{
    // The instant itself is arbitrary; what matters is the 60 seconds between the two calls in the
    // list.
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    const auto items = QList<OperatorExtensionDTO>{
        ext("300", "Carla"),                                                          // available
        withDnd(ext("20", "Ana")),                                                    // dnd flag: ranks as dnd
        withDnd(withCall(ext("100", "Berta", PresenceState::talking), LiveCallState::talking, "1", t0)),
        withCall(ext("5", "Zoe", PresenceState::ringing), LiveCallState::ringing, "2", t0.addSecs(60)),
        ext("+5", "5"),                                                               // unnamed, available
        ext("7", "Dora", PresenceState::offline),
    };
    struct Case {
        SortMode mode;
        QStringList favorites;
        QStringList expected;
    };
    for (const Case &c : {
             // By status, 100 ranks as talking despite its DND flag, then 5 ringing, 300 and +5
             // available, 20 DND and 7 offline. Favourites come first but are sorted among
             // themselves by the same mode: given as 7, 20 they come out as 20, 7.
             Case{SortMode::status, {}, list({"100", "5", "300", "+5", "20", "7"})},
             Case{SortMode::status, list({"7", "20"}), list({"20", "7", "100", "5", "300", "+5"})},
             Case{SortMode::name, {}, list({"20", "100", "300", "7", "5", "+5"})},
             Case{SortMode::name, list({"+5"}), list({"+5", "20", "100", "300", "7", "5"})},
             Case{SortMode::number, {}, list({"5", "+5", "7", "20", "100", "300"})},
             Case{SortMode::number, list({"300", "100"}), list({"100", "300", "5", "+5", "7", "20"})},
             // Later call first; idle ones by rank only, equal ranks as sent.
             Case{SortMode::recent, {}, list({"5", "100", "300", "+5", "20", "7"})},
             Case{SortMode::recent, list({"7"}), list({"7", "5", "100", "300", "+5", "20"})},
         }) {
        OperatorLayout layout;
        layout.sortMode = c.mode;
        layout.favorites = QSet<QString>(c.favorites.begin(), c.favorites.end());
        EXPECT_EQ(sortedItems(items, layout), c.expected) << rawValue(c.mode).toStdString();
    }
}

TEST_F(PanelOrderings, ReceptionPutsOfflineLastAndIgnoresCallsAndFavourites)
{
    // Those not offline come first, by name: Bea, Carla, Zoe, then the unnamed 12. The offline
    // ones repeat the pattern with Ana and the unnamed 4. Zoe's call earns no precedence, and the
    // order takes no layout, so favourites cannot affect it.
    QList<OperatorExtensionDTO> items{
        ext("1", "Ana", PresenceState::offline),
        ext("12", "12"),
        withCall(ext("2", "Zoe", PresenceState::talking), LiveCallState::talking),
        ext("3", "Bea", PresenceState::ringing),
        ext("4", "4", PresenceState::offline),
        ext("5", "Carla"),
    };
    stableSort(items, compareReceptionItems);
    EXPECT_EQ(numbersOf(items), list({"3", "5", "2", "12", "1", "4"}));
}

TEST_F(PanelOrderings, SectionOrdersPerGroupMode)
{
    // The input is shuffled. People, unnamed and services have fixed places at the front and
    // offline at the end; the type sections between them follow their ids alphabetically.
    QList<PanelSection> autos{section("__offline"),          section("__type_queue"), section("__services"),
                              section("__type_ring_group"), section("__unnamed"),    section("__type_ivr"),
                              section("__people"),          section("__type_conference")};
    stableSort(autos, compareAutoSections);
    EXPECT_EQ(idsOf(autos), list({"__people", "__unnamed", "__services", "__type_conference", "__type_ivr",
                                  "__type_queue", "__type_ring_group", "__offline"}));

    struct Case {
        GroupMode mode;
        QStringList titles;
        QStringList expected;
    };
    // Department and custom titles sort as text without regard to case, but an accented initial
    // goes after Z, so Zona precedes Ávila, unlike extension names. Type and status titles follow
    // a fixed sequence that is not alphabetical: Personas leads and Otros closes, En llamada leads
    // and Desconectado closes.
    for (const Case &c : {
             Case{GroupMode::department, list({"Ventas", "administración", "Soporte"}),
                  list({"administración", "Soporte", "Ventas"})},
             Case{GroupMode::department, list({"Ávila", "Zona"}), list({"Zona", "Ávila"})},
             Case{GroupMode::custom, list({"Sin grupo", "Colas", "caja"}), list({"caja", "Colas", "Sin grupo"})},
             Case{GroupMode::type, list({"Otros", "Conferencias", "IVR", "Colas", "Grupos de timbrado", "Personas"}),
                  list({"Personas", "Grupos de timbrado", "Colas", "IVR", "Conferencias", "Otros"})},
             Case{GroupMode::status,
                  list({"Desconectado", "No molestar", "Disponible", "En espera", "Sonando", "En llamada"}),
                  list({"En llamada", "Sonando", "En espera", "Disponible", "No molestar", "Desconectado"})},
         }) {
        OperatorLayout layout;
        layout.groupMode = c.mode;
        QList<PanelSection> sections;
        for (const QString &t : c.titles)
            sections.append(PanelSection::counting(t, t, {}));
        stableSort(sections, [&](const auto &a, const auto &b) { return compareSections(a, b, layout); });
        EXPECT_EQ(idsOf(sections), c.expected) << rawValue(c.mode).toStdString();
    }
}

// The panel screen's list rules: balancing group cards over columns, the
// order of group cards and when the arrangement is extended, the columns'
// geometry, the favourite keys, the no-match message, the reception
// subtitle, the hidden menu's order and the section counters.
#include "operator/PanelBuilderSupport.h"
#include "operator/views/panel/PanelSections.h"
#include "operator/views/panel/SectionSummary.h"

#include <gtest/gtest.h>

namespace {

// The counters are set apart from the items and are not checked against them: section("s", 3) has
// three items, s0 to s2, yet zero free. Tests can so vary size and counters independently.
PanelSection section(const char *id, int items, int active = 0, int ringing = 0, int free = 0)
{
    PanelSection s;
    s.id = QString::fromUtf8(id);
    s.title = s.id;
    for (int i = 0; i < items; ++i) {
        OperatorExtensionDTO e;
        e.number = s.id + QString::number(i);
        s.items.append(e);
    }
    s.activeCount = active;
    s.ringingCount = ringing;
    s.freeCount = free;
    return s;
}

// An empty column stays in the result as an empty list, so the number of columns is compared along
// with their contents.
QList<QStringList> ids(const QList<QList<PanelSection>> &columns)
{
    QList<QStringList> out;
    for (const auto &c : columns) {
        QStringList col;
        for (const PanelSection &s : c)
            col.append(s.id);
        out.append(col);
    }
    return out;
}

QStringList ids(const QList<PanelSection> &sections)
{
    QStringList out;
    for (const PanelSection &s : sections)
        out.append(s.id);
    return out;
}

QStringList keys(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *k : list)
        out.append(QString::fromUtf8(k));
    return out;
}

} // namespace

// Sections are taken in their given order, each going to the lightest column so far. With sizes
// 10, 2 and 2, a goes left, b goes right, and c joins b because the right column is still far
// lighter than the left.
TEST(PanelSectionsRules, BalancedColumns)
{
    const struct {
        const char *what;
        QList<PanelSection> sections;
        int count;
        // Ids of the folded sections. In the folded case a counts as 2 instead of 40, so b goes
        // right and c returns left, under a; unfolded, a would outweigh b and c together. The tie
        // case also needs a section without items to weigh something, or b would tie again and
        // land left with a.
        QSet<QString> folded;
        QList<QStringList> expected;
    } cases[] = {
        {"10, 2, 2 in two columns", {section("a", 10), section("b", 2), section("c", 2)}, 2, {},
         {keys({"a"}), keys({"b", "c"})}},
        {"ties go left", {section("a", 0), section("b", 0)}, 2, {}, {keys({"a"}), keys({"b"})}},
        {"a folded section weighs 2", {section("a", 40), section("b", 5), section("c", 5)}, 2, {QStringLiteral("a")},
         {keys({"a", "c"}), keys({"b"})}},
        {"no sections", {}, 3, {}, {{}, {}, {}}},
        {"one column keeps the order", {section("a", 1), section("b", 9), section("c", 3)}, 1, {},
         {keys({"a", "b", "c"})}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(PanelSections::balancedColumns(c.sections, c.count, c.folded)), c.expected) << c.what;
}

TEST(PanelSectionsRules, ArrangementOrderAndReconcile)
{
    // Ventas and Admin have the same size on purpose: they show that sorting by size keeps the
    // built order between equals.
    const QList<PanelSection> built{section("Ventas", 3), section("Soporte", 8), section("Admin", 3)};

    // Not auto-grouped, nothing arranged: biggest first, equal sizes in built order.
    auto a = PanelSections::arrangedSections(built, false, {});
    // An assertion that stops the test, since the next line dereferences the optional, which is
    // undefined when it is empty. The reconcile list and the sections are checked separately
    // because they can differ: here the list is by size while the sections still stand as built.
    ASSERT_TRUE(a.reconcile.has_value());
    EXPECT_EQ(*a.reconcile, keys({"Soporte", "Ventas", "Admin"}));
    EXPECT_EQ(ids(a.sections), keys({"Ventas", "Soporte", "Admin"})) << "unplaced keys keep the built order";

    // Auto-grouped: the built order; placed keys first in their place.
    a = PanelSections::arrangedSections(built, true, keys({"Admin", "Ventas"}));
    ASSERT_TRUE(a.reconcile.has_value());
    // The list names every built key in its default order, including Admin and Ventas, which
    // already have a place; it does not repeat the arrangement.
    EXPECT_EQ(*a.reconcile, keys({"Ventas", "Soporte", "Admin"}));
    EXPECT_EQ(ids(a.sections), keys({"Admin", "Ventas", "Soporte"}));

    // Every key placed (and a stale one): nothing to reconcile.
    a = PanelSections::arrangedSections(built, false, keys({"Gone", "Admin", "Soporte", "Ventas"}));
    // Gone matches no built section: it neither appears in the result nor counts as a reason to
    // reconcile.
    EXPECT_FALSE(a.reconcile.has_value());
    EXPECT_EQ(ids(a.sections), keys({"Admin", "Soporte", "Ventas"}));

    EXPECT_FALSE(PanelSections::arrangedSections({}, false, {}).reconcile.has_value()) << "an empty panel never asks";
}

TEST(PanelSectionsRules, ColumnsGeometry)
{
    // 900 points wide: 868 usable.
    EXPECT_EQ(PanelSections::columnCount(868, PanelDensity::comfortable, 3), 3);
    // The expected widths leave 14 between columns: (868 - 2 * 14) / 3 = 280, and for two columns
    // (868 - 14) / 2 = 427.
    EXPECT_EQ(PanelSections::columnWidth(868, 3), 280);
    EXPECT_EQ(PanelSections::columnCount(868, PanelDensity::compact, 5), 3);
    EXPECT_EQ(PanelSections::columnCount(868, PanelDensity::large, 3), 2);
    EXPECT_EQ(PanelSections::columnWidth(868, 2), 427);
    // One section: one column of the whole width, whatever the density.
    for (PanelDensity d : allPanelDensities) {
        EXPECT_EQ(PanelSections::columnCount(868, d, 1), 1);
        EXPECT_EQ(PanelSections::columnWidth(868, 1), 868);
    }
    // Too narrow for one column still gives one; no sections still one.
    EXPECT_EQ(PanelSections::columnCount(100, PanelDensity::large, 4), 1);
    // 2000 is wide enough for several columns, so here it is the number of sections that holds the
    // count down, with one as the floor.
    EXPECT_EQ(PanelSections::columnCount(2000, PanelDensity::large, 0), 1);

    EXPECT_EQ(PanelSections::cardMinWidth(PanelDensity::compact), 150);
    EXPECT_EQ(PanelSections::cardMinWidth(PanelDensity::comfortable), 210);
    EXPECT_EQ(PanelSections::cardMinWidth(PanelDensity::large), 280);
    EXPECT_EQ(PanelSections::cardSpacing(PanelDensity::compact), 8);
    EXPECT_EQ(PanelSections::cardSpacing(PanelDensity::large), 12);
}

TEST(PanelSectionsRules, FavoriteKeys)
{
    QList<OperatorExtensionDTO> favs;
    for (int i = 0; i < 12; ++i) {
        OperatorExtensionDTO e;
        e.number = QString::number(100 + i);
        favs.append(e);
    }
    // Keys follow the position in the list, from 1 to 9: 100 gets 1 and 108 gets 9, while 109, the
    // tenth, gets none.
    const auto k = PanelSections::favoriteKeys(favs);
    EXPECT_EQ(k.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(k.value(QString::number(100 + i)), i + 1);
    EXPECT_FALSE(k.contains(QStringLiteral("109")));

    // A number met twice keeps its first key.
    favs[4].number = QStringLiteral("101");
    // 101 now stands at positions 2 and 5 and keeps key 2. The repeat still uses up key 5: were it
    // skipped, 109 would move up to the ninth key.
    const auto twice = PanelSections::favoriteKeys(favs);
    EXPECT_EQ(twice.value(QStringLiteral("101")), 2);
    EXPECT_FALSE(twice.contains(QStringLiteral("109")));
}

TEST(PanelSectionsRules, Texts)
{
    const struct {
        const char *query;
        PresenceFilter presence;
        std::optional<QString> department;
        const char *expected;
    } messages[] = {
        {"", PresenceFilter::all, std::nullopt, "No hay extensiones visibles (¿las ocultaste todas?)."},
        {"ana", PresenceFilter::available, std::nullopt, "Ninguna extensión con «ana», estado «Libres»."},
        {"zz", PresenceFilter::dnd, QStringLiteral("Ventas"),
         "Ninguna extensión con «zz», estado «No molestar», departamento «Ventas»."},
        {"", PresenceFilter::all, QStringLiteral("Soporte"), "Ninguna extensión con departamento «Soporte»."},
        {"", PresenceFilter::favorites, std::nullopt,
         "Ningún favorito a la vista: marca extensiones con ★ para tenerlas aquí."},
        {"ana", PresenceFilter::favorites, QStringLiteral("Ventas"),
         "Ninguna extensión con «ana», departamento «Ventas» entre tus favoritos."},
    };
    // An empty query, the all filter and an unset department add nothing to the message. The
    // favourites filter is not named as a state: it changes the ending, or the whole sentence when
    // it stands alone.
    for (const auto &m : messages)
        EXPECT_EQ(PanelSections::noMatchMessage(QString::fromUtf8(m.query), m.presence, m.department),
                  QString::fromUtf8(m.expected));

    // People are counted from the items and the free ones from the section's counter. Only 1 takes
    // the singular, so 0 reads as a plural.
    EXPECT_EQ(PanelSections::receptionSubtitle(section("s", 1, 0, 0, 1)), QStringLiteral("1 persona · 1 libre"));
    EXPECT_EQ(PanelSections::receptionSubtitle(section("s", 2, 2, 0, 0)), QStringLiteral("2 personas · 0 libres"));
    EXPECT_EQ(PanelSections::receptionSubtitle(section("s", 12, 0, 0, 1)), QStringLiteral("12 personas · 1 libre"));

    OperatorExtensionDTO ana;
    ana.number = QStringLiteral("203");
    ana.name = QStringLiteral("Ana Ruiz");
    // The expected title is built from displayName(), so this checks the prefix and separator
    // without fixing how a name is displayed.
    EXPECT_EQ(PanelSections::noteDialogTitle(ana), QStringLiteral("Nota local · ") + ana.displayName());
    EXPECT_EQ(PanelSections::noteDialogTitle(std::nullopt), QStringLiteral("Nota local"));

    // The user's locale orders the labels (Spanish here, as in the field).
    const panel_test::SpanishLocale spanish;
    // Comparing raw characters would give Ext. 10, Ext. 9, ana (103), as capitals come before
    // small letters and 1 before 9. The expected order needs a comparison that ignores case and
    // reads digits as numbers.
    const auto sorted = PanelSections::sortedHiddenEntries({{QStringLiteral("10"), QStringLiteral("Ext. 10")},
                                                            {QStringLiteral("9"), QStringLiteral("Ext. 9")},
                                                            {QStringLiteral("103"), QStringLiteral("ana (103)")}});
    QStringList labels;
    for (const auto &e : sorted)
        labels.append(e.label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("ana (103)"), QStringLiteral("Ext. 9"), QStringLiteral("Ext. 10")}));
}

TEST(PanelSectionsRules, SummaryChips)
{
    // Flattens each chip to "symbol text/tooltip", so one list comparison covers the chips, their
    // order and all three strings.
    const auto texts = [](const PanelSection &s, bool compact) {
        QStringList out;
        for (const auto &c : SectionSummary::chips(s, compact))
            out.append(c.symbol + QLatin1Char(' ') + c.text + QLatin1Char('/') + c.tooltip);
        return out;
    };
    // 2 ringing among 5 active: 3 talking.
    EXPECT_EQ(texts(section("s", 9, 5, 2, 4), false),
              (QStringList{QStringLiteral("bell.fill 2 sonando/2 sonando"), QStringLiteral("phone.fill 3 hablando/3 hablando"),
                           QStringLiteral("checkmark.circle.fill 4 libres/4 libres")}));
    // The compact form cuts the text to the number but keeps the words in the tooltip, and drops
    // the free chip although four are free.
    EXPECT_EQ(texts(section("s", 9, 5, 2, 4), true),
              (QStringList{QStringLiteral("bell.fill 2/2 sonando"), QStringLiteral("phone.fill 3/3 hablando")}));
    // The full form shows the free chip even at 0; the compact form shows nothing here.
    EXPECT_EQ(texts(section("s", 3), false), QStringList{QStringLiteral("checkmark.circle.fill 0 libres/0 libres")});
    // With no ringing and no talking calls, nothing is left for the compact form to show.
    EXPECT_TRUE(texts(section("s", 3), true).isEmpty());
    // Only ringing: no talking chip.
    EXPECT_EQ(texts(section("s", 3, 1, 1, 0), true), QStringList{QStringLiteral("bell.fill 1/1 sonando")});
}

/*
 * Holds the panel's layout arithmetic, ordering and message texts as free functions that work only
 * on their arguments. Order, column count, column width and distribution are separate steps, so a
 * caller can combine them and each can be checked alone. The widths assume a gap of 14 px between
 * columns, a number shared by columnCount and columnWidth.
 */
#include "operator/views/panel/PanelSections.h"

#include "operator/PanelSorting.h"

#include <algorithm>

namespace PanelSections {

QList<QList<PanelSection>> balancedColumns(const QList<PanelSection> &sections, int count,
                                           const QSet<QString> &collapsed)
{
    // A count of zero or less yields an empty list, and the sections are then not placed at all.
    QList<QList<PanelSection>> columns(std::max(count, 0));
    if (columns.isEmpty())
        return columns;
    QList<qsizetype> weight(columns.size(), 0);
    for (const PanelSection &s : sections) {
        // Each section goes to the lightest column so far, the leftmost on a tie. Its weight is
        // its items plus 2 for the header, or just 2 when folded. Sections of 5, 1 and 1 items in
        // two columns weigh 7, 3 and 3, so the last two end up together in the second column.
        const auto lightest = std::min_element(weight.begin(), weight.end()) - weight.begin();
        columns[lightest].append(s);
        weight[lightest] += collapsed.contains(s.id) ? 2 : s.items.size() + 2;
    }
    return columns;
}

Arrangement arrangedSections(const QList<PanelSection> &sections, bool autoGrouped, const QStringList &arrangement)
{
    Arrangement out;
    QList<PanelSection> keyed = sections;
    // This order, largest section first, only feeds the key list offered in reconcile; the
    // sections returned are sorted from the untouched input below.
    if (!autoGrouped)
        stableSort(keyed, [](const PanelSection &a, const PanelSection &b) { return a.items.size() > b.items.size(); });
    QStringList keys;
    keys.reserve(keyed.size());
    bool missing = false;
    for (const PanelSection &s : keyed) {
        keys.append(s.id);
        missing = missing || !arrangement.contains(s.id);
    }
    // Filled as soon as one section is absent from the saved arrangement, and then with the keys
    // of all sections, not just the new ones.
    if (!keys.isEmpty() && missing)
        out.reconcile = keys;

    QHash<QString, int> place;
    for (int i = 0; i < arrangement.size(); ++i)
        place.insert(arrangement.at(i), i);
    // Sections without a saved place share the highest value and so follow all the placed ones.
    const auto indexOf = [&place](const QString &key) { return place.value(key, std::numeric_limits<int>::max()); };
    out.sections = sections;
    stableSort(out.sections,
               [&indexOf](const PanelSection &a, const PanelSection &b) { return indexOf(a.id) < indexOf(b.id); });
    return out;
}

int columnCount(int usableWidth, PanelDensity density, int sectionCount)
{
    const int step = density == PanelDensity::large ? 314 : 274;
    // Each step is a column of 300 or 260 px plus its gap, and the added 14 makes up for the last
    // column having none. At 534 px, 548 / 274 gives 2 columns; at 533 it gives 1.
    const int fit = (usableWidth + 14) / step;
    // Never more columns than sections, but at least one even when there are none.
    return std::max(1, std::min(fit, sectionCount));
}

int columnWidth(int usableWidth, int columns)
{
    // Two columns in 534 px are 260 wide. The division rounds down, so a few pixels may stay
    // unused at the right.
    return columns <= 0 ? usableWidth : (usableWidth - (columns - 1) * 14) / columns;
}

int cardMinWidth(PanelDensity density)
{
    switch (density) {
    case PanelDensity::compact:
        return 150;
    case PanelDensity::comfortable:
        return 210;
    case PanelDensity::large:
        return 280;
    }
    return 210;
}

int cardSpacing(PanelDensity density)
{
    return density == PanelDensity::compact ? 8 : 12;
}

QHash<QString, int> favoriteKeys(const QList<OperatorExtensionDTO> &favorites)
{
    QHash<QString, int> keys;
    // Only the first nine places get a digit. A repeated number keeps its first digit yet still
    // uses up a place: 101, 101, 102 gives 101 the 1 and 102 the 3.
    for (int i = 0; i < std::min<qsizetype>(9, favorites.size()); ++i) {
        if (!keys.contains(favorites.at(i).number))
            keys.insert(favorites.at(i).number, i + 1);
    }
    return keys;
}

// Names the active filters in one sentence. The query "ana" with department "Ventas" gives
// "Ninguna extensión con «ana», departamento «Ventas».", and the favourites filter changes only
// the ending. With no other filter there is nothing to list, so a whole sentence is returned
// instead.
QString noMatchMessage(const QString &query, PresenceFilter presence, const std::optional<QString> &department)
{
    QStringList parts;
    if (!query.isEmpty())
        parts.append(QStringLiteral("«") + query + QStringLiteral("»"));
    // Favourites are a choice of the user's, not a state of the extension.
    const bool favorites = presence == PresenceFilter::favorites;
    if (presence != PresenceFilter::all && !favorites)
        parts.append(QStringLiteral("estado «") + label(presence) + QStringLiteral("»"));
    if (department)
        parts.append(QStringLiteral("departamento «") + *department + QStringLiteral("»"));
    if (parts.isEmpty()) {
        return favorites ? QStringLiteral("Ningún favorito a la vista: marca extensiones con ★ para tenerlas aquí.")
                         : QStringLiteral("No hay extensiones visibles (¿las ocultaste todas?).");
    }
    return QStringLiteral("Ninguna extensión con ") + parts.join(QStringLiteral(", "))
           + (favorites ? QStringLiteral(" entre tus favoritos.") : QStringLiteral("."));
}

QString noteDialogTitle(const std::optional<OperatorExtensionDTO> &ext)
{
    return ext ? QStringLiteral("Nota local · ") + ext->displayName() : QStringLiteral("Nota local");
}

QString receptionSubtitle(const PanelSection &section)
{
    const qsizetype n = section.items.size();
    const int m = section.freeCount;
    // Each number picks its own form and only 1 is singular, so 1 and 0 read "1 persona · 0
    // libres".
    return QString::number(n) + (n == 1 ? QStringLiteral(" persona") : QStringLiteral(" personas")) +
           QStringLiteral(" · ") + QString::number(m) + (m == 1 ? QStringLiteral(" libre") : QStringLiteral(" libres"));
}

bool compareHiddenLabels(const HiddenEntry &a, const HiddenEntry &b)
{
    return compareFavoriteNumbers(a.label, b.label);
}

// Takes the list by value, so sorting leaves the caller's own list as it was.
QList<HiddenEntry> sortedHiddenEntries(QList<HiddenEntry> entries)
{
    stableSort(entries, compareHiddenLabels);
    return entries;
}

} // namespace PanelSections

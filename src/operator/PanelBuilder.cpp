#include "operator/PanelData.h"

#include "operator/OperatorDisplay.h"

#include <QMap>

#include <algorithm>
#include <limits>

// The first cut of the builder: filters, hidden numbers, favourites, counts,
// departments and one section per department (one section in reception).
// Sorting modes, custom groups and automatic grouping come with the panel
// screen.

namespace {

bool isUser(const OperatorExtensionDTO &e)
{
    return e.type == ExtensionType::user;
}

bool isFree(const OperatorExtensionDTO &e)
{
    return presenceFilterMatches(PresenceFilter::available, e, OperatorLayout{});
}

bool isActive(const OperatorExtensionDTO &e)
{
    return e.presence == PresenceState::talking || e.presence == PresenceState::held;
}

bool matchesQuery(const OperatorExtensionDTO &e, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return true;
    if (e.name.contains(q, Qt::CaseInsensitive) || e.number.contains(q)
        || e.shortNumber().contains(q))
        return true;
    if (const auto dept = e.trimmedDepartment(); dept && dept->contains(q, Qt::CaseInsensitive))
        return true;
    const QString digits = digitsOf(q);
    return !digits.isEmpty() && digitsOf(e.number).contains(digits);
}

void count(PanelSection &section, const OperatorExtensionDTO &e)
{
    section.items.append(e);
    if (isActive(e))
        ++section.activeCount;
    if (e.isRinging())
        ++section.ringingCount;
    if (isFree(e))
        ++section.freeCount;
}

} // namespace

PanelData PanelBuilder::build(const PanelBuilderInput &input)
{
    PanelData data;
    const OperatorLayout &layout = input.layout;
    QList<OperatorExtensionDTO> shown;
    for (const OperatorExtensionDTO &e : input.extensions) {
        if (layout.hidden.contains(e.number))
            continue;
        shown.append(e);
        if (isUser(e))
            ++data.userCount;
    }
    data.experience = layout.experience.value_or(data.userCount >= switchboardThreshold ? ConsoleExperience::switchboard
                                                                                       : ConsoleExperience::reception);

    for (PresenceFilter f : allPresenceFilters)
        data.counts.insert(f, int(std::count_if(shown.begin(), shown.end(), [&](const OperatorExtensionDTO &e) {
                               return presenceFilterMatches(f, e, layout);
                           })));

    QMap<QString, DepartmentInfo> departments;
    for (const OperatorExtensionDTO &e : shown) {
        const auto dept = e.trimmedDepartment();
        if (!dept)
            continue;
        DepartmentInfo &info = departments[*dept];
        info.name = *dept;
        ++info.total;
        info.free += isFree(e);
        info.busy += isActive(e);
        info.ringing += e.isRinging();
    }
    data.departments = departments.values();

    // Favourites in the operator's order, then the rest of them by number.
    QList<OperatorExtensionDTO> favorites;
    for (const OperatorExtensionDTO &e : shown) {
        if (layout.favorites.contains(e.number))
            favorites.append(e);
    }
    std::stable_sort(favorites.begin(), favorites.end(), [&](const auto &a, const auto &b) {
        const qsizetype ia = layout.favoriteOrder.indexOf(a.number);
        const qsizetype ib = layout.favoriteOrder.indexOf(b.number);
        const qsizetype ka = ia < 0 ? std::numeric_limits<qsizetype>::max() : ia;
        const qsizetype kb = ib < 0 ? std::numeric_limits<qsizetype>::max() : ib;
        return ka != kb ? ka < kb : a.number < b.number;
    });
    data.favorites = favorites;

    QList<PanelSection> sections;
    QHash<QString, qsizetype> sectionIndex;
    for (const OperatorExtensionDTO &e : shown) {
        if (!presenceFilterMatches(input.filter, e, layout) || !matchesQuery(e, input.query))
            continue;
        if (input.department && e.trimmedDepartment() != input.department)
            continue;
        ++data.visibleCount;
        QString key = QStringLiteral("all");
        QString title = QStringLiteral("Extensiones");
        if (data.experience == ConsoleExperience::switchboard && layout.groupMode == GroupMode::department) {
            title = e.sectionTitle();
            key = title;
        }
        auto it = sectionIndex.find(key);
        if (it == sectionIndex.end()) {
            it = sectionIndex.insert(key, sections.size());
            sections.append(PanelSection{key, title, {}, 0, 0, 0});
        }
        count(sections[*it], e);
    }
    data.sections = sections;
    return data;
}

/*
 * Turns the extensions and the operator's layout into the panel: experience, filter counts,
 * favourites, sections and departments. build() first takes the visible extensions from a
 * per-thread memo, then narrows them by department and search, and after that by the presence
 * filter. What is left is grouped in one of three ways, sorted through keys made beforehand, and
 * copied into sections that carry their own counts. Between these steps only pointers into the
 * memo's list travel, so they hold only while that memo entry does.
 */
#include "operator/PanelData.h"

#include "model/PhoneNumber.h"
#include "operator/OperatorDisplay.h"
#include "operator/PanelOrderings.h"
#include "operator/PanelSorting.h"

#include <QHash>
#include <QLocale>
#include <QStringMatcher>

#include <numeric>
#include <vector>

// The build is a few linear passes, the groupings and the sorts; it reads
// only its input, so equal inputs give equal panels.

namespace {

bool isUser(const OperatorExtensionDTO &e)
{
    return e.type == ExtensionType::user;
}

// An available extension that is ringing is not free, so it shows up under ringing and not among
// the free ones.
bool isFree(const OperatorExtensionDTO &e)
{
    return e.effectivePresence() == PresenceState::available && !e.isRinging();
}

// Tests the raw presence, where isFree() and the dnd and offline tests use the effective one.
bool isOnCallNow(const OperatorExtensionDTO &e)
{
    return isOnCall(e.presence);
}

// Groups in first-seen order; each group keeps input order.
// The build passes work on pointers into the input and copy each extension
// once, into its section.
using Ref = const OperatorExtensionDTO *;

// The hash maps a key to its position, which is the same in `keys` and `items`, so both lists must
// grow together. Adding e1 under A, e2 under B and e3 under A gives keys A, B and items (e1, e3),
// (e2).
template <typename Key>
struct Grouping {
    QList<Key> keys;
    QList<QList<Ref>> items;
    QHash<Key, qsizetype> at;

    Grouping() { at.reserve(64); }

    void add(const Key &key, Ref e)
    {
        auto found = at.constFind(key);
        if (found == at.constEnd()) {
            // The position is taken before the append, when the size of `keys` is still the index
            // the new key will get.
            found = at.insert(key, keys.size());
            keys.append(key);
            items.append(QList<Ref>{});
        }
        items[*found].append(e);
    }
};

QList<OperatorExtensionDTO> copied(const QList<Ref> &refs)
{
    QList<OperatorExtensionDTO> out;
    out.reserve(refs.size());
    for (Ref e : refs)
        out.append(*e);
    return out;
}

// Each tally is a test of its own that adds 0 or 1, so the parts need not add up to `total`.
DepartmentInfo countDepartment(const QString &name, const QList<Ref> &items)
{
    DepartmentInfo info{name};
    info.total = int(items.size());
    for (Ref e : items) {
        info.free += isFree(*e);
        info.busy += isOnCallNow(*e);
        info.ringing += e->isRinging();
        info.dnd += e->effectivePresence() == PresenceState::dnd;
        info.offline += e->effectivePresence() == PresenceState::offline;
    }
    return info;
}

// The search text with what every extension's test needs made once: a
// case-blind matcher and the text's digits.
struct PreparedSearch {
    explicit PreparedSearch(const QString &search)
        : text(search), matcher(search, Qt::CaseInsensitive), digits(PhoneNumber(search).digits())
    {
    }
    bool in(const QString &haystack) const { return matcher.indexIn(QStringView(haystack)) >= 0; }

    QString text;
    QStringMatcher matcher;
    QString digits;
};

// The tests run in turn and the first hit decides; an empty search matches everything. The
// extension's number is compared with the text as typed, while names, department, peer and note go
// through the case-blind matcher.
bool matchesPrepared(const OperatorExtensionDTO &e, const PreparedSearch &search, const std::optional<QString> &note)
{
    if (search.text.isEmpty())
        return true;
    if (search.in(e.name) || e.number.contains(search.text))
        return true;
    if (e.department && search.in(*e.department))
        return true;
    if (!e.calls.isEmpty()) {
        if (const auto call = e.primaryCall()) {
            // A call with a peer name is searched by that name; the peer number stands in only
            // when there is no name. The digits test below still looks at the number in both
            // cases.
            if (search.in(call->peerName ? *call->peerName : call->peerNumber))
                return true;
            // Every string contains the empty one, so without the first check a search with no
            // digits, such as "ana", would match each extension that has a primary call.
            if (!search.digits.isEmpty() && PhoneNumber(call->peerNumber).digits().contains(search.digits))
                return true;
        }
    }
    return note && search.in(*note);
}

// The item orders, through keys made once per extension; the result is the
// stable sort by the matching predicate of PanelOrderings.h.
template <typename Before>
void sortByKeys(QList<Ref> &items, const OperatorLayout &layout, bool reception, Before before)
{
    if (items.size() < 2)
        return;
    std::vector<ItemSortKeys> keys;
    keys.reserve(size_t(items.size()));
    for (Ref e : std::as_const(items))
        keys.push_back(itemSortKeys(*e, layout, reception));
    // `order` holds positions into `items` and is the only thing sorted, so `keys` stays lined up
    // with the input. An order of 2, 0, 1 means the third item comes first. Items with equal keys
    // keep their input order.
    QList<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    stableSort(order, [&](qsizetype a, qsizetype b) { return before(keys[size_t(a)], keys[size_t(b)]); });
    QList<Ref> sorted;
    sorted.reserve(items.size());
    for (qsizetype i : std::as_const(order))
        sorted.append(items[i]);
    items = std::move(sorted);
}

// compareSections through keys made once per section: the same order.
void sortSections(QList<PanelSection> &sections, const OperatorLayout &layout)
{
    if (sections.size() < 2)
        return;
    QList<std::pair<qint64, QList<uint>>> keys;
    keys.reserve(sections.size());
    for (const PanelSection &s : std::as_const(sections)) {
        const auto [rank, text] = sectionOrderKey(s, layout);
        // NFC makes a precomposed and a decomposed accent compare equal. UCS-4 compares by code
        // point, where UTF-16 units would put a surrogate pair before U+E000 to U+FFFF. The pair
        // compares rank first, and the text only between equal ranks.
        keys.append({rank, text.normalized(QString::NormalizationForm_C).toUcs4()});
    }
    QList<qsizetype> order(sections.size());
    std::iota(order.begin(), order.end(), 0);
    stableSort(order, [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<PanelSection> sorted;
    sorted.reserve(sections.size());
    // Each position occurs once in `order`, so no section is moved from twice.
    for (qsizetype i : std::as_const(order))
        sorted.append(std::move(sections[i]));
    sections = std::move(sorted);
}

// What depends only on the extensions and the hidden set, not on the search
// or the filters: a keystroke reuses the last one. The memo keeps a shared
// copy of the list it was made from; while that copy lives, the same data
// pointer means the same, unmodified extensions, and the pointers into it
// stay valid.
struct TenantView {
    QList<OperatorExtensionDTO> extensions;
    QSet<QString> hidden;
    QLocale locale;
    QList<Ref> visible;
    QList<Ref> visibleUsers;
    int allUsers = 0;
    bool noDepartment = true;
    QList<DepartmentInfo> departments;
    QHash<QString, Ref> firstVisible; // by number: the first of shared numbers
};

// The reference points into this thread's memo: it holds until the next call on the same thread
// with another list, hidden set or locale, which destroys the view and its pointers.
const TenantView &tenantView(const QList<OperatorExtensionDTO> &extensions, const QSet<QString> &hidden)
{
    thread_local std::optional<TenantView> memo;
    const QLocale locale;
    // The list is recognised by its data pointer and size, without comparing extensions. The
    // hidden set and the default locale are compared by value, so a change in either rebuilds the
    // view.
    if (memo && memo->extensions.constData() == extensions.constData() && memo->extensions.size() == extensions.size()
        && memo->hidden == hidden && memo->locale == locale)
        return *memo;
    memo.reset();
    TenantView &view = memo.emplace();
    view.extensions = extensions;
    view.hidden = hidden;
    view.locale = locale;
    view.visible.reserve(extensions.size());
    // The walk is over the view's own copy, as const. A detach here would give that copy a new
    // data pointer, and the comparison above would then miss on every call with the caller's list.
    for (const OperatorExtensionDTO &e : std::as_const(view.extensions)) {
        // Counted before the hidden test, so hiding extensions does not change this total.
        view.allUsers += isUser(e);
        if (!hidden.contains(e.number)) {
            view.visible.append(&e);
            if (isUser(e))
                view.visibleUsers.append(&e);
        }
    }
    view.firstVisible.reserve(view.visible.size());
    // Walking backwards leaves the earliest of shared numbers.
    for (qsizetype i = view.visible.size() - 1; i >= 0; --i)
        view.firstVisible.insert(view.visible[i]->number, view.visible[i]);
    // True as well when there are no visible users; the department list then stays empty.
    view.noDepartment = std::none_of(view.visibleUsers.begin(), view.visibleUsers.end(),
                                     [](Ref e) { return e->trimmedDepartment().has_value(); });
    if (!view.noDepartment) {
        Grouping<QString> groups;
        for (Ref e : std::as_const(view.visibleUsers))
            groups.add(e->sectionTitle(), e);
        for (qsizetype i = 0; i < groups.keys.size(); ++i)
            view.departments.append(countDepartment(groups.keys[i], groups.items[i]));
        stableSort(view.departments, compareDepartmentNames);
    }
    return view;
}

} // namespace

DepartmentInfo DepartmentInfo::counting(const QString &name, const QList<OperatorExtensionDTO> &items)
{
    QList<Ref> refs;
    refs.reserve(items.size());
    for (const OperatorExtensionDTO &e : items)
        refs.append(&e);
    return countDepartment(name, refs);
}

PanelSection PanelSection::counting(const QString &id, const QString &title, const QList<OperatorExtensionDTO> &items)
{
    PanelSection section{id, title, items};
    for (const OperatorExtensionDTO &e : items) {
        const bool ringing = e.isRinging();
        // An extension that is both on a call and ringing adds one to `activeCount`, not two.
        section.activeCount += isOnCallNow(e) || ringing;
        section.ringingCount += ringing;
        section.freeCount += isFree(e);
    }
    return section;
}

bool PanelBuilder::matchesSearch(const OperatorExtensionDTO &e, const QString &search,
                                 const std::optional<QString> &note)
{
    // Prepares the search anew on each call; build() prepares it once and shares it over all
    // extensions.
    return matchesPrepared(e, PreparedSearch(search), note);
}

bool PanelBuilder::matchesFilter(const OperatorExtensionDTO &e, PresenceFilter filter, const QSet<QString> &favorites)
{
    switch (filter) {
    case PresenceFilter::all: return true;
    case PresenceFilter::available: return isFree(e);
    case PresenceFilter::talking: return isOnCallNow(e);
    case PresenceFilter::ringing: return e.isRinging();
    case PresenceFilter::dnd: return e.effectivePresence() == PresenceState::dnd;
    case PresenceFilter::offline: return e.effectivePresence() == PresenceState::offline;
    case PresenceFilter::favorites: return favorites.contains(e.number);
    }
    // Reached only by a value outside the enum, which matches nothing.
    return false;
}

PanelBuilder::AutoGroup PanelBuilder::autoGroup(const OperatorExtensionDTO &e, const OperatorLayout &layout)
{
    // The order of the tests decides the group. Anything but a user goes by its type, and a user
    // falls through to the tests below.
    switch (e.type) {
    case ExtensionType::queue: return {QStringLiteral("__type_queue"), QStringLiteral("Colas")};
    case ExtensionType::ivr: return {QStringLiteral("__type_ivr"), QStringLiteral("IVR")};
    case ExtensionType::ringGroup: return {QStringLiteral("__type_ring_group"), QStringLiteral("Grupos de timbrado")};
    case ExtensionType::conference: return {QStringLiteral("__type_conference"), QStringLiteral("Conferencias")};
    case ExtensionType::user: break;
    }
    // Tested before offline, so a service number that is offline stays with the services.
    if (layout.services.contains(e.number))
        return {QStringLiteral("__services"), QStringLiteral("Servicios")};
    if (layout.groupOffline && e.effectivePresence() == PresenceState::offline)
        return {QStringLiteral("__offline"), QStringLiteral("Desconectadas")};
    if (looksLikeName(e.name))
        return {QStringLiteral("__people"), QStringLiteral("Personas")};
    return {QStringLiteral("__unnamed"), QStringLiteral("Sin nombre")};
}

// The text returned is both the grouping key and the section's title, so extensions that get equal
// texts end up in one section.
QString PanelBuilder::groupKey(const OperatorExtensionDTO &e, const OperatorLayout &layout)
{
    switch (layout.groupMode) {
    case GroupMode::department: return e.sectionTitle();
    case GroupMode::type:
        switch (e.type) {
        case ExtensionType::user: return QStringLiteral("Personas");
        case ExtensionType::queue: return QStringLiteral("Colas");
        case ExtensionType::ivr: return QStringLiteral("IVR");
        case ExtensionType::ringGroup: return QStringLiteral("Grupos de timbrado");
        case ExtensionType::conference: return QStringLiteral("Conferencias");
        }
        break;
    case GroupMode::status: return statusTitle(e.effectivePresence());
    // A number with no custom group of its own falls into the "Sin grupo" section.
    case GroupMode::custom: return layout.customGroups.value(e.number, QStringLiteral("Sin grupo"));
    case GroupMode::none: return QStringLiteral("Todas las extensiones");
    }
    return {};
}

PanelData PanelBuilder::build(const PanelBuilderInput &input)
{
    PanelData data;
    const OperatorLayout &layout = input.layout;

    // 1-3: visible extensions, visible users, experience.
    const TenantView &tenant = tenantView(input.extensions, layout.hidden);
    const QList<Ref> &visible = tenant.visible;
    data.userCount = int(tenant.visibleUsers.size());
    // An experience set in the layout wins. Otherwise the count of all users decides, hidden ones
    // included, and reaching the threshold exactly already gives the switchboard.
    data.experience = layout.experience.value_or(tenant.allUsers >= switchboardThreshold
                                                     ? ConsoleExperience::switchboard
                                                     : ConsoleExperience::reception);

    // 4-6: search and department scope.
    const QString search = trimBlanks(input.query);
    const PreparedSearch prepared(search);
    QList<Ref> scoped;
    scoped.reserve(visible.size());
    for (Ref e : std::as_const(visible)) {
        // Compares section titles for every type of extension, not only users.
        if (input.department && e->sectionTitle() != *input.department)
            continue;
        // The note is looked up only when nothing else matched.
        if (!matchesPrepared(*e, prepared, std::nullopt)) {
            // This second call can only succeed through the note, as the other tests have just
            // failed.
            const auto note = layout.notes.constFind(e->number);
            if (note == layout.notes.constEnd() || !matchesPrepared(*e, prepared, *note))
                continue;
        }
        scoped.append(e);
    }

    // 7: counts over the scoped users, whatever filter is chosen.
    for (PresenceFilter f : allPresenceFilters) {
        int n = 0;
        // Only users are counted, while the grouped sections also hold queues, IVRs and the other
        // types, so a filter's count can be lower than the number of items shown under it.
        for (Ref e : std::as_const(scoped))
            n += isUser(*e) && matchesFilter(*e, f, layout.favorites);
        data.counts.insert(f, n);
    }

    // 8: favourites in the operator's order, then the unordered rest.
    QStringList favoriteNumbers;
    // Numbers in the saved order that are no longer favourites are skipped. With favourites 101,
    // 102, 103 and the order 103, 999, the result is 103, then 101 and 102 as
    // compareFavoriteNumbers() places them.
    for (const QString &number : layout.favoriteOrder) {
        if (layout.favorites.contains(number))
            favoriteNumbers.append(number);
    }
    QStringList rest = membersOf(setDifference(layout.favorites, layout.favoriteOrder));
    stableSort(rest, compareFavoriteNumbers);
    favoriteNumbers += rest;
    // Favourites come from the visible extensions, so search, department and filter do not narrow
    // them. A hidden number, or one with no extension, is dropped.
    for (const QString &number : std::as_const(favoriteNumbers)) {
        if (const auto at = tenant.firstVisible.constFind(number); at != tenant.firstVisible.constEnd())
            data.favorites.append(**at);
    }

    // 9-10.
    QList<Ref> filtered;
    filtered.reserve(scoped.size());
    for (Ref e : std::as_const(scoped)) {
        if (matchesFilter(*e, input.filter, layout.favorites))
            filtered.append(e);
    }
    // Judged over all visible users and not the filtered ones, so typing a search cannot switch
    // the way of grouping.
    const bool noDepartment = tenant.noDepartment;

    // 11: sections.
    const auto byItems = [&layout](const ItemSortKeys &a, const ItemSortKeys &b) {
        return compareItemKeys(a, b, layout.sortMode);
    };
    if (data.experience == ConsoleExperience::reception) {
        // Favourites already have their own list, so the team list leaves them out. Once a filter
        // or search is active they go back in, because the favourites list does not follow either
        // of them.
        const bool hideFavorites = input.filter == PresenceFilter::all && search.isEmpty();
        QList<Ref> list;
        for (Ref e : std::as_const(filtered)) {
            if (isUser(*e) && !(hideFavorites && layout.favorites.contains(e->number)))
                list.append(e);
        }
        sortByKeys(list, layout, true, compareReceptionKeys);
        // With nobody left there is no section at all, as in the grouped branches, where a group
        // exists only once it has an item.
        if (!list.isEmpty())
            data.sections.append(
                PanelSection::counting(QStringLiteral("__all"), QStringLiteral("Equipo"), copied(list)));
    } else if (layout.groupMode == GroupMode::department && noDepartment) {
        Grouping<AutoGroup> groups;
        for (Ref e : std::as_const(filtered))
            groups.add(autoGroup(*e, layout), e);
        for (qsizetype i = 0; i < groups.keys.size(); ++i) {
            // Sorted while still pointers; the extensions are copied only afterwards, already in
            // their final order.
            sortByKeys(groups.items[i], layout, false, byItems);
            data.sections.append(
                PanelSection::counting(groups.keys[i].id, groups.keys[i].title, copied(groups.items[i])));
        }
        stableSort(data.sections, compareAutoSections);
        data.autoGrouped = true;
    } else {
        Grouping<QString> groups;
        for (Ref e : std::as_const(filtered))
            groups.add(groupKey(*e, layout), e);
        for (qsizetype i = 0; i < groups.keys.size(); ++i) {
            sortByKeys(groups.items[i], layout, false, byItems);
            data.sections.append(PanelSection::counting(groups.keys[i], groups.keys[i], copied(groups.items[i])));
        }
        sortSections(data.sections, layout);
    }

    // 12: departments of the visible users.
    data.departments = tenant.departments;

    // Adds up what the sections hold, so favourites left out of the team list are not counted
    // here.
    for (const PanelSection &section : std::as_const(data.sections))
        data.visibleCount += int(section.items.size());
    return data;
}

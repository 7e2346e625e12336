#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// One department of the panel as the filter bar counts it.
struct DepartmentInfo {
    QString name;
    int total = 0;
    int free = 0;
    int busy = 0; // on a call
    int ringing = 0;
    int dnd = 0;
    int offline = 0;

    // Counts the given users into the five presence classes (an extension
    // can fall in several: ringing while in do-not-disturb, for one).
    static DepartmentInfo counting(const QString &name, const QList<OperatorExtensionDTO> &items);

    bool operator==(const DepartmentInfo &) const = default;
};

// One section of the built panel; `id` is its key ("__offline" for the
// unregistered extensions).
struct PanelSection {
    QString id;
    QString title;
    QList<OperatorExtensionDTO> items;
    int activeCount = 0;
    int ringingCount = 0;
    int freeCount = 0;

    // Keeps the items in their order and counts the active, ringing and free ones.
    static PanelSection counting(const QString &id, const QString &title, const QList<OperatorExtensionDTO> &items);

    bool operator==(const PanelSection &) const = default;
};

// The panel as the screens show it, built from the extensions, the layout,
// the filters and the search.
struct PanelData {
    QList<PanelSection> sections;
    // The favourite extensions in panel order: the keys 1 to 9 follow it.
    QList<OperatorExtensionDTO> favorites;
    QHash<PresenceFilter, int> counts;
    QList<DepartmentInfo> departments;
    int userCount = 0;
    int visibleCount = 0;
    ConsoleExperience experience = ConsoleExperience::reception;
    bool autoGrouped = false;

    bool operator==(const PanelData &) const = default;
};

// What the panel is built from.
struct PanelBuilderInput {
    QList<OperatorExtensionDTO> extensions;
    OperatorLayout layout;
    PresenceFilter filter = PresenceFilter::all;
    std::optional<QString> department;
    QString query;

    bool operator==(const PanelBuilderInput &) const = default;
};

namespace PanelBuilder {

using Input = PanelBuilderInput;

// The key of one automatic group of the switchboard.
struct AutoGroup {
    QString id;
    QString title;

    bool operator==(const AutoGroup &) const = default;
};

inline size_t qHash(const AutoGroup &group, size_t seed = 0)
{
    return qHashMulti(seed, group.id, group.title);
}

// From this many user extensions on, a panel without a chosen experience is
// built as the switchboard.
inline constexpr int switchboardThreshold = 25;

// Pure; never fails.
PanelData build(const PanelBuilderInput &input);

// The search as the panel applies it: name, number, department, the primary
// call's peer (by text and by digits) and the local note. `search` is trimmed.
bool matchesSearch(const OperatorExtensionDTO &e, const QString &search, const std::optional<QString> &note);
bool matchesFilter(const OperatorExtensionDTO &e, PresenceFilter filter, const QSet<QString> &favorites);
AutoGroup autoGroup(const OperatorExtensionDTO &e, const OperatorLayout &layout);
// The title of the extension's group under the layout's group mode.
QString groupKey(const OperatorExtensionDTO &e, const OperatorLayout &layout);

} // namespace PanelBuilder

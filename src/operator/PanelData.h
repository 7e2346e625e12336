#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"

#include <QHash>
#include <QList>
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

// From this many user extensions on, a panel without a chosen experience is
// built as the switchboard.
inline constexpr int switchboardThreshold = 25;

// Pure; never fails.
PanelData build(const PanelBuilderInput &input);

} // namespace PanelBuilder

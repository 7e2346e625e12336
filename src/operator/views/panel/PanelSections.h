#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorLayout.h"
#include "operator/PanelData.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The panel screen's small list computations, kept free of widgets so the
// rules can be checked on their own.
namespace PanelSections {

// Each section in turn goes to the lightest column so far (the leftmost on
// ties) and weighs its item count plus 2, or only 2 when folded. `count`
// must be at least 1 whenever there is a section.
QList<QList<PanelSection>> balancedColumns(const QList<PanelSection> &sections, int count,
                                           const QSet<QString> &collapsed);

// The order of the group cards of the columns view.
struct Arrangement {
    QList<PanelSection> sections;
    // The keys to hand to the layout store's reconcile once the screen has
    // been drawn; absent when every key is already arranged.
    std::optional<QStringList> reconcile;
};
// Keys in built order when the builder grouped automatically, else biggest
// group first; the sections come back sorted by their place in the
// arrangement, unplaced ones last in built order.
Arrangement arrangedSections(const QList<PanelSection> &sections, bool autoGrouped, const QStringList &arrangement);

// Columns of the columns view for the usable width (the view's width less
// 32) and the section count; at least 1.
int columnCount(int usableWidth, PanelDensity density, int sectionCount);
int columnWidth(int usableWidth, int columns);

// The adaptive card grid of the switchboard: least column width and the
// gap between columns.
int cardMinWidth(PanelDensity density);
int cardSpacing(PanelDensity density);

// Keys 1 to 9 for the first nine favourites; a number met twice keeps the first.
QHash<QString, int> favoriteKeys(const QList<OperatorExtensionDTO> &favorites);

// "Ninguna extensión con «ana», estado «Libres»." or, with no filter at
// all, "No hay extensiones visibles (¿las ocultaste todas?)."
QString noMatchMessage(const QString &query, PresenceFilter presence, const std::optional<QString> &department);

// "Nota local · <name>", or "Nota local" without an extension.
QString noteDialogTitle(const std::optional<OperatorExtensionDTO> &ext);

// The reception section's subtitle: "12 personas · 1 libre".
QString receptionSubtitle(const PanelSection &section);

// One entry of the hidden-extensions menu.
struct HiddenEntry {
    QString number;
    QString label;
    bool operator==(const HiddenEntry &) const = default;
};
// The locale's natural order of the labels (case ignored, digit runs by
// value); equal labels keep their order.
bool compareHiddenLabels(const HiddenEntry &a, const HiddenEntry &b);
QList<HiddenEntry> sortedHiddenEntries(QList<HiddenEntry> entries);

} // namespace PanelSections

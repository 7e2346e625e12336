#pragma once

#include "model/OperatorEnums.h"
#include "operator/OperatorLayout.h"

#include <QCollatorSortKey>
#include <QString>

#include <optional>
#include <utility>

struct OperatorExtensionDTO;
struct PanelSection;

// The comes-before predicates the panel builder hands to stableSort. All are
// strict weak orderings; equal elements keep their previous order.

// talking 0, ringing 1, held 2, available 3, dnd 4, offline 5.
int presenceRank(PresenceState state);
// The title of a presence as a status group ("Disponible", "Sonando", ...).
QString statusTitle(PresenceState state);

// Inside a switchboard section: favourites first, then by the layout's sort mode.
bool compareItems(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b, const OperatorLayout &layout);
// Named extensions first, then display names in the locale's standard order.
bool compareNames(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b);
// As whole integers when both read as one, else the locale's standard order.
bool compareNumbers(const QString &x, const QString &y);
// The reception list: connected named, connected unnamed, then offline.
bool compareReceptionItems(const OperatorExtensionDTO &a, const OperatorExtensionDTO &b);
// Automatic groups: people, unnamed, the rest by id, offline last.
bool compareAutoSections(const PanelSection &a, const PanelSection &b);
// (rank, text) of a grouped section under the layout's group mode.
std::pair<qint64, QString> sectionOrderKey(const PanelSection &section, const OperatorLayout &layout);
bool compareSections(const PanelSection &a, const PanelSection &b, const OperatorLayout &layout);

// What the extension orders read of one extension, worked out once so that a
// sort over thousands of extensions compares plain values and collation keys
// instead of folding and collating texts on every comparison. The predicates
// above are these same comparisons on keys made on the spot.
struct ItemSortKeys {
    bool favorite = false;
    bool named = false;
    int rank = 0;             // presenceRank of the effective presence
    int receptionClass = 0;   // 0 connected named, 1 connected unnamed, 2 offline
    std::optional<qint64> recentMs; // start of the primary call
    std::optional<qint64> number;   // the number as a whole integer
    std::optional<QCollatorSortKey> displayName; // not for the recent sort mode
    std::optional<QCollatorSortKey> numberText;  // only for the number sort mode
};

// `reception`: the keys compareReceptionKeys reads, whatever the sort mode.
ItemSortKeys itemSortKeys(const OperatorExtensionDTO &e, const OperatorLayout &layout, bool reception = false);
bool compareItemKeys(const ItemSortKeys &a, const ItemSortKeys &b, SortMode mode);
bool compareNameKeys(const ItemSortKeys &a, const ItemSortKeys &b);
bool compareReceptionKeys(const ItemSortKeys &a, const ItemSortKeys &b);

#pragma once

#include "model/OperatorEnums.h"

#include <QString>

#include <utility>

struct OperatorExtensionDTO;
struct OperatorLayout;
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

#pragma once

#include "operator/OperatorExtensionDTO.h"

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QMenu;

// The action menu of one extension (card, wall tile, more-actions button).
// It is filled when it opens, from the state at that moment, and each entry
// keeps the extension as it was then.
class ExtensionContextMenu {
public:
    struct Services {
        OperatorConsole *console = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorService *service = nullptr;
        static Services production();
    };

    static void populate(QMenu &menu, const OperatorExtensionDTO &ext, const Services &services);
};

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
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };

    static void populate(QMenu &menu, const OperatorExtensionDTO &ext, const Services &services);

    // Makes the console the panel's selection and asks the views that follow
    // scroll requests to bring the number's card into view (the detail entry,
    // and a click on a card).
    static void showDetail(OperatorConsole &console, const QString &number);
};

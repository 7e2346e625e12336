#pragma once

#include "operator/OperatorService.h"

// Reaches the service's protected publishing for the operator tests.
class OperatorServiceTestAccess {
public:
    static void apply(OperatorService &s, const OperatorPanelSnapshot &snap) { s.applySnapshot(snap); }
};

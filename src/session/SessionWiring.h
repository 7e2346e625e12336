#pragma once

#include <functional>

class OwnLinePanel;
class ProvisionedLine;
class ProvisioningManager;

// What the session's shared instances take from the layers above it. The
// composition root installs it once at start, before the first shared();
// an instance made without it works with no line and an empty panel.
namespace session {

struct UpperLayers {
    ProvisionedLine *line = nullptr;
    OwnLinePanel *panel = nullptr;
    // Runs once on the shared provisioning manager right after it is made
    // (the composition root gives it the unlink table there).
    std::function<void(ProvisioningManager &)> provisioningMade;
};

void installUpperLayers(UpperLayers layers);
const UpperLayers &upperLayers();

} // namespace session

#pragma once

// Screen-reader views of kit controls that paint their own state: a filter
// pill reports itself as selected, a segmented control exposes each segment
// as a tab with the selected one marked. Idempotent.
namespace ui {
void installKitAccessibility();
}

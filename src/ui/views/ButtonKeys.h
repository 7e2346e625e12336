#pragma once

// One rule for every window of the application: Return and Enter press the
// focused button as Space does (Qt gives Return to push buttons in dialogs
// only), so a button reached with Tab answers the key a user tries first.
// Rules that read Return before the focused control (the console's) still
// come first. Idempotent.
namespace ui {
void installButtonKeys();
}

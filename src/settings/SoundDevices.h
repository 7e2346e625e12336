#pragma once

// Whether this computer has at least one microphone and one speaker that
// the desktop's sound server offers.
bool soundDevicesPresent();

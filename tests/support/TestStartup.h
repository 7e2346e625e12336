#pragma once

// Steps a test program takes once its QApplication exists, added by static
// objects of the program's own before main runs.
namespace teststartup {

void add(void (*step)());
void run();

} // namespace teststartup

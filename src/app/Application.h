#pragma once

#include <functional>

class QWidget;

// The whole application run: single-instance guard, launch sequence, main
// window and event loop. `beforeShow` sees the main window before it is
// shown (the cold-start probe uses it); the application passes nothing.
int runApplication(int argc, char **argv, const std::function<void(QWidget &)> &beforeShow = {});

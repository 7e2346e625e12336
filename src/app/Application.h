#pragma once

#include <functional>

class AppServices;
class QWidget;

// The whole application run: single-instance guard, launch sequence, main
// window and event loop. `beforeShow` sees the main window and the services
// before the window is shown (the probes use it); the application passes
// nothing.
int runApplication(int argc, char **argv, const std::function<void(QWidget &, AppServices &)> &beforeShow = {});

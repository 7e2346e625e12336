#pragma once

#include <functional>

class Notices;
class QWidget;
class SIPManager;

// The whole application run: single-instance guard, launch sequence, main
// window and event loop. `beforeShow` sees the main window before it is
// shown (the cold-start probe uses it); the application passes nothing.
int runApplication(int argc, char **argv, const std::function<void(QWidget &)> &beforeShow = {});

// The engine's ended calls go to the local call history and its call errors
// to `notices`.
void wireSIPEngine(SIPManager &sip, Notices &notices);

#pragma once

#include <functional>

class QWidget;

// The one way code outside the window finds the main window and brings it
// forward, or opens it again after it was closed.
namespace MainWindowOpener {

// The main window, or null when there is none.
QWidget *mainWindow();
// Registered by the main window itself.
void setMainWindow(QWidget *window);
// Opens a new main window when none exists; set once by the entry.
void setOpenAction(std::function<void()> open);
// Restores, raises and activates the main window, or opens it.
void show();

} // namespace MainWindowOpener

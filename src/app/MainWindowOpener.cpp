/*
 * Keeps one guarded pointer to the main window and one callback that opens it, so show() can bring
 * back a living window or have one made first.
 */
#include "app/MainWindowOpener.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> &window()
{
    static QPointer<QWidget> w;
    return w;
}

std::function<void()> &openAction()
{
    static std::function<void()> action;
    return action;
}

} // namespace

namespace MainWindowOpener {

QWidget *mainWindow()
{
    return window().data();
}

void setMainWindow(QWidget *w)
{
    window() = w;
}

void setOpenAction(std::function<void()> open)
{
    openAction() = std::move(open);
}

void show()
{
    QWidget *w = window().data();
    if (!w && openAction()) {
        openAction()();
        // The action must have called setMainWindow() by now, or nothing is raised.
        w = window().data();
    }
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
}

} // namespace MainWindowOpener

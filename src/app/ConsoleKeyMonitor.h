#pragma once

#include "operator/ConsoleKeyPress.h"

#include <QObject>

class OperatorConsole;
class QKeyEvent;
class QWidget;

// The console's one application-wide key monitor: an event filter on the
// application that sees each key press before the focused widget (and
// before the window's shortcuts) and lets the console consume it.
//
// Key presses reach it twice: as the shortcut-override query Qt sends before
// matching shortcuts, and as the press itself. The rules run once, on the
// first of the two; a consumed press swallows both, so neither a menu
// shortcut nor the focused widget sees it.
class ConsoleKeyMonitor final : public QObject {
    Q_OBJECT

public:
    // Installs the monitor once per run; later calls do nothing.
    static void install(OperatorConsole &console);
    static bool isInstalled();

    // The key press as the console's rules read it; `mainWindow` is the
    // window the console serves (null: none).
    static ConsoleKeyPress translate(const QKeyEvent &event, QObject *receiver, QWidget *mainWindow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ConsoleKeyMonitor(OperatorConsole &console, QObject *parent = nullptr);
    bool decide(QObject *receiver, const QKeyEvent &event);

    OperatorConsole &m_console;
    // The press last decided at its shortcut-override stage, and the result.
    struct Decided {
        int key = 0;
        int modifiers = 0;
        quint64 timestamp = 0;
        bool consumed = false;
        bool valid = false;
    } m_decided;
};

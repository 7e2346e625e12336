#pragma once

#include "operator/views/wallboard/WallboardView.h"

#include <QWidget>

class OperatorConsole;
class QScreen;

// The TV mode's own top-level window: the wallboard fed from the console's
// panel store on every rebuild. It lives apart from the main window, so it
// keeps showing while that one is hidden. Escape (or closing the window)
// leaves TV mode.
class TVWallboard final : public QWidget {
    Q_OBJECT
public:
    TVWallboard(OperatorConsole &console, WallboardView::Services services, QWidget *parent = nullptr);

    WallboardView *board() const { return m_board; }

Q_SIGNALS:
    // The user picked the screen to show the board on.
    void screenChosen(QScreen *screen);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void feed();
    void leave();

    OperatorConsole &m_console;
    WallboardView *m_board = nullptr;
};

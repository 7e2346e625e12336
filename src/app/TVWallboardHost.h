#pragma once

#include "operator/views/wallboard/TVWallboard.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class OperatorConsole;
class QAction;
class QEvent;
class QScreen;

// Opens the TV wallboard in its own window while the console's TV mode is
// on and closes it when TV mode ends. The console's full-screen switch acts
// on that window, on the screen chosen for it: the one picked last from the
// board's menu, else a screen other than the main window's, else that one.
class TVWallboardHost final : public QObject {
    Q_OBJECT
public:
    TVWallboardHost(OperatorConsole &console, WallboardView::Services services,
                    std::function<QWidget *()> mainWindow, QObject *parent = nullptr);
    ~TVWallboardHost() override;

    // Points the console's full-screen switch at the TV window.
    void installFullScreenHooks();
    // The main window's commands whose keys work on the board too (quit):
    // the board is a window of its own, out of reach of the window's menus.
    void shareActions(const QList<QAction *> &actions);
    TVWallboard *window() const { return m_window; }
    bool isFullScreen() const;
    void setFullScreen(bool on);
    QScreen *targetScreen() const;
    // A softphone call came (its card is in the main window) or went: the
    // main window comes over the board for the call, and the board back over
    // it afterwards, so the board never hides a ringing call; a question the
    // window is asking then (quitting, say) is answered before it does.
    void setCallShowing(bool showing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void moveTo(QScreen *screen);
    // The board back over the main window, unless the window is asking
    // something: then once that is answered.
    void giveBoardBack();

    OperatorConsole &m_console;
    WallboardView::Services m_services;
    std::function<QWidget *()> m_mainWindow;
    QPointer<TVWallboard> m_window;
    QList<QPointer<QAction>> m_shared;
    // Boards fading out after TV mode ended: still windows reading the
    // console's services, so they go with the host at the latest.
    QList<QPointer<TVWallboard>> m_leaving;
    bool m_callShowing = false;
    // The window's question the board waits behind.
    QPointer<QWidget> m_question;
};

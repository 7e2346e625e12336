#pragma once

#include "settings/views/AboutSheet.h"
#include "app/MainSidebarView.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <vector>

#include "settings/views/CodeProvisionView.h"
class CallManager;
class CallOverlayHost;
class CommandPaletteHost;
class PaletteConsoleBridge;
class NoticeStack;
class OperatorGlobalOverlays;
class QStackedWidget;
class SessionExpiredBanner;

// The main window: the pairing screen until this computer is linked, the
// signed-in sections afterwards. Closing it only hides it.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(MainWindowContext context, QString demoAccessCode, std::function<void()> quit,
               QWidget *parent = nullptr);

    CodeProvisionView *pairingView() const { return m_pairing; }
    MainSidebarView *sidebarView() const { return m_sidebar; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QMenu *appMenu() const { return m_appMenu; }
    QMenu *callsMenu() const { return m_callsMenu; }
    QMenu *operatorMenu() const { return m_operatorMenu; }
    NoticeStack *noticeStack() const { return m_noticeStack; }
    // The console's window-wide layers.
    OperatorGlobalOverlays *consoleOverlays() const { return m_consoleOverlays; }
    SessionExpiredBanner *sessionBanner() const { return m_sessionBanner; }
    AboutSheet *aboutSheet() const { return m_about; }
    // The incoming-call card and the in-call panel over the window; null
    // without a SIP engine.
    CallOverlayHost *callOverlay() const { return m_callOverlay; }
    // The command palette's host over the screens.
    CommandPaletteHost *paletteHost() const { return m_palette; }

    // Opens the About sheet (or brings the open one forward).
    void showAbout();
    // True while the window is the active one, shown and not minimised: a
    // notification banner would only repeat what is on screen.
    bool isFrontmost() const;
    // The calls tab is on screen and shows call errors itself.
    bool showsCallErrorsInline() const;
    // "Contestar" and a click on a call notification bring this window to
    // the front; the notifications ask it whether it already is.
    void followCallNotifications(CallManager &calls);
    // Runs `fn` once the screen chosen at start (signed-in or pairing) has
    // been painted, or at once when that already happened or the window is
    // not on screen: work that blocks (loading the SIP module) waits until
    // the user sees the window.
    void whenContentPainted(std::function<void()> fn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab go around the window in the order it reads, part by
    // part (sidebar, top bar, screen, call bar), and stay inside a layer that
    // covers the window (the palette, the shortcuts, the tips).
    bool focusNextPrevChild(bool next) override;

private:
    void showContent();
    void buildMenus(std::function<void()> quit);
    // The "Operadora" menu: the console's gestures, each through the window's console.
    void buildOperatorMenu();
    // Hands the console what it needs of this window (full screen, focus, key monitor).
    void wireConsole();
    void placeOverlays();
    static void stackOnTop(QWidget *parent, const QList<QWidget *> &layers);
    void runAfterPaint();
    // The window-covering layer that keeps the keys; null: none.
    QWidget *keyLayer() const;
    // Where a control sits in the Tab order's parts, and whether that part is
    // one row read left to right.
    std::pair<int, bool> tabPart(const QWidget *w) const;

    MainWindowContext m_c;
    QString m_demoCode;
    QStackedWidget *m_stack = nullptr;
    QPointer<CodeProvisionView> m_pairing;
    QPointer<MainSidebarView> m_sidebar;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_appMenu = nullptr;
    QAction *m_quitAction = nullptr;
    // The text field the keypad took the keys from.
    QPointer<QWidget> m_releasedField;
    QMenu *m_callsMenu = nullptr;
    QMenu *m_operatorMenu = nullptr;
    QWidget *m_content = nullptr;
    NoticeStack *m_noticeStack = nullptr;
    OperatorGlobalOverlays *m_consoleOverlays = nullptr;
    SessionExpiredBanner *m_sessionBanner = nullptr;
    CallOverlayHost *m_callOverlay = nullptr;
    PaletteConsoleBridge *m_paletteBridge = nullptr;
    CommandPaletteHost *m_palette = nullptr;
    QPointer<AboutSheet> m_about;
    bool m_provisionedShown = false;
    bool m_first = true;
    bool m_contentPainted = false;
    QPointer<QWidget> m_watchedScreen;
    QPointer<QWidget> m_watchedTopBar;
    std::vector<std::function<void()>> m_afterPaint;
};

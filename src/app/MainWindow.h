#pragma once

#include "app/MainSidebarView.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "settings/views/CodeProvisionView.h"
class QStackedWidget;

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

private:
    void showContent();

    MainWindowContext m_c;
    QString m_demoCode;
    QStackedWidget *m_stack = nullptr;
    QPointer<CodeProvisionView> m_pairing;
    QPointer<MainSidebarView> m_sidebar;
    QMenu *m_viewMenu = nullptr;
    bool m_provisionedShown = false;
    bool m_first = true;
};

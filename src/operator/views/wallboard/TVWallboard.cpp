/*
 * Shows the wallboard in a top-level window of its own and keeps it in step with the console's
 * panel store. Each panelChanged signal runs feed(), which hands the board the current sections
 * and departments; the constructor also feeds once, so the board does not wait for the first
 * change. Escape, the shortcut and closing the window all end in leave(), while a screen picked
 * from the menu only goes out as a signal.
 */
#include "operator/views/wallboard/TVWallboard.h"

#include "operator/OperatorConsole.h"
#include "operator/PanelStore.h"
#include "ui/ShellNavigation.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

TVWallboard::TVWallboard(OperatorConsole &console, WallboardView::Services services, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_console(console)
{
    setObjectName(QStringLiteral("tvWallboard"));
    setWindowTitle(QStringLiteral("Muro · Corvalto"));
    // The main window decides when the program ends, not the TV.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    m_board = new WallboardView(services, WallboardView::Appearance::tv, this);
    layout->addWidget(m_board);
    setFocusPolicy(Qt::StrongFocus);
    connect(&console.panelStore(), &PanelStore::panelChanged, this, &TVWallboard::feed);
    feed();
    resize(1280, 720);
}

void TVWallboard::feed()
{
    const PanelData &panel = m_console.panelStore().panel();
    m_board->setPanel(panel.sections, panel.departments);
}

void TVWallboard::leave()
{
    // Asks the console only while TV mode is on, so a close that comes after TV mode has ended
    // does not switch it off a second time.
    if (m_console.navigation().tvMode())
        m_console.setTVMode(false, true);
}

void TVWallboard::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped because the comparisons below are exact: Ctrl+Shift+F leaves, but
    // with Alt held as well the key goes on to QWidget.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool toggle = event->key() == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Escape && mods == Qt::NoModifier) || toggle) {
        leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TVWallboard::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager: TV mode ends with it.
    leave();
    QWidget::closeEvent(event);
}

void TVWallboard::contextMenuEvent(QContextMenuEvent *event)
{
    // The desktop has no common command to move a full-screen window to
    // another screen: the board offers its own, where there is a choice.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    QMenu *where = menu.addMenu(QStringLiteral("Mostrar en la pantalla"));
    for (QScreen *screen : screens) {
        QAction *item = where->addAction(screen->name());
        item->setCheckable(true);
        item->setChecked(screen == this->screen());
        connect(item, &QAction::triggered, this, [this, screen] { Q_EMIT screenChosen(screen); });
    }
    menu.exec(event->globalPos());
}

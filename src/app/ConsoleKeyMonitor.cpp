#include "app/ConsoleKeyMonitor.h"

#include "app/MainWindowOpener.h"
#include "operator/OperatorConsole.h"
#include "operator/views/panel/PanelCardGrid.h"
#include "ui/ShellNavigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <array>

namespace {

// Lives as long as the console it serves.
QPointer<ConsoleKeyMonitor> g_monitor;

// The one table of the console's keys. The console's rules were written for
// another keyboard: its Command is Ctrl here, Option is Alt and Control is
// Meta; its hardware key codes become Qt keys:
//   36 Return -> Key_Return, 76 keypad Enter -> Key_Enter, 48 Tab -> Key_Tab,
//   49 Space -> Key_Space, 53 Escape -> Key_Escape, 125/126 -> Key_Down/Key_Up,
//   main-row digits 1-9 -> Key_1..Key_9 without Qt::KeypadModifier (keypad
//   digits carry it and are never favourite keys). With Shift held a main-row
//   digit arrives as its shifted symbol ("#", "·", "!"...), so the physical
//   key is also recognised by its XKB key code (10..18 for 1..9).
struct KeyRow {
    Qt::Key qt;
    ConsoleKeyPress::Key key;
};
constexpr std::array<KeyRow, 8> keyTable{{
    {Qt::Key_Return, ConsoleKeyPress::Key::returnKey},
    {Qt::Key_Enter, ConsoleKeyPress::Key::enter},
    {Qt::Key_Tab, ConsoleKeyPress::Key::tab},
    {Qt::Key_Backtab, ConsoleKeyPress::Key::tab},
    {Qt::Key_Space, ConsoleKeyPress::Key::space},
    {Qt::Key_Escape, ConsoleKeyPress::Key::escape},
    {Qt::Key_Down, ConsoleKeyPress::Key::down},
    {Qt::Key_Up, ConsoleKeyPress::Key::up},
}};
constexpr quint32 xkbFirstDigit = 10; // the key "1" of the main row; "9" is 18

int favoriteDigit(const QKeyEvent &event)
{
    if (event.modifiers() & Qt::KeypadModifier)
        return 0;
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9)
        return event.key() - Qt::Key_0;
    const quint32 code = event.nativeScanCode();
    if (code >= xkbFirstDigit && code < xkbFirstDigit + 9)
        return int(code - xkbFirstDigit) + 1;
    return 0;
}

QString unmodifiedCharacter(const QKeyEvent &event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(char16_t(key))).toLower();
    return event.text().toLower();
}

// A sheet or dialog open over the main window keeps its keys.
bool sheetOpen(QWidget *mainWindow)
{
    if (QApplication::activeModalWidget())
        return true;
    for (QDialog *dialog : mainWindow->findChildren<QDialog *>()) {
        if (dialog->isVisible())
            return true;
    }
    return false;
}

} // namespace

ConsoleKeyMonitor::ConsoleKeyMonitor(OperatorConsole &console, QObject *parent) : QObject(parent), m_console(console) {}

void ConsoleKeyMonitor::install(OperatorConsole &console)
{
    if (g_monitor || !qApp)
        return;
    g_monitor = new ConsoleKeyMonitor(console, &console);
    qApp->installEventFilter(g_monitor);
}

bool ConsoleKeyMonitor::isInstalled()
{
    return g_monitor != nullptr;
}

ConsoleKeyPress ConsoleKeyMonitor::translate(const QKeyEvent &event, QObject *receiver, QWidget *mainWindow)
{
    ConsoleKeyPress k;
    for (const KeyRow &row : keyTable) {
        if (event.key() == row.qt)
            k.key = row.key;
    }
    const Qt::KeyboardModifiers m = event.modifiers();
    k.ctrl = m & Qt::ControlModifier;
    k.shift = m & Qt::ShiftModifier;
    k.alt = m & Qt::AltModifier;
    k.meta = m & Qt::MetaModifier;
    k.characters = unmodifiedCharacter(event);
    k.text = event.text();
    k.favoriteDigit = favoriteDigit(event);

    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus); line && !line->isReadOnly()) {
        k.focus = ConsoleKeyPress::Focus::textField;
        k.focusText = line->text();
    } else if (auto *text = qobject_cast<QTextEdit *>(focus); text && !text->isReadOnly()) {
        k.focus = ConsoleKeyPress::Focus::textField;
        k.focusText = text->toPlainText();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus); plain && !plain->isReadOnly()) {
        k.focus = ConsoleKeyPress::Focus::textField;
        k.focusText = plain->toPlainText();
    } else if (qobject_cast<QAbstractButton *>(focus)) {
        k.focus = ConsoleKeyPress::Focus::button;
    } else if (auto *grid = qobject_cast<PanelCardGrid *>(focus); grid && grid->takesActivationKeys()) {
        // A card under the keyboard's cursor answers Return and Space like a button.
        k.focus = ConsoleKeyPress::Focus::button;
    } else {
        k.focus = focus ? ConsoleKeyPress::Focus::other : ConsoleKeyPress::Focus::none;
    }

    auto *target = qobject_cast<QWidget *>(receiver);
    k.inMainWindow = mainWindow && target && target->window() == mainWindow && !sheetOpen(mainWindow);
    return k;
}

bool ConsoleKeyMonitor::decide(QObject *receiver, const QKeyEvent &event)
{
    return m_console.handleKey(translate(event, receiver, MainWindowOpener::mainWindow()));
}

bool ConsoleKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        // The press is over: the next one is decided afresh.
        m_decided.valid = false;
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    // Only widgets: the same press also passes the window object on its way.
    if (!watched->isWidgetType())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool same = m_decided.valid && m_decided.key == key->key() && m_decided.modifiers == int(key->modifiers())
                      && m_decided.timestamp == key->timestamp();
    if (type == QEvent::ShortcutOverride) {
        if (same)
            return m_decided.consumed ? (event->accept(), true) : false;
        const bool consumed = decide(watched, *key);
        m_decided = {key->key(), int(key->modifiers()), key->timestamp(), consumed, true};
        if (consumed)
            event->accept(); // no shortcut fires; the press that follows is swallowed below
        return consumed;
    }
    if (same) {
        // Decided at its override stage, or on its way up from a child
        // that ignored it.
        return m_decided.consumed;
    }
    const bool consumed = decide(watched, *key);
    m_decided = {key->key(), int(key->modifiers()), key->timestamp(), consumed, true};
    return consumed;
}

#include "ui/views/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

class ButtonKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The press passes every parent on its way; only the focused button's own counts.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible())
            return false;
        if (type == QEvent::ShortcutOverride) {
            // The focused button wins over a window's Return shortcut (a default button elsewhere).
            event->accept();
            return true;
        }
        // Held down, the key presses once, as Space does.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

QPointer<ButtonKeys> g_filter;

} // namespace

namespace ui {

void installButtonKeys()
{
    if (g_filter || !qApp)
        return;
    g_filter = new ButtonKeys(qApp);
    qApp->installEventFilter(g_filter);
}

} // namespace ui

#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QAction;
class QMenu;

namespace ui {

// Menu titles from data must not turn "&" into a mnemonic.
QString menuEscaped(QString text);

// One entry of a context or "more" menu: the text (escaped here), the
// symbol tinted `ink` (none when empty) and what a click does. The effect
// runs in the menu's lifetime only.
QAction *addMenuEntry(QMenu &menu, const QString &text, const QString &symbol, const QColor &ink,
                      std::function<void()> effect);

} // namespace ui

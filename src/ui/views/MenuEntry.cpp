/*
 * Adds entries to a menu, each with literal text, an optional tinted icon and a function run on a
 * click.
 */
#include "ui/views/MenuEntry.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"

#include <QAction>
#include <QMenu>

namespace ui {

QString menuEscaped(QString text)
{
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction *addMenuEntry(QMenu &menu, const QString &text, const QString &symbol, const QColor &ink,
                      std::function<void()> effect)
{
    QAction *a = menu.addAction(menuEscaped(text));
    if (!symbol.isEmpty())
        a->setIcon(ui::iconSet(symbol, ink, ui::Size::icon16));
    QObject::connect(a, &QAction::triggered, &menu, [effect = std::move(effect)] { effect(); });
    return a;
}

} // namespace ui

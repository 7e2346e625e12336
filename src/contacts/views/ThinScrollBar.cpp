/*
 * Restyles a vertical scroll bar through a style sheet built from the theme's colours at the time
 * of the call; a horizontal bar matches none of its rules.
 */
#include "contacts/views/ThinScrollBar.h"

#include "ui/Theme.h"

#include <QScrollBar>

namespace contactviews {

void makeThin(QScrollBar *bar)
{
    // HexArgb writes the alpha into the colour text; the default name() would drop it and the
    // resting handle would look like the hovered one.
    const QString handle = ui::withOpacity(ui::Color::textTertiary(), 0.6).name(QColor::HexArgb);
    const QString hover = ui::Color::textTertiary().name(QColor::HexArgb);
    bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
                                      "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; "
                                      "margin: 0 1px; }"
                                      "QScrollBar::handle:vertical:hover { background: %2; }"
                                      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                           .arg(handle, hover));
}

} // namespace contactviews

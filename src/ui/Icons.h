#pragma once

#include <QColor>
#include <QIcon>
#include <QLatin1String>
#include <QPixmap>
#include <QString>

#include <span>

namespace ui {

// One row of the symbol table: the symbol name the views ask for and the
// bundled SVG that draws it (path inside the ":/icons/" resource folder).
struct IconEntry {
    QLatin1String symbol;
    QLatin1String file;
};

// Every symbol the UI knows, in name order.
std::span<const IconEntry> iconTable();

bool hasIcon(const QString &symbol);

// ":/icons/…" of the symbol's SVG; empty for an unknown symbol.
QString iconResourcePath(const QString &symbol);

// The symbol drawn in `color` at `logicalSize` × `logicalSize` logical pixels.
// Null for an unknown symbol or a size/ratio that is not positive (an unknown
// symbol is reported on the console once). Main thread only: results are
// cached by symbol, colour, size and ratio.
QPixmap icon(const QString &symbol, const QColor &color, int logicalSize,
             qreal devicePixelRatio = 1.0);

// The same as a QIcon holding the 1× and 2× renderings (and the screen's own
// ratio when it is another), for buttons, actions and the tray.
QIcon iconSet(const QString &symbol, const QColor &color, int logicalSize);

// The application's own icon (brand tile with the phone), for windows and
// the tray's fallback; each size drawn from the bundled SVG when first asked for.
QIcon appIcon();
// The desktop entry's name, which is also the icon's name on the desktop.
inline constexpr const char *appId = "com.corvalto.Corvalto";

} // namespace ui

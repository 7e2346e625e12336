#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

// A text as drawn in lines, and whether they leave part of it out.
struct TextLines {
    QStringList lines;
    bool cut = false;
};

// `text` broken into lines no wider than `width` in `font`: at word
// boundaries, inside a word only when the word alone is wider than a line,
// and at its own line breaks; blanks at a break are dropped. With `maxLines`
// above 0 a text that needs more lines ends the last one in "…".
TextLines wrappedLines(const QString &text, const QFont &font, qreal width, int maxLines = 0);

} // namespace ui

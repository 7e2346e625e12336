/*
 * Breaks a text into drawable lines with QTextLayout. Each line is laid out in turn and stripped
 * of blanks at its end; when the last allowed line is reached and visible text remains, all that
 * remains is joined and elided instead.
 */
#include "ui/TextLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace ui {

namespace {

QString withoutTrailingBlanks(QString piece)
{
    while (!piece.isEmpty() && piece.back().isSpace())
        piece.chop(1);
    return piece;
}

} // namespace

TextLines wrappedLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    TextLines out;
    if (text.isEmpty() || width <= 0)
        return out;
    // QTextLayout breaks lines at U+2028, not at "\n".
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const qsizetype end = line.textStart() + line.textLength();
        const bool last = maxLines > 0 && out.lines.size() == maxLines - 1;
        // Blanks and line breaks alone don't count as more text, so a trailing newline brings no
        // "…".
        if (last && !withoutTrailingBlanks(laid.mid(end)).isEmpty()) {
            QString rest = withoutTrailingBlanks(laid.mid(line.textStart()));
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            out.lines.append(shown);
            // Joining the rest can make it fit: with one line allowed, "a\nb" becomes "a b", and
            // if that is no wider than `width` nothing was cut.
            out.cut = shown != rest;
            break;
        }
        QString piece = laid.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        out.lines.append(withoutTrailingBlanks(piece));
    }
    layout.endLayout();
    return out;
}

} // namespace ui

/*
 * Breaks a message into at most maxLines lines, ending in "…" when some is left out, and maps
 * points back to positions in the message. The constructor does the work, storing pieces that each
 * hold a text layout, their start in the message, the number of message characters shown and their
 * first line. positionAt and draw then only walk these pieces. Positions count in the whole
 * message, newlines included, and never cover the added "…".
 */
#include "model/views/LogMessageLayout.h"

#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

// Lays out at most `limit` lines at `width`, one line height apart, and
// says whether text is left over.
int layOut(QTextLayout &layout, qreal width, int limit, bool *more)
{
    layout.beginLayout();
    int lines = 0;
    int end = 0;
    while (lines < limit) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * LogMessageLayout::lineHeight()));
        // Where the text laid out so far ends; if that is short of the whole text, the limit cut
        // it off.
        end = line.textStart() + line.textLength();
        ++lines;
    }
    layout.endLayout();
    *more = end < layout.text().size();
    return lines;
}

} // namespace

const QFont &LogMessageLayout::font()
{
    return ui::Font::systemMono11_5();
}

int LogMessageLayout::lineHeight()
{
    return QFontMetrics(font()).lineSpacing();
}

// The default range has length 0, so makeLayout finds nothing to highlight.
LogMessageLayout::LogMessageLayout(const QString &message, qreal width)
    : LogMessageLayout(message, width, QTextLayout::FormatRange())
{
}

LogMessageLayout::LogMessageLayout(const QString &message, qreal width, const QTextLayout::FormatRange &highlight)
    : m_message(message), m_highlight(highlight)
{
    const QStringList paragraphs = message.split(QLatin1Char('\n'));
    int start = 0;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QString &paragraph = paragraphs[i];
        if (m_lines == maxLines) {
            m_cut = true;
            return;
        }
        auto layout = makeLayout(paragraph, start, int(paragraph.size()), true);
        bool more = false;
        const int room = maxLines - m_lines;
        const int lines = layOut(*layout, width, room, &more);
        if (lines < room || (!more && i + 1 == paragraphs.size())) {
            m_pieces.push_back({start, int(paragraph.size()), m_lines, std::move(layout)});
            m_lines += lines;
            // The 1 is for the newline that split() removed. For "ab\ncd", start goes 0, 3, 6 and
            // the shown end 2, then 5, the message's length.
            start += int(paragraph.size()) + 1;
            m_shownEnd = start - 1;
            continue;
        }
        // The third line is the last and ends in "…": the lines before it
        // as they were, then what of it fits beside the "…", unwrapped.
        const QTextLine third = layout->lineAt(lines - 1);
        const int thirdStart = third.textStart();
        if (thirdStart > 0) {
            // The earlier lines get a layout of their own, because the last one is replaced by a
            // text that is not in the message.
            auto before = makeLayout(paragraph.left(thirdStart), start, thirdStart, true);
            const int kept = layOut(*before, width, lines - 1, &more);
            m_pieces.push_back({start, thirdStart, m_lines, std::move(before)});
            m_lines += kept;
        }
        QString text = paragraph.mid(thirdStart, third.textLength());
        // Trailing spaces go, so that "…" follows the last letter directly.
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        const QString elided =
            QFontMetricsF(font()).elidedText(text + QChar(0x2026), Qt::ElideRight, width);
        // Counts how much of the elided line is really the message's: "hello w…" from "hello
        // world" gives 7. The added "…" stays out of `shown`, and so out of the highlight and of
        // positionAt.
        int shown = 0;
        while (shown < elided.size() && shown < text.size() && elided[shown] == text[shown])
            ++shown;
        auto last = makeLayout(elided, start + thirdStart, shown, false);
        layOut(*last, width, 1, &more);
        m_pieces.push_back({start + thirdStart, shown, m_lines, std::move(last)});
        m_lines += 1;
        m_shownEnd = start + thirdStart + shown;
        m_cut = true;
        return;
    }
}

LogMessageLayout::~LogMessageLayout() = default;

std::unique_ptr<QTextLayout> LogMessageLayout::makeLayout(const QString &text, int start, int shown, bool wrap) const
{
    auto layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    // As a format of the text, not a selection of the drawing: the
    // highlighted part is drawn as text of its own, not the whole line
    // twice under two clips.
    const int from = std::max(m_highlight.start, start);
    // Cuts the highlight to this piece and shifts it to the piece's own positions. A highlight of
    // 5 to 11 on a piece that starts at 8 and shows 10 characters gives 8 to 11, stored as start
    // 0, length 3.
    const int to = std::min(m_highlight.start + m_highlight.length, start + shown);
    if (from < to) {
        QTextLayout::FormatRange range = m_highlight;
        range.start = from - start;
        range.length = to - from;
        layout->setFormats({range});
    }
    return layout;
}

QString LogMessageLayout::shownText() const
{
    // Wrapped lines are joined by newlines too and "…" is included, so this is the text as seen,
    // not a part of the message.
    QStringList lines;
    for (const Piece &piece : m_pieces) {
        const QString &text = piece.layout->text();
        for (int i = 0; i < piece.layout->lineCount(); ++i) {
            const QTextLine line = piece.layout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

int LogMessageLayout::positionAt(QPointF point) const
{
    if (point.y() < 0 || m_pieces.empty())
        return 0;
    const int line = int(point.y() / lineHeight());
    for (const Piece &piece : m_pieces) {
        const int local = line - piece.firstLine;
        if (local < 0 || local >= piece.layout->lineCount())
            continue;
        const int cursor = piece.layout->lineAt(local).xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
        // The clamp puts a point on the "…" at the end of the shown text. A point below the last
        // line gets that end too, after the loop.
        return piece.start + std::clamp(cursor, 0, piece.shown);
    }
    return m_shownEnd;
}

void LogMessageLayout::draw(QPainter &painter, QPointF topLeft) const
{
    // Lines are placed from the top of their own piece, so each piece is moved down by the lines
    // before it.
    for (const Piece &piece : m_pieces)
        piece.layout->draw(&painter, topLeft + QPointF(0, piece.firstLine * lineHeight()));
}

#pragma once

#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QFont;
class QPainter;

// A log message laid out as its row shows it: wrapped at the cell's width,
// at most three lines, the third ending in "…" when more is left. Maps a
// point to a position in the message and paints a selected range, so that
// the painted list can select text without a widget per row.
class LogMessageLayout final {
public:
    static constexpr int maxLines = 3;

    LogMessageLayout(const QString &message, qreal width);
    // `highlight`: a range of the message (positions in it) and how it is drawn.
    LogMessageLayout(const QString &message, qreal width, const QTextLayout::FormatRange &highlight);
    ~LogMessageLayout();
    LogMessageLayout(const LogMessageLayout &) = delete;
    LogMessageLayout &operator=(const LogMessageLayout &) = delete;

    static const QFont &font();
    static int lineHeight();

    int lineCount() const { return m_lines; }
    bool isCut() const { return m_cut; }
    // The lines as drawn, joined by line breaks (the cut one with its "…").
    QString shownText() const;
    // Positions run over the message: 0 before its first character. Shown
    // are those before `shownEnd()`.
    int shownEnd() const { return m_shownEnd; }
    // The position nearest `point`, taken from the text's top left; above
    // the text is its start, below it the end of what is shown.
    int positionAt(QPointF point) const;
    // Draws the lines at `topLeft` in the painter's pen, the highlight in
    // its own colours.
    void draw(QPainter &painter, QPointF topLeft) const;

private:
    // A run of lines laid out from one stretch of the message.
    struct Piece {
        int start = 0;     // in the message
        int shown = 0;     // message characters it shows
        int firstLine = 0; // of the whole message
        std::unique_ptr<QTextLayout> layout;
    };

    // A layout of `text`, which shows the message from `start`, with the
    // part of the highlight it holds.
    std::unique_ptr<QTextLayout> makeLayout(const QString &text, int start, int shown, bool wrap) const;

    QString m_message;
    QTextLayout::FormatRange m_highlight;
    std::vector<Piece> m_pieces;
    int m_lines = 0;
    int m_shownEnd = 0;
    bool m_cut = false;
};

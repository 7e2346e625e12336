#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QTextLayout>

#include <optional>
#include <utility>

class QAbstractItemView;
class QMouseEvent;

// Text in the rows of a painted list, picked with the mouse as in a text
// view: press and drag, a double click for a word, a third click for the
// whole text, Shift+click to extend from where it began. A row may show
// more than one text (its blocks); a selection lies in one of them. The list
// says where its texts are and hands its mouse events here first; this
// keeps what is picked and repaints the rows it changes.
class PaintedTextSelection final {
public:
    // One text of one row.
    struct Spot {
        QPersistentModelIndex row;
        int block = 0;
        bool operator==(const Spot &other) const { return row == other.row && block == other.block; }
    };

    // What the list knows of its texts; positions count the characters of `text`.
    class Texts {
    public:
        virtual ~Texts() = default;
        // The text a press at `pos` (viewport coordinates) picks in, with the
        // position nearest it; none where no text is.
        virtual std::optional<std::pair<Spot, int>> textAt(QPoint pos) const = 0;
        // The position in `spot` nearest `pos`, wherever that is: above the
        // text its start, below it the end of what is shown.
        virtual int positionIn(const Spot &spot, QPoint pos) const = 0;
        virtual QString text(const Spot &spot) const = 0;
        // Where what the row shows of the text ends (a cut text shows less).
        virtual int shownEnd(const Spot &spot) const { return int(text(spot).size()); }
        // The selection changed to lie in `spot` (a press, a drag, a click).
        virtual void textPicked(const Spot &spot) { (void)spot; }
    };

    PaintedTextSelection(QAbstractItemView &view, Texts &texts);

    // Each returns whether the event was the selection's: the list then
    // leaves it alone. A left press elsewhere drops the selection and is the
    // list's; a right press on the selected text keeps it (for a menu). A
    // move is the selection's while it drags.
    bool mousePress(QMouseEvent *event);
    bool mouseMove(QMouseEvent *event);
    bool mouseRelease(QMouseEvent *event);
    bool mouseDoubleClick(QMouseEvent *event);
    // The current press went to the text (so its release is no click).
    bool ownsPress() const { return m_ownsPress; }

    QString selectedText() const;
    // The selected range [start, end) of that text; {0, 0} where none is.
    std::pair<int, int> rangeIn(const QModelIndex &row, int block = 0) const;
    const Spot &spot() const { return m_spot; }
    void clear();

    // The word around `position` as a double click takes it, within [0, end).
    static std::pair<int, int> wordAround(const QString &text, int position, int end);
    // The position nearest `point` (the layout's own coordinates) in a laid
    // out text; above its first line the start, below its last the end.
    static int positionIn(const QTextLayout &layout, QPointF point);
    // A range [start, end) of a layout's text in the selection's colours,
    // those the application's palette gives its text fields.
    static QTextLayout::FormatRange highlight(int start, int end);

private:
    void select(const Spot &spot, int anchor, int cursor);
    // What a middle click pastes on this desktop, as text views do.
    void publish() const;

    QAbstractItemView &m_view;
    Texts &m_texts;
    Spot m_spot;
    int m_anchor = 0;
    int m_cursor = 0;
    bool m_dragging = false;
    bool m_ownsPress = false;
    // A press on the same text within the double-click interval of a double
    // click is the third click (by the events' own times).
    Spot m_doubleClickSpot;
    quint64 m_doubleClickTime = 0;
};

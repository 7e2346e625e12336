#pragma once

#include "ui/TextLines.h"

#include <QLabel>

// A label of plain text in at most a given number of lines (one unless
// told; past the first it wraps at words). Given less room than its text
// needs, the last line ends in "…" and its tooltip is the whole text; given
// the room, it reads as a plain label with no tooltip. A tooltip set by its
// owner is left as it is.
class ElidingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    explicit ElidingLabel(const QString &text, QWidget *parent = nullptr);
    // Empty, in `font` and `color`.
    ElidingLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    void setText(const QString &text);

    void setMaximumLines(int lines);
    int maximumLines() const { return m_lines; }
    // The lines as drawn at the current size, and whether they are cut.
    ui::TextLines shownLines() const;
    bool isElided() const { return shownLines().cut; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lines > 1; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ui::TextLines linesFor(int width) const;
    void refreshTip(bool cut);

    int m_lines = 1;
    // The tooltip this label gave itself; any other is its owner's.
    QString m_tip;
};

#pragma once

#include <QColor>
#include <QScrollArea>

// A one-row sideways scroller for chip strips: as wide as its row when there
// is room; otherwise the wheel scrolls it sideways and the clipped ends fade
// into `background` (without one: the window colour of the palette it
// inherits), so a cut chip reads as "more this way".
class EdgeFadeScroller final : public QScrollArea {
public:
    explicit EdgeFadeScroller(QWidget *row, const QColor &background = QColor(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the leading / trailing end is faded right now.
    bool fadesStart() const;
    bool fadesEnd() const;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void placeFades();

    QColor m_background;
    QWidget *m_startFade;
    QWidget *m_endFade;
};

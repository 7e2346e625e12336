#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The divider between the list column and the chat pane; dragging it sets
// the list's width within a range, from the width at the drag's start plus
// the whole movement, so it never drifts.
class WAResizeHandle final : public QWidget {
    Q_OBJECT

public:
    // The grip reaches this far past the line on each side.
    static constexpr int reach = 3;

    WAResizeHandle(std::function<double()> width, std::function<void(double)> setWidth, QWidget *parent = nullptr);

    void setRange(double lowest, double highest);
    double lowest() const { return m_lowest; }
    double highest() const { return m_highest; }
    bool isDragging() const { return m_start.has_value(); }
    // Places the grip centred on the line at `lineX` of the parent.
    void placeOver(int lineX, int height);

    QSize sizeHint() const override { return {2 * reach + 1, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<double()> m_width;
    std::function<void(double)> m_setWidth;
    double m_lowest = 0;
    double m_highest = 0;
    std::optional<double> m_pressX;
    std::optional<double> m_start;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

// Small widget helpers the operator screens share.
namespace opview {

// A plain-text label in a font and colour.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
void setTextColor(QLabel *label, const QColor &color);
// A running time ("m:ss") in a label with tabular digits: its size is fixed
// to the text's length, so a new second repaints the label alone instead of
// laying out the row again; only a longer or shorter time does that.
void setClockText(QLabel *label, const QString &text);
// An empty label for setClockText, which draws its time without laying
// the text out each second.
QLabel *makeClockLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr);
// One line that ends in "…" when it does not fit, instead of being cut.
QLabel *makeElidedLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

// A thin capsule track with a capsule fill from the leading edge.
class CapsuleProgress final : public QWidget {
public:
    CapsuleProgress(int height, const QColor &track, QWidget *parent = nullptr);
    // fraction is clamped to 0...1.
    void setValue(qreal fraction, const QColor &fill);
    qreal value() const { return m_fraction; }
    QColor fillColor() const { return m_fill; }
    QSize sizeHint() const override { return {60, m_height}; }
    QSize minimumSizeHint() const override { return {10, m_height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_height;
    QColor m_track;
    QColor m_fill;
    qreal m_fraction = 0;
};

} // namespace opview

namespace opview {

// Children laid out in as many equal columns as fit (each at least
// minColumnWidth wide), in order, row by row, each row as tall as its
// tallest child and children aligned to the top of their cell.
class AdaptiveGrid final : public QWidget {
public:
    AdaptiveGrid(int minColumnWidth, int spacing, QWidget *parent = nullptr);
    // The children to show, in order; the grid takes them as its children.
    void setItems(const QList<QWidget *> &items);
    const QList<QWidget *> &items() const { return m_items; }
    int columnCount() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {m_min, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int columnsFor(int width) const;
    int place(int width, bool apply) const;
    void relayout();

    int m_min;
    int m_spacing;
    QList<QWidget *> m_items;
};

} // namespace opview

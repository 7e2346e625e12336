#pragma once

#include <QColor>
#include <QFont>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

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
// the text out each second. Given the plain colour it sits on, it paints
// that itself, so its second repaints the label alone and not what is
// beneath it.
QLabel *makeClockLabel(const QFont &font, const QColor &color, QWidget *parent = nullptr,
                       std::optional<QColor> background = std::nullopt);
// One line that ends in "…" when it does not fit, instead of being cut,
// and then shows the whole text as its tooltip.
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

// Items in a line, wrapping to the next when the width runs out, each line
// as tall as its tallest item and its items centred in it: a row of chips
// that keeps every chip whole at any width.
class FlowLayout final : public QLayout {
public:
    FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // One line holding every item.
    QSize sizeHint() const override;
    // The widest item.
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};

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
    // Room kept clear on every side of the children, inside the grid: a
    // focus ring drawn around a child (a sibling of it, so clipped by the
    // grid) then reads whole on the outer rows and columns too.
    void setInset(int inset);
    int inset() const { return m_inset; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height of the first `rows` rows at `width` (all of them when
    // there are fewer), and how many rows there are.
    int heightOfRows(int width, int rows) const;
    int rowCount(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {m_min + 2 * m_inset, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int columnsFor(int width) const;
    int place(int width, bool apply, int rows = -1) const;
    void relayout();

    int m_min;
    int m_spacing;
    int m_inset = 0;
    QList<QWidget *> m_items;
};

} // namespace opview

#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// A compact segmented picker of the panel toolbar: each segment a symbol
// with or without its title, the chosen one on a white knob. The value
// comes from outside (setValue); a click or the arrow keys announce a
// choice through picked() and leave showing it to the owner.
class PanelSegmentPicker final : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        int value = 0;
        QString title;
        QString symbol;
        bool showsTitle = true; // false: symbol only, the title as its tooltip
    };

    explicit PanelSegmentPicker(QList<Segment> segments, QWidget *parent = nullptr);

    const QList<Segment> &segments() const { return m_segments; }
    int value() const { return m_value; }
    void setValue(int value);
    QRect segmentRect(int index) const;
    // Compact: every segment shows its symbol only, its title as tooltip
    // (for narrow windows).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    int widthFor(bool compact) const;
    // As a click on that segment.
    void pick(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void picked(int value);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int segmentWidth(const Segment &s, bool compact) const;
    bool showsTitle(const Segment &s) const { return s.showsTitle && !m_compact; }
    int indexAt(const QPoint &pos) const;
    int selectedIndex() const;

    QList<Segment> m_segments;
    int m_value = -1;
    int m_hover = -1;
    bool m_compact = false;
};

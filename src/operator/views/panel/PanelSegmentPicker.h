#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

class PanelSegmentPicker;

// One segment of a PanelSegmentPicker: a checkable button named after its
// title, so that assistive technologies read each choice and which is on.
class PanelSegmentButton final : public QAbstractButton {
    Q_OBJECT
public:
    PanelSegmentButton(PanelSegmentPicker &picker, int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    PanelSegmentPicker &m_picker;
    int m_index;
    bool m_hover = false;
};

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
    const QList<PanelSegmentButton *> &buttons() const { return m_buttons; }
    int value() const { return m_value; }
    void setValue(int value);
    QRect segmentRect(int index) const;
    // As a click on that segment.
    void pick(int index);
    // Compact: every segment shows its symbol only, its title as tooltip
    // (for narrow windows).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    int widthFor(bool compact) const;
    bool showsTitle(int index) const { return m_segments[index].showsTitle && !m_compact; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void picked(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int segmentWidth(const Segment &s, bool compact) const;
    int selectedIndex() const;
    void placeButtons();

    QList<Segment> m_segments;
    QList<PanelSegmentButton *> m_buttons;
    int m_value = -1;
    bool m_compact = false;
};

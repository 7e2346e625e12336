#pragma once

#include <QList>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

// A segmented control: equal segments on a muted rounded track; a white knob
// marks the selection and slides to a clicked segment.
class SegmentedPills final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QVariant value;
        QString title;
    };

    explicit SegmentedPills(QList<Option> options, const QVariant &selection, QWidget *parent = nullptr);

    QVariant selection() const { return m_selection; }
    // From outside: the knob jumps without sliding.
    void setSelection(const QVariant &value);
    const QList<Option> &options() const { return m_options; }
    int selectedIndex() const;
    QRectF segmentRect(int index) const;
    // As a click on that segment: the knob slides there.
    void pick(int index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void announceSelection();

    QList<Option> m_options;
    QVariant m_selection;
    QVariantAnimation m_knob; // knob position as a fractional segment index
    qreal m_knobIndex = 0;
};

#pragma once

#include <QColor>
#include <QSlider>

// A horizontal slider in whole decibels drawn in the kit's look: a thin
// track filled in the tint up to a white knob. Mouse and keys stay QSlider's.
class GainSlider final : public QSlider {
    Q_OBJECT
public:
    GainSlider(int minimum, int maximum, const QColor &tint, QWidget *parent = nullptr);

    // Shows a value without reporting it as a change.
    void showValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};

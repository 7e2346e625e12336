#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ui {
class Fader;
}

// A switch-style toggle without a label: a capsule track in the tint while
// on and grey while off, with a white knob that slides across. Space toggles
// it; keyboard focus shows a ring.
class ExtensionSettingsSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ExtensionSettingsSwitch(const QColor &tint, QWidget *parent = nullptr);

    // Shows a value without emitting toggled(): the model's state, not the
    // user's action.
    void setOnQuietly(bool on);

    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    ui::Fader *m_knob;
};

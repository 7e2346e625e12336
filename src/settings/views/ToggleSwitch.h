#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ui {
class Fader;
}

// A switch-style toggle drawn in the kit's look. It never flips itself: a
// click or Space asks through toggleRequested(), and the owner shows what the
// service then holds with setChecked(), so the switch cannot drift from it.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QColor &tint, QWidget *parent = nullptr);

    QColor tint() const { return m_tint; }
    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The value the user asked for (the opposite of what is shown).
    void toggleRequested(bool on);

protected:
    void nextCheckState() override;
    void checkStateSet() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    ui::Fader *m_knob;
};

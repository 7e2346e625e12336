#pragma once

#include <QAbstractButton>
#include <QColor>

namespace ui {
class Fader;
}

// A switch-style toggle drawn in the kit's look. By default it never flips
// itself: a click or Space asks through toggleRequested(), and the owner
// shows what the service then holds with setChecked(), so the switch cannot
// drift from it. In `flips` mode it behaves as a checkable button (toggled())
// for forms that keep their own copy until saved.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mode { asks, flips };
    explicit ToggleSwitch(const QColor &tint, QWidget *parent = nullptr, Mode mode = Mode::asks);

    // Shows a value without emitting toggled(): the model's state, not the
    // user's action.
    void setOnQuietly(bool on);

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
    Mode m_mode;
};

#pragma once

#include <QPointF>
#include <QWidget>

// The composer's press-and-hold voice-note button. It reports the press and
// every move as a translation from the press point (the first report, at
// press time, is zero) and the release; Space or Return give a press and a
// release at once (a click). While recording, the green circle with the lock
// hint is drawn by the knob, which floats over the pane and follows the drag.
class WAVoiceButton final : public QWidget {
    Q_OBJECT

public:
    explicit WAVoiceButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void moved(QPointF translation);
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointF m_pressAt;
    bool m_pressed = false;
};

// The green recording circle with its lock hint, drawn over the pane; it
// never takes the pointer.
class WAVoiceKnob final : public QWidget {
    Q_OBJECT

public:
    explicit WAVoiceKnob(QWidget *parent = nullptr);

    // Centres the circle on `centre` (the pane's coordinates) moved by the
    // drag, which follows the pointer to the left and upwards only.
    void place(QPointF centre, QPointF drag);
    QPointF drag() const { return m_drag; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF m_drag;
};

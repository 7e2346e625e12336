#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace ui {
class Fader;
}

// The softphone's round buttons share their feel: a press shrinks the whole
// label (0.93, ease-out 0.12 s). Subclasses paint the label only.
class PressScaleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressScaleButton(QSize size, QWidget *parent = nullptr);

    // 1 at rest, `pressedScale()` while held down (animated in between).
    qreal currentScale() const;
    virtual qreal pressedScale() const { return 0.93; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    // Paints the label into `rect` (the widget's rectangle); the painter is
    // already scaled about the centre.
    virtual void paintLabel(QPainter &painter, const QRectF &rect) = 0;
    // Circular buttons only take clicks on their disc.
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

    QSize m_size;
    bool m_circular = true;

private:
    ui::Fader *m_press;
    bool m_hovering = false;
};

// A key of the dial pad: the digit over its letters on a light disc that
// darkens on hover and more while pressed (0.94).
class DialKeyButton final : public PressScaleButton {
    Q_OBJECT
public:
    DialKeyButton(const QString &digit, const QString &letters, int size = 62, QWidget *parent = nullptr);

    QString digit() const { return m_digit; }
    QString letters() const { return m_letters; }
    qreal pressedScale() const override { return 0.94; }
    // The disc's colour for the current pressed and hover state.
    QColor keyColor() const;

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    QString m_digit;
    QString m_letters;
};

// A button of the dark in-call panel: its label brightens under the pointer
// and shrinks while pressed. `paint` draws the label.
class CallPanelButton final : public PressScaleButton {
    Q_OBJECT
public:
    // Draws the label; `lift` (0 or 0.08) is how much to brighten it.
    using Painter = std::function<void(QPainter &, const QRectF &, qreal lift)>;
    CallPanelButton(QSize size, Painter paint, bool circular, QWidget *parent = nullptr);

    // A colour brightened by `lift` (each channel moved towards white).
    static QColor lifted(const QColor &color, qreal lift);

    void setPainter(Painter paint);
    // 0.08 while hovered, else 0.
    qreal brightness() const { return isHovering() ? 0.08 : 0.0; }

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    Painter m_paint;
};

// A label-painting button of the dial pad (call, delete, silent): the label
// comes from `paint`, the press feel from PressScaleButton.
class PaintedPressButton final : public PressScaleButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRectF &, const PaintedPressButton &)>;
    PaintedPressButton(QSize size, Painter paint, QWidget *parent = nullptr);

protected:
    void paintLabel(QPainter &painter, const QRectF &rect) override;

private:
    Painter m_paint;
};

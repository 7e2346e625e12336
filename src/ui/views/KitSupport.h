#pragma once

#include "ui/views/EffectAnimation.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QMessageBox;
class QPainter;
class QScrollBar;

// Shared behaviour of the kit's interactive pieces: hover fades, the
// pointing-hand cursor, the row hover highlight and the keyboard focus ring.
namespace ui {

// A slim rounded vertical scroll bar without arrows in place of the stock
// one; the thumb is the theme's muted tint unless given (dark surfaces).
void makeThinScrollBar(QScrollBar *bar, const QColor &thumb = QColor(), const QColor &hover = QColor());

// A one-pixel line of `colour` across (horizontal) or down (vertical) the
// layout it is put in.
QWidget *hairline(Qt::Orientation orientation, const QColor &colour, QWidget *parent);

// Tests switch animations off so every change lands at once.
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

// A 0…1 value that follows a flag with an ease-out (or the given curve),
// repainting `target` on every step.
class Fader final : public QObject {
    Q_OBJECT
public:
    Fader(QWidget *target, int durationMs = 120, QEasingCurve curve = QEasingCurve::OutCubic);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    qreal value() const { return m_value; }

Q_SIGNALS:
    void valueChanged(qreal value);

private:
    QPointer<QWidget> m_target;
    QVariantAnimation m_animation;
    bool m_on = false;
    qreal m_value = 0;
};

// Fades a widget (and its children) in over `durationMs`; the effect is
// removed when done. Does nothing while animations are off.
void fadeIn(QWidget *widget, int durationMs = 200, QEasingCurve curve = QEasingCurve::InOutQuad);
// Fades a widget out over `durationMs`, then calls `done` (which usually
// deletes it). The widget takes no clicks meanwhile. With animations off, or
// a widget not on screen, `done` runs at once.
void fadeOut(QWidget *widget, int durationMs, QEasingCurve curve, std::function<void()> done);

// Runs `change` while `area` dissolves from what it showed into what it
// shows then: a picture of it as it was, named `pictureName` and laid over
// it on its parent's background, fades out over `durationMs`. A new
// dissolve of the same name ends one still running. With animations off, or
// `area` not on screen, only `change` runs.
void dissolve(QWidget *area, const QString &pictureName, int durationMs, QEasingCurve curve,
              const std::function<void()> &change);

// Draws a widget and its children moved by an offset and at an opacity;
// the move-and-fade of notices and banners.
class SlideFadeEffect final : public PictureEffect {
    Q_OBJECT
public:
    explicit SlideFadeEffect(QObject *parent = nullptr) : PictureEffect(parent) {}
    void setState(QPointF offset, qreal opacity);
    QPointF offset() const { return m_offset; }
    qreal opacity() const { return m_opacity; }
    QRectF boundingRectFor(const QRectF &rect) const override { return rect | rect.translated(m_offset); }

protected:
    void draw(QPainter *painter) override;

private:
    QPointF m_offset;
    qreal m_opacity = 1;
};

// Moves and fades `widget` from (fromOffset, fromOpacity) to (toOffset,
// toOpacity) with an ease-in-out (or the given curve) over `durationMs`, then
// calls `done`. Ending at rest drops the effect. A new slide replaces a
// running one (whose `done` then never runs). Off animations or
// durationMs <= 0 end at once.
void slide(QWidget *widget, QPointF fromOffset, qreal fromOpacity, QPointF toOffset, qreal toOpacity,
           int durationMs, std::function<void()> done = {}, QEasingCurve curve = QEasingCurve::InOutQuad);

// How strongly a disabled control is drawn: the whole control, faded.
inline constexpr qreal kDisabledOpacity = 0.45;
inline qreal enabledOpacity(const QWidget *w) { return w->isEnabled() ? 1.0 : kDisabledOpacity; }

qreal mix(qreal from, qreal to, qreal t);
QColor mix(const QColor &from, const QColor &to, qreal t);

// While the pointer is over the widget the cursor is the pointing hand.
void setPointerCursor(QWidget *widget);

// A tooltip that shows `text` as written, even when it holds markup (names
// from the backend, local notes): Qt would render such a tooltip as HTML.
QString plainToolTip(const QString &text);

// A message box whose texts (main and informative) show as written: Qt
// renders the informative one as HTML, links opening on a click, whatever
// the box's own text format says. Call after setting the texts.
void setPlainTexts(QMessageBox &box);

// Behind the widget's own painting, a rounded rectangle of `fill` while the
// pointer is over it (fading in and out over 0.12 s).
class HoverHighlight final : public QObject {
    Q_OBJECT
public:
    static HoverHighlight *install(QWidget *widget, qreal radius, const QColor &fill);
    bool isHovering() const { return m_fader.isOn(); }
    qreal radius() const { return m_radius; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HoverHighlight(QWidget *widget, qreal radius, const QColor &fill);
    QWidget *m_widget;
    qreal m_radius;
    QColor m_fill;
    Fader m_fader;
};

// The kit's own focus indication: a 2 px ring in the brand colour at 0.55,
// 3 px outside the control's outline, drawn by a sibling overlay that never
// takes clicks. `shape` is given in the control's coordinates.
enum class RingShape { capsule, circle, roundedRect };
class FocusRing final : public QWidget {
    Q_OBJECT
public:
    static FocusRing *install(QWidget *control, RingShape shape, qreal radius = 0);
    bool isShowing() const { return m_visibleRing; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FocusRing(QWidget *control, RingShape shape, qreal radius);
    void follow();
    QPointer<QWidget> m_control;
    RingShape m_shape;
    qreal m_radius;
    bool m_visibleRing = false;
};

// The ring itself, around `control` (for controls painted without a widget
// of their own, such as the panel's recycled cards).
void paintFocusRing(QPainter &painter, const QRectF &control, RingShape shape, qreal radius = 0);

QPainterPath capsulePath(const QRectF &rect);

// Scales the painter about the rectangle's centre (pressed looks).
void scaleAbout(QPainter &painter, const QRectF &rect, qreal scale);

} // namespace ui

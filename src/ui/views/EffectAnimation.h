#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QTransform>

#include <functional>

class QPainter;
class QWidget;

namespace ui {

// Plays `step` from 0 to 1 over `durationMs` with `curve` on `effect`, just
// set on `widget`; at the end, unless another effect took its place, drops
// it when the widget came to rest, then calls `done`. The animation is the
// effect's child and goes with it.
void playEffect(QWidget *widget, QGraphicsEffect *effect, int durationMs, QEasingCurve curve, bool toRest,
                std::function<void(qreal)> step, std::function<void()> done);

// An effect that draws a picture of its widget moved by a transform of the
// widget's own coordinates and at an opacity.
class PictureEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void drawPicture(QPainter *painter, qreal opacity, const QTransform &move);
};

} // namespace ui

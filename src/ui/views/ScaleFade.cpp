/*
 * Scales and fades a widget through a graphics effect. The free function settles the starting
 * state, puts a fresh effect on the widget and lets playEffect feed it interpolated states, each
 * of which repaints it when it differs from the last. A widget holds one graphics effect at a
 * time, so installing one deletes the one before.
 */
#include "ui/views/ScaleFade.h"

#include "ui/views/EffectAnimation.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace ui {

ScaleFadeEffect::ScaleFadeEffect(QObject *parent, std::optional<QPointF> anchor)
    : PictureEffect(parent), m_anchor(anchor)
{
}

void ScaleFadeEffect::setState(qreal scale, qreal opacity)
{
    // Clamped before the comparison, so a repeated scale of 0 equals the stored value and causes
    // no repaint.
    scale = std::max(scale, kVanishedScale);
    if (qFuzzyCompare(scale, m_scale) && qFuzzyCompare(opacity, m_opacity))
        return;
    m_scale = scale;
    m_opacity = opacity;
    update();
}

void ScaleFadeEffect::draw(QPainter *painter)
{
    if (atRest()) {
        drawSource(painter);
        return;
    }
    const QPointF anchor = m_anchor.value_or(sourceBoundingRect(Qt::LogicalCoordinates).center());
    // Moves the anchor to the origin, scales, and moves it back. With the anchor at (50, 10) and a
    // scale of 0.5, the point (70, 10) lands on (60, 10).
    drawPicture(painter, m_opacity,
                QTransform::fromTranslate(-anchor.x(), -anchor.y()) * QTransform::fromScale(m_scale, m_scale)
                    * QTransform::fromTranslate(anchor.x(), anchor.y()));
}

void scaleFade(QWidget *widget, qreal toScale, qreal toOpacity, int durationMs, QEasingCurve curve,
               std::function<void()> done, std::optional<QPointF> anchor)
{
    scaleFade(widget, 1, 1, toScale, toOpacity, durationMs, curve, std::move(done), anchor);
}

void scaleFade(QWidget *widget, qreal fromScale, qreal fromOpacity, qreal toScale, qreal toOpacity,
               int durationMs, QEasingCurve curve, std::function<void()> done, std::optional<QPointF> anchor)
{
    const bool toRest = qFuzzyCompare(toScale, 1.0) && qFuzzyCompare(toOpacity, 1.0);
    // The state is copied out before the old effect is deleted below, and it overrides the given
    // start. An effect left standing by an earlier call counts too, so a widget that was shrunk
    // away grows back from there.
    auto *running = qobject_cast<ScaleFadeEffect *>(widget->graphicsEffect());
    if (running) {
        fromScale = running->scale();
        fromOpacity = running->opacity();
    }
    // A new effect replaces a running one, whose animation goes with it.
    if (!animationsEnabled() || durationMs <= 0 || !widget->isVisible()) {
        if (toRest) {
            widget->setGraphicsEffect(nullptr);
        } else {
            auto *still = new ScaleFadeEffect(widget, anchor);
            still->setState(toScale, toOpacity);
            widget->setGraphicsEffect(still);
        }
        // Here `done` runs before this function returns, so a caller must have its own state ready
        // beforehand.
        if (done)
            done();
        return;
    }
    auto *effect = new ScaleFadeEffect(widget, anchor);
    effect->setState(fromScale, fromOpacity);
    widget->setGraphicsEffect(effect);
    playEffect(widget, effect, durationMs, curve, toRest, [=](qreal t) {
        effect->setState(mix(fromScale, toScale, t), mix(fromOpacity, toOpacity, t));
    }, std::move(done));
}

} // namespace ui

#include "ui/views/ScaleFade.h"

#include "ui/views/EffectAnimation.h"
#include "ui/views/KitSupport.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace ui {

ScaleFadeEffect::ScaleFadeEffect(QObject *parent, std::optional<QPointF> anchor)
    : QGraphicsEffect(parent), m_anchor(anchor)
{
}

void ScaleFadeEffect::setState(qreal scale, qreal opacity)
{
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
    // A widget source paints straight to the device, ignoring the painter's
    // transform and opacity, so scale and fade a picture of it instead.
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint at;
    const QPixmap picture = sourcePixmap(system, &at, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    QPointF anchor = m_anchor.value_or(sourceBoundingRect(Qt::LogicalCoordinates).center());
    painter->save();
    if (system == Qt::DeviceCoordinates) {
        // The picture's place is in the painter's untransformed coordinates.
        anchor = painter->worldTransform().map(anchor);
        painter->setWorldTransform(QTransform());
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * m_opacity);
    painter->translate(anchor);
    painter->scale(m_scale, m_scale);
    painter->translate(-anchor);
    painter->drawPixmap(QPointF(at), picture);
    painter->restore();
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

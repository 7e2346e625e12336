#include "ui/views/EffectAnimation.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace ui {

void playEffect(QWidget *widget, QGraphicsEffect *effect, int durationMs, QEasingCurve curve, bool toRest,
                std::function<void(qreal)> step, std::function<void()> done)
{
    auto *animation = new QVariantAnimation(effect);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [step = std::move(step)](const QVariant &v) { step(v.toReal()); });
    // Queued: the effect (and this animation) may be deleted by the handler.
    const QPointer<QGraphicsEffect> guard(effect);
    QObject::connect(
        animation, &QVariantAnimation::finished, widget,
        [widget, guard, toRest, done = std::move(done)] {
            if (!guard || widget->graphicsEffect() != guard)
                return;
            if (toRest)
                widget->setGraphicsEffect(nullptr);
            if (done)
                done();
        },
        Qt::QueuedConnection);
    animation->start();
}

void PictureEffect::drawPicture(QPainter *painter, qreal opacity, const QTransform &move)
{
    // A widget source paints straight to the device, ignoring the painter's
    // transform and opacity, so a picture of it is drawn instead.
    const Qt::CoordinateSystem system = sourceIsPixmap() ? Qt::LogicalCoordinates : Qt::DeviceCoordinates;
    QPoint at;
    const QPixmap picture = sourcePixmap(system, &at, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    painter->save();
    if (system == Qt::DeviceCoordinates) {
        // The picture's place is in the painter's untransformed coordinates:
        // the move is carried there through the world transform.
        const QTransform &world = painter->worldTransform();
        painter->setWorldTransform(world.inverted() * move * world);
    } else {
        painter->setWorldTransform(move, true);
    }
    if (move.type() > QTransform::TxTranslate)
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawPixmap(QPointF(at), picture);
    painter->restore();
}

} // namespace ui

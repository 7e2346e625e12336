#include "ui/views/EffectAnimation.h"

#include <QGraphicsEffect>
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

} // namespace ui

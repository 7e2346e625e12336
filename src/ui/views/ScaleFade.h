#pragma once

#include "ui/views/EffectAnimation.h"

#include <QEasingCurve>
#include <QPointF>

#include <functional>
#include <optional>

class QWidget;

namespace ui {

// The smallest scale a widget is drawn at while it grows in or shrinks
// away: a point, never a transform that cannot be undone.
inline constexpr qreal kVanishedScale = 0.00001;

// Draws a widget (and its children) scaled about a point of its own and at
// an opacity: buttons that grow in and shrink away.
class ScaleFadeEffect final : public PictureEffect {
    Q_OBJECT
public:
    // `anchor`: the point, in the widget's coordinates, that stays put; its
    // centre when none is given.
    explicit ScaleFadeEffect(QObject *parent = nullptr, std::optional<QPointF> anchor = std::nullopt);
    void setState(qreal scale, qreal opacity);
    qreal scale() const { return m_scale; }
    qreal opacity() const { return m_opacity; }
    bool atRest() const { return qFuzzyCompare(m_scale, 1.0) && qFuzzyCompare(m_opacity, 1.0); }

protected:
    void draw(QPainter *painter) override;

private:
    std::optional<QPointF> m_anchor;
    qreal m_scale = 1;
    qreal m_opacity = 1;
};

// Scales and fades `widget` about `anchor` from where it stands (the state
// of a scale-and-fade still running on it, else fully drawn) to (toScale,
// toOpacity) over `durationMs` with `curve`, then calls `done`. Ending at
// rest drops the effect; a new one takes over from a running one (whose
// `done` then never runs). With animations off, or a widget not on screen,
// it ends at once.
void scaleFade(QWidget *widget, qreal toScale, qreal toOpacity, int durationMs, QEasingCurve curve,
               std::function<void()> done = {}, std::optional<QPointF> anchor = std::nullopt);
// The same, starting from (fromScale, fromOpacity) when nothing runs yet
// (a widget that grows in from nothing).
void scaleFade(QWidget *widget, qreal fromScale, qreal fromOpacity, qreal toScale, qreal toOpacity,
               int durationMs, QEasingCurve curve, std::function<void()> done = {},
               std::optional<QPointF> anchor = std::nullopt);

} // namespace ui

#pragma once

#include "platform/Clock.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPixmap>

#include <optional>
#include <vector>

class QPainter;
class QRectF;
class QWidget;

// A colour that fades in and out forever (ringing calls). The fade is set
// once, when the layer first gets its inputs: later changes of the peak
// opacity or the duration leave the running rhythm alone, while the colour
// and the corner radius follow every update.
class PulseLayer {
public:
    // The most a frame moves the opacity: about what the card's fade moved
    // in one frame at 25 frames a second at its fastest (0.061; its steps
    // are now 0.054, 14 a second), so no step shows that did not before,
    // and the slow ends of the fade get no frames that change next to nothing.
    static constexpr qreal largestStep = 1.0 / 16;

    void apply(const QColor &color, qreal cornerRadius, float maxOpacity, double duration);
    bool isAnimating() const { return m_fade.has_value(); }
    const QColor &color() const { return m_color; }
    qreal cornerRadius() const { return m_radius; }
    float maxOpacity() const { return m_fade ? m_fade->maxOpacity : 0.f; }
    double duration() const { return m_fade ? m_fade->duration : 0.0; }
    // The opacity `elapsedMs` after the fade began: 0 up to the peak in one
    // duration and back in the next, eased in and out.
    qreal opacityAt(qint64 elapsedMs) const;
    // The steps of one fade in: the peak split in steps of at most largestStep.
    int steps() const;
    // The first moment after `elapsedMs` at which the opacity has moved on by
    // one step (the peak and 0 included): the next frame the fade needs.
    qint64 nextFrameMs(qint64 elapsedMs) const;
    void paint(QPainter &painter, const QRectF &rect, qint64 elapsedMs) const;
    void stop() { m_fade.reset(); }

private:
    struct Fade {
        float maxOpacity;
        double duration;
    };
    QColor m_color;
    qreal m_radius = 0;
    std::optional<Fade> m_fade;
    mutable QPixmap m_shape;
    mutable QColor m_shapeColor;
    mutable qreal m_shapeRadius = -1;
};

// The one frame timer behind every pulse on screen: widgets subscribe with
// their fade while they are shown and pulsing, and each gets a repaint when
// its fade has moved on by a step, no sooner. The timer waits for the
// earliest of those and runs only while someone is subscribed and the
// window is on screen.
class PulseDriver final : public QObject {
public:
    explicit PulseDriver(Clock &clock, QObject *parent = nullptr);
    ~PulseDriver() override;

    // `startMs` is when the widget's fade began on elapsedMs(); `layer` is
    // the widget's own and lives as long as its subscription. A subscriber
    // found wholly covered or scrolled away gets no frames until it paints
    // again and says so by subscribing once more.
    void subscribe(QWidget *widget, const PulseLayer &layer, qint64 startMs);
    void unsubscribe(QWidget *widget);
    bool isSubscribed(const QWidget *widget) const;
    bool isRunning() const;
    int subscriberCount() const { return int(m_widgets.size()); }
    // Whether the window is on screen: off it the frames stop, the
    // subscribers kept, and go on when it comes back.
    void setOnScreen(bool onScreen);
    // Held (a layer with a backdrop over the console), every fade stops where
    // it is: no frames, and any repaint shows the same moment of its fade.
    // Released, the fades go on from there.
    void setHeld(bool held);
    // Milliseconds on the shared animation clock, so every pulse is in step.
    qint64 elapsedMs() const;

private:
    struct Subscriber {
        QWidget *widget;
        const PulseLayer *layer;
        qint64 startMs;
        qint64 dueMs;
        bool unseen = false;
    };
    void frame();
    void restart();

    Clock &m_clock;
    mutable QDateTime m_wall;
    mutable qint64 m_elapsed = 0;
    TimerHandle m_next;
    std::vector<Subscriber> m_widgets;
    bool m_onScreen = true;
    bool m_held = false;
};

#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPixmap>

#include <optional>
#include <vector>

class QPainter;
class QRectF;
class QTimer;
class QWidget;

// A colour that fades in and out forever (ringing calls). The fade is set
// once, when the layer first gets its inputs: later changes of the peak
// opacity or the duration leave the running rhythm alone, while the colour
// and the corner radius follow every update.
class PulseLayer {
public:
    void apply(const QColor &color, qreal cornerRadius, float maxOpacity, double duration);
    bool isAnimating() const { return m_fade.has_value(); }
    const QColor &color() const { return m_color; }
    qreal cornerRadius() const { return m_radius; }
    float maxOpacity() const { return m_fade ? m_fade->maxOpacity : 0.f; }
    double duration() const { return m_fade ? m_fade->duration : 0.0; }
    // The opacity `elapsedMs` after the fade began: 0 up to the peak in one
    // duration and back in the next, eased in and out.
    qreal opacityAt(qint64 elapsedMs) const;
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

// The one frame timer behind every pulse on screen: widgets subscribe while
// they are shown and pulsing, and it runs only while someone is subscribed.
class PulseDriver final : public QObject {
public:
    explicit PulseDriver(QObject *parent = nullptr);

    // The frame rate a pulse's motion needs: a card's glow gets every frame,
    // a small mark every other one. A subscriber found wholly covered or
    // scrolled away gets no frames until it paints again and says so by
    // subscribing once more.
    static constexpr int frameMs = 40;
    void subscribe(QWidget *widget, int everyMs = frameMs);
    void unsubscribe(QWidget *widget);
    bool isSubscribed(const QWidget *widget) const;
    bool isRunning() const;
    int subscriberCount() const { return int(m_widgets.size()); }
    // Whether the window is on screen: off it the frames stop, the
    // subscribers kept, and go on when it comes back.
    void setOnScreen(bool onScreen);
    // Milliseconds on the shared animation clock, so every pulse is in step.
    qint64 elapsedMs() const { return m_elapsed.elapsed(); }

    // The timer's period: the shortest its subscribers ask for.
    int intervalMs() const;

private:
    struct Subscriber {
        QWidget *widget;
        int everyMs;
        qint64 shownMs;
        bool unseen = false;
    };
    void frame();
    void restart();

    QTimer *m_timer;
    QElapsedTimer m_elapsed;
    std::vector<Subscriber> m_widgets;
    bool m_onScreen = true;
};

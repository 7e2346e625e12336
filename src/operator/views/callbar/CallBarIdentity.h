#pragma once

#include "model/ActiveCall.h"
#include "operator/OwnCall.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/cards/PulseLayer.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

// The bar's 50-pixel avatar: the call's symbol on a translucent disc, with
// a pulsing white ring behind it while a softphone call rings in.
class CallBarAvatar final : public QWidget {
    Q_OBJECT
public:
    CallBarAvatar(const QString &symbol, bool ringing, Clock &clock, QWidget *parent = nullptr);
    ~CallBarAvatar() override;
    QString symbol() const { return m_symbol; }
    bool pulses() const { return m_ringing; }
    // The pulse's current opacity (0…0.35; the peak while animations are off).
    qreal pulseOpacity() const;
    // Whether the ring gets frames (ringing, shown, animations on).
    bool isPulsing() const { return m_driver.isSubscribed(this); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_symbol;
    bool m_ringing;
    PulseDriver m_driver;
    PulseLayer m_layer;
    qint64 m_startMs = 0;
};

// A small capsule with the call's state: symbol and title on its colour.
class CallBarStatePill final : public QWidget {
    Q_OBJECT
public:
    CallBarStatePill(const QString &title, const QString &symbol, const QColor &color, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_symbol;
    QColor m_color;
};

// Who the call is with: grip (operator mode), avatar, texts and the running
// time. In operator mode it is the drag source of the call.
class CallBarIdentity final : public QWidget, public LiveTickTarget {
    Q_OBJECT
public:
    struct Inputs {
        OwnCall call;
        std::optional<ActiveCall> sipCall;
        bool silentRing = false;
        bool operatorMode = false;
    };
    // `dragPayload` is asked for when a drag starts; empty: no drag.
    // `dragging` hears when a drag starts (true) and ends (false).
    CallBarIdentity(const Inputs &inputs, std::function<std::optional<DraggableCall>()> dragPayload, Clock &clock,
                    std::function<void(bool)> dragging = {}, QWidget *parent = nullptr);

    ~CallBarIdentity() override;

    // The shared 1 s ticker, so the call's time turns with every other clock
    // on screen in one wake-up, and only while shown; without one it keeps
    // its own timer.
    void setTicker(LiveTicker *ticker);
    bool isTicking() const;
    bool dragsCall() const { return static_cast<bool>(m_dragPayload); }
    QLabel *clockLabel() const { return m_clock; }
    // The running time as shown now ("m:ss").
    QString elapsedText() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    void liveTick(const QDateTime &now) override;
    void followTicker();

    OwnCall m_call;
    std::function<std::optional<DraggableCall>()> m_dragPayload;
    std::function<void(bool)> m_dragging;
    Clock &m_clockSource;
    QLabel *m_clock = nullptr;
    QTimer *m_timer = nullptr;
    LiveTicker *m_ticker = nullptr;
    QPoint m_pressPos;
    bool m_dragArmed = false;
};

#pragma once

#include "operator/ParkedCall.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/UnderPointerGuard.h"
#include "operator/views/cards/LiveClock.h"
#include "operator/views/queues/ParkedCallsActions.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QList>
#include <QPoint>
#include <QWidget>

class OperatorService;
class QHBoxLayout;
class QLabel;
class QScrollArea;

// One parked call in the panel's strip: lot badge, caller, urgency and the
// time since it was parked. A click retrieves it onto the operator's own
// extension; it drags like the parked-calls screen's card.
class ParkedChip final : public QAbstractButton, public LiveTickTarget {
    Q_OBJECT
public:
    ParkedChip(ParkedCall parked, ParkedCallsActions actions, Clock &clock, QWidget *parent = nullptr);
    ~ParkedChip() override;

    // The shared 1 s ticker, so its time turns with every other clock on
    // screen in one wake-up, and only while the chip is shown; without one
    // the chip keeps its own tick.
    void setTicker(LiveTicker *ticker);
    bool isTicking() const;

    const ParkedCall &parked() const { return m_parked; }
    void setParked(const ParkedCall &parked);

    // The seconds after parking at which the urgency can change: for a
    // time-out t, t - t/3, then t - 30 (only from t = 31 on), then t; none
    // without a positive time-out.
    static QList<qint64> thresholdSeconds(std::optional<qint64> timeoutSeconds);
    static QString tooltipText(const ParkedCall &parked);
    static QString accessibleText(const ParkedCall &parked);

    int shownUrgency() const { return m_urgency; }
    QString timeText() const;
    DraggableParked dragPayload() const;
    void retrieve();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void scheduleTick();
    void liveTick(const QDateTime &now) override;

    ParkedCall m_parked;
    ParkedCallsActions m_actions;
    Clock &m_clock;
    LiveTicker *m_ticker = nullptr;
    TimerHandle m_tick;
    int m_urgency = 0;
    int m_clockWidth = 0;
    QPoint m_pressPos;
    bool m_dragArmed = false;
    UnderPointerGuard m_pointerGuard;
};

// The band of parked calls in the operator panel's header: "APARCADAS", the
// chips in the service's order (scrolling sideways when many) and a hint
// that gives way to the chips. Takes no space while nothing is parked.
class ParkedStrip final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        ParkedCallsActions actions;
        Clock *clock = nullptr;
        LiveTicker *ticker = nullptr; // null: each chip ticks by itself
        // The console's service; retrieving goes through the console.
        static Services of(OperatorConsole &console);
    };
    explicit ParkedStrip(Services services, QWidget *parent = nullptr);

    const QList<ParkedCall> &parked() const { return m_parked; }
    QList<ParkedChip *> chips() const { return m_chips; }
    // How many times the chips were rebuilt (a list equal to the last one is ignored).
    int rebuildCount() const { return m_rebuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeList(const QList<ParkedCall> &parked);
    void fitHint();

    Services m_s;
    Clock &m_clock;
    QList<ParkedCall> m_parked;
    QList<ParkedChip *> m_chips;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QWidget *m_title;
    QLabel *m_hint;
    int m_rebuilds = 0;
};

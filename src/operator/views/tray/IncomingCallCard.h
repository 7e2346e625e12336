#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/OwnCall.h"
#include "operator/PaletteRecords.h"
#include "operator/TrayItem.h"
#include "operator/views/UnderPointerGuard.h"
#include "operator/views/cards/LiveClock.h"
#include "platform/Clock.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class ConfirmArming;
class OperatorChipButton;
class OperatorConsole;
class QLabel;
class CircleIconButton;
class SymbolView;

// What a tray card asks of the console. Each returns at once; the console
// posts the outcome.
struct IncomingCallActions {
    std::function<void(const QString &extensionNumber)> pickup;
    std::function<void(const PaletteTransferSource &source)> transfer;
    std::function<void(const QString &callId, const QString &label)> park;
    std::function<void(const QString &callId, const QString &label)> reject;
    std::function<std::optional<QString>(const QString &number)> contactName;

    static IncomingCallActions of(OperatorConsole &console);
};

// The two-step reject of a ringing card: the first click arms ("Confirmar"),
// a second one between 0.5 s and 4 s later rejects the call.
class TrayRejectButton final : public QWidget {
    Q_OBJECT
public:
    TrayRejectButton(QString callId, QString peer, std::function<void()> reject, Clock &clock,
                     QWidget *parent = nullptr);
    bool isArmed() const;
    OperatorChipButton *button() const { return m_button; }
    void press();

private:
    void refresh();

    QString m_callId;
    QString m_peer;
    std::function<void()> m_reject;
    ConfirmArming *m_confirm;
    OperatorChipButton *m_button;
};

// One call of the incoming tray: who calls, where it rings or is served,
// how long, coloured against the ring thresholds, with answer, transfer,
// park and a two-step reject. Drags the call.
class IncomingCallCard final : public QWidget, public LiveTickTarget {
    Q_OBJECT
public:
    IncomingCallCard(TrayItem item, bool isOldest, OperatorAlertSettings alerts, IncomingCallActions actions,
                     Clock &clock, QWidget *parent = nullptr);
    ~IncomingCallCard() override;

    // The shared 1 s ticker, so its time turns with every other clock on
    // screen in one wake-up, and only while the card is shown; without one
    // the card keeps its own tick.
    void setTicker(LiveTicker *ticker);
    bool isTicking() const;

    // Redraws only when something differs.
    void setInputs(const TrayItem &item, bool isOldest, const OperatorAlertSettings &alerts);
    const TrayItem &item() const { return m_item; }
    bool isOldest() const { return m_isOldest; }

    // 0, 1 or 2 for a call at an instant; 0 while it does not ring.
    static int ringLevel(const TrayItem &item, const OperatorAlertSettings &alerts, const QDateTime &now);
    static QColor levelColor(int level);
    static QString levelSymbol(int level);
    // "Llamada sonando de Lucía, En Ana García".
    QString accessibleText() const;
    QString title() const;
    QString subtitle() const;
    QString peerLabel() const;
    DraggableCall dragPayload() const;

    int shownLevel() const { return m_level; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *lineLabel() const { return m_line; }
    OperatorChipButton *answerButton() const { return m_answer; }
    OperatorChipButton *transferButton() const { return m_transfer; }
    CircleIconButton *parkButton() const { return m_park; }
    TrayRejectButton *rejectButton() const { return m_reject; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void tick();
    void liveTick(const QDateTime &now) override;
    void showTime(const QDateTime &now);
    void scheduleTick(const QDateTime &now);
    void stopTicking();

    TrayItem m_item;
    bool m_isOldest;
    OperatorAlertSettings m_alerts;
    IncomingCallActions m_actions;
    Clock &m_clock;
    LiveTicker *m_ticker = nullptr;
    TimerHandle m_tick;
    int m_level = 0;
    QColor m_timeColor;
    SymbolView *m_icon;
    QLabel *m_title;
    SymbolView *m_levelIcon;
    QLabel *m_time;
    QLabel *m_line;
    QLabel *m_subtitle;
    OperatorChipButton *m_answer;
    OperatorChipButton *m_transfer;
    CircleIconButton *m_park;
    TrayRejectButton *m_reject = nullptr;
    class QHBoxLayout *m_actionsRow;
    QPoint m_pressPos;
    bool m_dragArmed = false;
    UnderPointerGuard m_pointerGuard;
};

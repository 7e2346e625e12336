#pragma once

#include "operator/OperatorExtensionDTO.h"
#include "operator/ParkedCall.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/queues/ParkedCallsActions.h"
#include "platform/Clock.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

class OperatorChipButton;
class OperatorService;
class QLabel;
class QMenu;
class SymbolView;

// One parked call as a card: its lot, who parked it, how long it has waited
// and how long is left before the PBX sends it back, with a button that
// retrieves it onto the operator's own extension and a menu of free
// extensions. The whole card drags the parked call. Redrawn every second.
class ParkedLotCard final : public QWidget {
    Q_OBJECT

public:
    // How many free extensions the menu offers at most.
    static constexpr int freeMenuLimit = 40;

    ParkedLotCard(ParkedCall parked, OperatorService &service, ParkedCallsActions actions,
                  Clock &clock, QWidget *parent = nullptr);

    const ParkedCall &parked() const { return m_parked; }
    // The same lot with fresher data from a snapshot.
    void setParked(const ParkedCall &parked);

    // Retrieves the call onto the operator's own extension, without waiting.
    void recoverOnMyExtension();
    DraggableParked dragPayload() const;

    // ---- rules, for a parked call at a moment ----
    // Whole seconds since `since`, 0 without it or when it lies ahead.
    static qint64 elapsedSeconds(const ParkedCall &parked, const QDateTime &now);
    // timeoutSeconds minus the elapsed seconds (may be negative); absent without a time-out.
    static std::optional<qint64> remainingSeconds(const ParkedCall &parked, const QDateTime &now);
    // 0 normal, 1 warning (a third of the time-out left), 2 critical (under 31 s left).
    static int urgency(const ParkedCall &parked, const QDateTime &now);
    static QColor accentColor(int urgency);
    static QString urgencySymbol(int urgency);
    // The user extensions free to take the call (available, no do-not-disturb,
    // nothing ringing), by name in code-point order, the first freeMenuLimit.
    static QList<OperatorExtensionDTO> freeExtensions(const QList<OperatorExtensionDTO> &userExtensions);
    // The countdown line for a number of remaining seconds.
    static QString countdownLine(const ParkedCall &parked, qint64 remaining);

    // ---- what the card shows now (tests read these) ----
    int shownUrgency() const { return m_urgency; }
    QString timeText() const;
    // Empty when the card has no countdown row.
    QString countdownText() const;
    QString parkedByText() const;
    // The free-extension menu as it would open now.
    QMenu *buildFreeMenu();
    OperatorChipButton *recoverButton() const { return m_recover; }
    OperatorChipButton *menuButton() const { return m_menuButton; }

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void scheduleTick();
    void openMenu();

    ParkedCall m_parked;
    OperatorService &m_service;
    ParkedCallsActions m_actions;
    Clock &m_clock;
    TimerHandle m_tick;
    int m_urgency = 0;
    QPoint m_pressPos;
    bool m_pressed = false;

    QWidget *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_number = nullptr;
    QLabel *m_parkedBy = nullptr;
    QLabel *m_time = nullptr;
    QWidget *m_countdownRow = nullptr;
    QWidget *m_bar = nullptr;
    SymbolView *m_countdownSymbol = nullptr;
    QLabel *m_countdown = nullptr;
    OperatorChipButton *m_recover = nullptr;
    OperatorChipButton *m_menuButton = nullptr;
};

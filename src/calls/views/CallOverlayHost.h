#pragma once

#include "calls/views/ActiveCallView.h"
#include "calls/views/IncomingCallOverlay.h"
#include "platform/Clock.h"
#include "ui/Metrics.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class CallerNames;
class OperatorService;
class SilentRingManager;
class SIPManager;
class ShellNavigation;
struct ActiveCall;

// Floats over the main window at its top-right corner and, from the
// softphone's one call and two switches of the operator console, shows the
// incoming-call card (TV mode only, for the eyes that were on the board;
// otherwise the own-call bar shows the ringing call) or the in-call panel
// (the call bar expanded, or an answered inbound call with remote video).
// Shows nothing otherwise; the window places it where `placement` says.
class CallOverlayHost final : public QWidget {
    Q_OBJECT

public:
    enum class Phase { none, incoming, call };
    static constexpr int kMargin = ui::Space::s20;

    CallOverlayHost(SIPManager &sip, SilentRingManager &silent, ShellNavigation &navigation,
                    OperatorService &operators, CallerNames &names, Clock &clock, QWidget *parent = nullptr);

    static Phase overlayPhase(const std::optional<ActiveCall> &call);
    Phase phase() const;

    IncomingCallOverlay *incomingCard() const { return m_incoming; }
    ActiveCallView *callPanel() const { return m_panel; }

    // Where the host goes inside `area` (its parent's rectangle): the top-right
    // corner, as large as its card plus the margin.
    QRect placement(const QRect &area) const;

Q_SIGNALS:
    // The card came, went or changed size: the window places the host again.
    void placementChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showIncoming(const ActiveCall &call);
    void showPanel();
    void clear();
    void dropCards(bool incoming, bool panel);

    SIPManager &m_sip;
    SilentRingManager &m_silent;
    ShellNavigation &m_navigation;
    OperatorService &m_operators;
    CallerNames &m_names;
    Clock &m_clock;
    QPointer<IncomingCallOverlay> m_incoming;
    QPointer<ActiveCallView> m_panel;
    QUuid m_incomingFor;
};

#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "operator/OperatorConsoleSettings.h"

#include <optional>

class OperatorLayoutStore;
class OperatorService;
class PanelStore;

// The switchboard's sidebar counters, computed from the operator service's
// poll (live calls, queues, parked calls, first load) and the tenant's alert
// thresholds, published as one value that changes only when a count does.
class OperatorSidebarModel final : public QObject {
    Q_OBJECT

public:
    struct State {
        int ringing = 0;      // outside calls ringing on the panel's extensions (the incoming tray)
        int queueAlerts = 0;  // queues with waiting calls over their alert thresholds
        int parked = 0;       // parked calls
        int queueWaiting = 0; // calls waiting in all queues
        bool hideQueues = false; // the panel loaded and the tenant has no queues
        bool hideParked = false; // the panel loaded, nothing is parked and the console is the reception one

        bool operator==(const State &) const = default;
    };

    // Follows nothing: its state is set from outside (tests of the sidebar).
    explicit OperatorSidebarModel(QObject *parent = nullptr);
    // Follows `service`, when given the layout store's thresholds, and when
    // given the built panel's experience (else the layout's chosen one).
    OperatorSidebarModel(OperatorService &service, OperatorLayoutStore *layouts, PanelStore *panel = nullptr,
                         QObject *parent = nullptr);

    const State &state() const { return m_state; }

    // The incoming tray's test for an outside caller (TrayItem::isExternalNumber).
    static bool isExternalNumber(const QString &number);

Q_SIGNALS:
    void stateChanged();
    // One or more queues entered alert with the alert sound switched on.
    void queueAlertSoundRequested();

protected:
    // Publishes only a change.
    void setState(const State &state);
    friend class OperatorSidebarModelTestAccess;

private:
    void recompute();
    void checkAlertSound();

    QPointer<OperatorService> m_service;
    QPointer<OperatorLayoutStore> m_layouts;
    QPointer<PanelStore> m_panel;
    std::optional<OperatorAlertSettings> m_lastAlerts;
    State m_state;
    QSet<QString> m_previousAlerting;
};

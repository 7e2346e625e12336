#pragma once

#include <QObject>

// The switchboard's sidebar counters, as the main window shows them. So far
// the published state only; it is computed from the panel's live calls,
// queues and parked calls once the panel poll is in place.
class OperatorSidebarModel final : public QObject {
    Q_OBJECT

public:
    struct State {
        int ringing = 0;      // calls ringing in the incoming tray
        int queueAlerts = 0;  // queues with waiting calls over their alert thresholds
        int parked = 0;       // parked calls
        int queueWaiting = 0; // calls waiting in all queues
        bool hideQueues = false; // the panel loaded and the tenant has no queues
        bool hideParked = false; // the panel loaded and nothing is parked

        bool operator==(const State &) const = default;
    };

    static OperatorSidebarModel &shared();
    explicit OperatorSidebarModel(QObject *parent = nullptr);

    const State &state() const { return m_state; }

Q_SIGNALS:
    void stateChanged();

protected:
    // Publishes only a change.
    void setState(const State &state);
    friend class OperatorSidebarModelTestAccess;

private:
    State m_state;
};

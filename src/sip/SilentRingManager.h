#pragma once

#include <QObject>

#include <functional>

class ActivityLogManager;

// The switch that keeps this machine quiet while the extension rings
// elsewhere; kept across launches. Main thread only.
class SilentRingManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)

public:

    explicit SilentRingManager(ActivityLogManager &log, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The SIP engine's ring mode, told after every change.
    void setRingModeApplier(std::function<void()> apply) { m_applyRingMode = std::move(apply); }

Q_SIGNALS:
    void isEnabledChanged(bool enabled);

private:
    ActivityLogManager &m_log;
    bool m_enabled = false;
    std::function<void()> m_applyRingMode;
};

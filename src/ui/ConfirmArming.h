#pragma once

#include "platform/Clock.h"
#include "ui/TwoStepConfirm.h"

#include <QObject>

// One TwoStepConfirm for a view: publishes what is armed and disarms by itself
// 4 s after arming. Main thread only.
class ConfirmArming final : public QObject {
    Q_OBJECT

public:
    explicit ConfirmArming(Clock &clock, QObject *parent = nullptr);
    ~ConfirmArming() override;

    const TwoStepConfirm &state() const { return m_state; }

    // True exactly when this press confirms, so the caller must act now.
    bool press(const QString &key);
    bool isArmed(const QString &key) const;
    void disarm();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(const TwoStepConfirm &state);

    Clock &m_clock;
    TwoStepConfirm m_state;
    TimerHandle m_disarmTask;
};

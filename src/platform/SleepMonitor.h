#pragma once

#include <QObject>

// Tells when the machine is about to sleep and when it woke up. The base
// class emits nothing by itself, so tests can drive it directly.
class SleepMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SleepMonitor() override = default;

    virtual void start() {}

Q_SIGNALS:
    void willSleep();
    void didWake();
};

// logind's PrepareForSleep on the system bus; without a system bus it stays
// silent.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT

public:
    using SleepMonitor::SleepMonitor;
    void start() override;
    bool isConnected() const { return m_connected; }

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    bool m_connected = false;
};

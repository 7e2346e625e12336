#pragma once

#include "session/TokenRefreshOutcome.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace provisioning {

// One run of a periodic loop of the manager: its pending wait and the
// exchange its current turn awaits. Cancelling stops both; coroutines of the
// loop check the task after every await.
class LoopTask final : public QObject {
    Q_OBJECT

public:
    explicit LoopTask(QObject *parent) : QObject(parent), m_scope(new QObject(this)) {}

    bool isCancelled() const { return m_cancelled; }
    // Exchanges started with this scope abort when the task is cancelled.
    QObject *scope() const { return m_scope; }

    void sleep(Clock &clock, std::chrono::milliseconds wait, std::function<void()> then)
    {
        m_timer.cancel();
        m_timer = clock.after(wait, this, std::move(then));
    }

    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_timer.cancel();
        delete m_scope.data();
        deleteLater();
    }

private:
    bool m_cancelled = false;
    TimerHandle m_timer;
    QPointer<QObject> m_scope;
};

inline bool isLive(const QPointer<LoopTask> &task)
{
    return task && !task->isCancelled();
}

// Wakes the callers that joined a running token renewal.
class RefreshNotifier final : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void done();
};

// The token renewal in progress, shared by every caller that asks meanwhile.
struct RefreshFlight {
    std::unique_ptr<RefreshNotifier> notifier = std::make_unique<RefreshNotifier>();
    std::unique_ptr<QObject> scope = std::make_unique<QObject>(); // dropped to abort the POST
    std::optional<TokenRefreshOutcome> outcome;
};

} // namespace provisioning

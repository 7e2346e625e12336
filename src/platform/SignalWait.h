#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <optional>
#include <vector>

// co_await of one signal that always resumes. QCoro's waits are delivered
// through the sender, so a sender deleted first (a reply its manager takes
// down unfinished) never resumes them and the waiting coroutines' frames are
// lost. Here the signal resumes from the event loop; the sender's end, or
// the end of `scope` (the object whose coroutine waits), resumes at once,
// before that object is gone. The result: true when the signal came.
class SignalWait final {
public:
    template <typename Sender, typename Signal>
    SignalWait(const Sender *sender, Signal signal, const QObject *scope = nullptr)
    {
        if (!sender) {
            m_outcome = false;
            return;
        }
        m_connections.push_back(QObject::connect(sender, signal, &m_context, [this] { end(true); },
                                                 Qt::QueuedConnection));
        watch(sender);
        if (scope)
            watch(scope);
    }
    ~SignalWait();
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;

    // A handle to the wait for co_await: g++ 12 copies an awaiter it is
    // handed by reference, and this one cannot be copied.
    struct Awaiter {
        SignalWait &wait;
        bool await_ready() const noexcept { return wait.m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { wait.m_waiting = waiting; }
        bool await_resume() const noexcept { return wait.m_outcome.value_or(false); }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{*this}; }

private:
    void watch(const QObject *object);
    void end(bool came);

    // Receives the queued signal: it lives as long as the wait, so what was
    // posted is delivered even once the sender has gone.
    QObject m_context;
    std::vector<QMetaObject::Connection> m_connections;
    std::optional<bool> m_outcome;
    std::coroutine_handle<> m_waiting;
};

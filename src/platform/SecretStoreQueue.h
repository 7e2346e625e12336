#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <atomic>
#include <type_traits>
#include <utility>

// Runs secret-store calls one after another on a thread of their own, so
// that D-Bus round trips and the desktop's unlock prompt never hold up the
// thread that asks (the UI thread above all). Calls run in the order they
// were queued; the awaiting coroutine resumes on its own thread.
class SecretStoreQueue final {
public:
    SecretStoreQueue();
    // Waits for the calls already queued.
    ~SecretStoreQueue();
    SecretStoreQueue(const SecretStoreQueue &) = delete;
    SecretStoreQueue &operator=(const SecretStoreQueue &) = delete;

    // `call` runs on the queue's thread; it must own everything it uses.
    template <typename Call>
    [[nodiscard]] QFuture<std::invoke_result_t<Call>> submit(Call call)
    {
        m_queued.fetch_add(1, std::memory_order_relaxed);
        return QtConcurrent::run(&m_pool, std::move(call));
    }

    template <typename Call>
    [[nodiscard]] QCoro::Task<std::invoke_result_t<Call>> run(Call call)
    {
        auto future = submit(std::move(call));
        co_return co_await future;
    }

    // Blocks until every call queued so far has run (tests, shutdown).
    void drain();
    // Calls queued since the queue was made: a test that lets the queue come
    // to rest sees whether an answer queued another call.
    quint64 callsQueued() const { return m_queued.load(std::memory_order_relaxed); }

private:
    QThreadPool m_pool;
    std::atomic<quint64> m_queued{0};
};

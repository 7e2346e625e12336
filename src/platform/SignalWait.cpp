#include "platform/SignalWait.h"

#include <utility>

SignalWait::~SignalWait()
{
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
}

void SignalWait::watch(const QObject *object)
{
    m_connections.push_back(QObject::connect(object, &QObject::destroyed, &m_context, [this] { end(false); },
                                             Qt::DirectConnection));
}

void SignalWait::end(bool came)
{
    // A signal posted before an end that came at once finds the wait over.
    if (m_outcome)
        return;
    m_outcome = came;
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
    // The resumed coroutine may end, and this wait with its frame.
    if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}

/*
 * Lets coroutines suspend until open() emits the signal they await.
 */
#include "platform/StartGate.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

StartGate::StartGate(QObject *parent) : QObject(parent) {}

StartGate &StartGate::network()
{
    static StartGate *gate = new StartGate;
    return *gate;
}

void StartGate::hold()
{
    m_open = false;
}

void StartGate::open()
{
    if (m_open)
        return;
    // Set before the signal, so code it resumes already finds the gate open.
    m_open = true;
    Q_EMIT opened();
}

QCoro::Task<> StartGate::whenOpen()
{
    if (m_open)
        co_return;
    auto opening = qCoro(this, &StartGate::opened);
    co_await opening;
}

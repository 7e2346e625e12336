/*
 * Forwards the panel's softphone requests and subscriptions to the SIP engine and keeps no call
 * state itself. The engine function runs anew on every request, so it must keep returning the same
 * engine, or subscriptions and later requests would reach different ones.
 */
#include "operator/SIPSoftphone.h"

#include "sip/SIPManager.h"

QMap<QString, BLFState> SIPSoftphone::blfStates() const
{
    return m_engine().blfStates();
}

QHash<QString, QDateTime> SIPSoftphone::blfStateChangedAt() const
{
    return m_engine().blfStateChangedAt();
}

std::optional<ActiveCall> SIPSoftphone::activeCall() const
{
    return m_engine().activeCall();
}

void SIPSoftphone::setBLFNumbers(const QStringList &numbers)
{
    m_engine().setBLFNumbers(numbers);
}

void SIPSoftphone::markBLFFree(const QString &number)
{
    m_engine().markBLFFree(number);
}

QMetaObject::Connection SIPSoftphone::onBLFStatesChanged(QObject *context, std::function<void()> onChange)
{
    // Qt drops the connection when `context` is destroyed, so onChange may use that object.
    return QObject::connect(&m_engine(), &SIPManager::blfStatesChanged, context, std::move(onChange));
}

QMetaObject::Connection SIPSoftphone::onActiveCallChanged(QObject *context, std::function<void()> onChange)
{
    return QObject::connect(&m_engine(), &SIPManager::activeCallChanged, context, std::move(onChange));
}

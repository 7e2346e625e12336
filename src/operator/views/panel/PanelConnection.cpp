/*
 * Reduces the operator service to a small comparable snapshot and takes a fresh one on each of
 * five service signals; the stored snapshot decides whether listeners are told.
 */
#include "operator/views/panel/PanelConnection.h"

#include "operator/OperatorService.h"

PanelConnection PanelConnection::of(const OperatorService &service)
{
    // A panel whose last answer is too old is not live, whatever that answer said.
    return {service.hasLoadedOnce(), service.isOnline() && !service.isStale(), service.extensions().isEmpty(),
            service.lastError()};
}

PanelConnectionWatch::PanelConnectionWatch(OperatorService &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_value(PanelConnection::of(service))
{
    for (auto signal : {&OperatorService::hasLoadedOnceChanged, &OperatorService::isOnlineChanged,
                        &OperatorService::lastErrorChanged, &OperatorService::extensionsChanged,
                        &OperatorService::isStaleChanged})
        connect(&service, signal, this, &PanelConnectionWatch::recheck);
}

void PanelConnectionWatch::recheck()
{
    const PanelConnection now = PanelConnection::of(m_service);
    // A list that grows from 10 to 12 extensions is still not empty, so it ends here.
    if (now == m_value)
        return;
    // Stored before the signal, so slots calling value() read the new state.
    m_value = now;
    Q_EMIT changed(m_value);
}

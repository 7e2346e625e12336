/*
 * Turns the operator service's lists into sidebar counters and decides when the queue alert sound
 * is requested. Changes in the service, layout or panel run recompute(), which builds a whole
 * State and passes it to setState(), so listeners get one signal per real change. The sound takes
 * a separate path: checkAlertSound() remembers which queues were in alert last time and reacts to
 * newcomers. Both paths share inAlert(), so the count and the sound agree on what an alert is.
 */
#include "operator/OperatorSidebarModel.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "operator/TrayItem.h"

namespace {

// Either limit is enough and both are inclusive: with limits of 30 seconds and 5 calls, one caller
// at 30 seconds alerts, and so do five callers at 2 seconds.
bool inAlert(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    return queue.waiting > 0
        && (queue.longestWaitSeconds >= alerts.queueAlertWaitSeconds || queue.waiting >= alerts.queueAlertWaitingCalls);
}

} // namespace

OperatorSidebarModel::OperatorSidebarModel(QObject *parent) : QObject(parent) {}

OperatorSidebarModel::OperatorSidebarModel(OperatorService &service, OperatorLayoutStore *layouts, PanelStore *panel,
                                           QObject *parent)
    : QObject(parent), m_service(&service), m_layouts(layouts), m_panel(panel)
{
    if (panel)
        connect(panel, &PanelStore::panelChanged, this, [this] { recompute(); });
    for (auto signal : {&OperatorService::liveCallsChanged, &OperatorService::queuesChanged,
                        &OperatorService::parkedChanged, &OperatorService::hasLoadedOnceChanged,
                        &OperatorService::extensionsChanged})
        connect(&service, signal, this, [this] { recompute(); });
    // Connected after recompute(), so with direct connections the counters are current when the
    // sound is requested.
    connect(&service, &OperatorService::queuesChanged, this, [this] { checkAlertSound(); });
    if (layouts) {
        connect(layouts, &OperatorLayoutStore::layoutChanged, this, [this] {
            recompute();
            // Only a change of the thresholds re-evaluates the alert sound.
            if (m_layouts && m_lastAlerts != m_layouts->layout().alerts)
                checkAlertSound();
        });
    }
    recompute();
    checkAlertSound();
}

bool OperatorSidebarModel::isExternalNumber(const QString &number)
{
    return TrayItem::isExternalNumber(number);
}

void OperatorSidebarModel::recompute()
{
    if (!m_service)
        return;
    const OperatorService &s = *m_service;
    const OperatorAlertSettings alerts = m_layouts ? m_layouts->layout().alerts : OperatorAlertSettings{};
    State next;

    for (const TrayItem &item : TrayItem::list(s))
        next.ringing += item.isRinging();
    for (const QueueStatus &queue : s.queues()) {
        if (inAlert(queue, alerts))
            ++next.queueAlerts;
        next.queueWaiting += int(std::max<qint64>(0, queue.waiting));
    }
    next.parked = int(s.parked().size());
    // Before the first load an empty list means unknown, not none, so the tab stays visible.
    next.hideQueues = s.hasLoadedOnce() && s.queues().isEmpty();
    // The built panel's experience; without the console's panel, only an
    // explicit reception choice hides the empty parked tab.
    const bool reception = m_panel ? m_panel->panel().experience == ConsoleExperience::reception
                                   : m_layouts && m_layouts->layout().experience == ConsoleExperience::reception;
    next.hideParked = s.hasLoadedOnce() && s.parked().isEmpty() && reception;
    setState(next);
}

void OperatorSidebarModel::checkAlertSound()
{
    if (!m_service)
        return;
    const OperatorAlertSettings alerts = m_layouts ? m_layouts->layout().alerts : OperatorAlertSettings{};
    m_lastAlerts = alerts;
    QSet<QString> alerting;
    for (const QueueStatus &queue : m_service->queues()) {
        if (inAlert(queue, alerts))
            alerting.insert(queue.number);
    }
    // With 600 in alert before and 600 and 601 now, the difference is 601 and the sound is due; a
    // queue that stays in alert does not repeat it.
    const bool newlyAlerting = !(alerting - m_previousAlerting).isEmpty();
    // Stored even with the sound off, so switching it on later stays quiet for queues already in
    // alert.
    m_previousAlerting = alerting;
    if (newlyAlerting && alerts.queueAlertSound)
        Q_EMIT queueAlertSoundRequested();
}

void OperatorSidebarModel::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

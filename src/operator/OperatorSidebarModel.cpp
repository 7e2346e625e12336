#include "operator/OperatorSidebarModel.h"

#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"

namespace {

bool inAlert(const QueueStatus &queue, const OperatorAlertSettings &alerts)
{
    return queue.waiting > 0
        && (queue.longestWaitSeconds >= alerts.queueAlertWaitSeconds || queue.waiting >= alerts.queueAlertWaitingCalls);
}

} // namespace

OperatorSidebarModel &OperatorSidebarModel::shared()
{
    static auto *instance = new OperatorSidebarModel(OperatorService::shared(), &OperatorLayoutStore::shared());
    return *instance;
}

OperatorSidebarModel::OperatorSidebarModel(QObject *parent) : QObject(parent) {}

OperatorSidebarModel::OperatorSidebarModel(OperatorService &service, OperatorLayoutStore *layouts, QObject *parent)
    : QObject(parent), m_service(&service), m_layouts(layouts)
{
    for (auto signal : {&OperatorService::liveCallsChanged, &OperatorService::queuesChanged,
                        &OperatorService::parkedChanged, &OperatorService::hasLoadedOnceChanged,
                        &OperatorService::extensionsChanged})
        connect(&service, signal, this, [this] { recompute(); });
    connect(&service, &OperatorService::queuesChanged, this, [this] { checkAlertSound(); });
    if (layouts) {
        connect(layouts, &OperatorLayoutStore::layoutChanged, this, [this] {
            recompute();
            checkAlertSound();
        });
    }
    recompute();
    checkAlertSound();
}

bool OperatorSidebarModel::isExternalNumber(const QString &number)
{
    const QString digits = digitsOf(number);
    if (digits.isEmpty())
        return false;
    const QChar first = digits.at(0);
    if (first == QLatin1Char('6') || first == QLatin1Char('8') || first == QLatin1Char('9'))
        return true;
    return digits.size() >= 9;
}

void OperatorSidebarModel::recompute()
{
    if (!m_service)
        return;
    const OperatorService &s = *m_service;
    const OperatorAlertSettings alerts = m_layouts ? m_layouts->layout().alerts : OperatorAlertSettings{};
    State next;

    // The incoming tray's ringing items: inbound outside callers on any
    // extension but the operator's own.
    const OperatorService::NumberIndex index = OperatorService::buildNumberIndex(s.extensions());
    for (const OperatorService::LiveCallEntry &entry : s.liveCalls()) {
        const LiveCall &call = entry.call;
        if (call.direction != CallDirection::inbound || !isExternalNumber(call.peerNumber))
            continue;
        if (OperatorService::resolveExtension(call.peerNumber, index))
            continue;
        if (s.isOwnExtension(entry.extNumber))
            continue;
        const auto ext = s.extension(entry.extNumber);
        const bool extRinging = ext && ext->presence == PresenceState::ringing && !ext->dnd;
        if (extRinging || call.state == LiveCallState::ringing)
            ++next.ringing;
    }
    for (const QueueStatus &queue : s.queues()) {
        if (inAlert(queue, alerts))
            ++next.queueAlerts;
        next.queueWaiting += int(std::max<qint64>(0, queue.waiting));
    }
    next.parked = int(s.parked().size());
    next.hideQueues = s.hasLoadedOnce() && s.queues().isEmpty();
    // The built panel's experience is the console's; until it publishes one,
    // only an explicit reception choice hides the empty parked tab.
    const bool reception = m_layouts && m_layouts->layout().experience == ConsoleExperience::reception;
    next.hideParked = s.hasLoadedOnce() && s.parked().isEmpty() && reception;
    setState(next);
}

void OperatorSidebarModel::checkAlertSound()
{
    if (!m_service)
        return;
    const OperatorAlertSettings alerts = m_layouts ? m_layouts->layout().alerts : OperatorAlertSettings{};
    QSet<QString> alerting;
    for (const QueueStatus &queue : m_service->queues()) {
        if (inAlert(queue, alerts))
            alerting.insert(queue.number);
    }
    const bool newlyAlerting = !(alerting - m_previousAlerting).isEmpty();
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

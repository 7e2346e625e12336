/*
 * Builds the two callbacks that park and retrieve calls, together with the Spanish texts that
 * report success. Each callback starts a coroutine that waits for the service and posts a notice
 * if the answer was positive. The service and the notices are held through QPointer, since either
 * may be gone by the time a callback runs or an answer arrives.
 */
#include "operator/views/queues/ParkedCallsActions.h"

#include "operator/OperatorDisplay.h"
#include "operator/OperatorService.h"
#include "ui/Notices.h"

#include <QJsonObject>
#include <QPointer>

namespace {

void postSuccess(QPointer<Notices> notices, const QString &text, const QString &icon)
{
    // Checked after the wait, when the notices object may already have been destroyed.
    if (!notices)
        return;
    Notice n;
    n.text = text;
    n.kind = Notice::Kind::success;
    n.icon = icon;
    notices->post(n);
}

} // namespace

QString ParkedCallsActions::peerLabel(const ParkedCall &parked)
{
    return parked.peerName.value_or(parked.peerNumber);
}

QString ParkedCallsActions::parkedText(const QString &label)
{
    return label + QStringLiteral(" aparcada");
}

QString ParkedCallsActions::retrievedText(const OperatorService &service, const ParkedCall &parked,
                                          const std::optional<QString> &target)
{
    QString where = QStringLiteral("tu extensión");
    if (target) {
        where = *target;
        if (const auto ext = service.extension(*target)) {
            where = looksLikeName(ext->name) ? ext->name + QStringLiteral(" (") + ext->shortNumber() + QLatin1Char(')')
                                             : QStringLiteral("Ext. ") + ext->shortNumber();
        }
    }
    return peerLabel(parked) + QStringLiteral(" recuperada en ") + where;
}

namespace {

// All parameters are taken by value: the coroutine outlives the caller's statement, and references
// would dangle once it suspends.
QCoro::Task<> parkTask(QPointer<OperatorService> service, QPointer<Notices> notices, QString callId, QString text)
{
    if (!service)
        co_return;
    QJsonObject body;
    body.insert(QStringLiteral("call_id"), callId);
    const bool ok = co_await service->sendAction(APIEndpoint::operatorPark(), body, QStringLiteral("aparcar la llamada"));
    // A negative answer posts nothing here.
    if (ok)
        postSuccess(notices, text, QStringLiteral("parkingsign.circle.fill"));
}

QCoro::Task<> retrieveTask(QPointer<OperatorService> service, QPointer<Notices> notices, ParkedCall parked,
                           std::optional<QString> target, QString text)
{
    if (!service)
        co_return;
    const bool ok = co_await service->retrieveParked(parked, target);
    if (ok)
        postSuccess(notices, text, QStringLiteral("arrow.down.left.circle.fill"));
}

} // namespace

ParkedCallsActions ParkedCallsActions::viaService(OperatorService &service, Notices &notices)
{
    QPointer<OperatorService> s(&service);
    QPointer<Notices> n(&notices);
    ParkedCallsActions a;
    // The returned task is dropped on purpose of the fire-and-forget call: a QCoro task starts at
    // once and runs on without its handle.
    a.park = [s, n](const QString &callId, const QString &label) { parkTask(s, n, callId, parkedText(label)); };
    a.retrieve = [s, n](const ParkedCall &parked, const std::optional<QString> &target) {
        // The service is checked here as well as in the task, because retrievedText() needs a live
        // reference. The text is composed before the request, so it names the target as the panel
        // knew it at that moment.
        if (s)
            retrieveTask(s, n, parked, target, retrievedText(*s, parked, target));
    };
    return a;
}

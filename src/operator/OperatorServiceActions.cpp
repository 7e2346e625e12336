/*
 * Each action builds a JSON body and hands it to sendAction, which adds the operator's extension,
 * sends the request, logs both directions, turns failures into notices and refreshes the panel
 * after a success. The actions therefore differ only in their checks, their fields and the phrase
 * used in error texts. The two fetches at the end bypass that path: they change nothing and report
 * a failure only through an empty result.
 */
#include "operator/OperatorService.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "api/TypedRequests.h"
#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "operator/OperatorActionResult.h"
#include "operator/OperatorDisplay.h"
#include "ui/Notices.h"

#include <QJsonDocument>

#include <algorithm>

// The half of the service that changes things on the PBX and reads details
// on demand. Every action logs under "OP"; failures post an error notice.

namespace {

const QString kSource = QStringLiteral("OP");
const QString kWarningIcon = QStringLiteral("exclamationmark.triangle.fill");

QString supervisorWord(SupervisorMode mode)
{
    return rawValue(mode);
}

} // namespace

void OperatorService::postError(const QString &text)
{
    Notice notice;
    notice.text = text;
    notice.kind = Notice::Kind::error;
    notice.icon = kWarningIcon;
    notices().post(notice);
}

// Compact output holds no line breaks, so a body stays within one log entry.
QString OperatorService::logText(const QJsonObject &body)
{
    return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QString OperatorService::dialableTarget(const QString &destination)
{
    return PhoneNumber(destination).dialString();
}

// True means the server reported success. Each false has already been shown to the operator,
// except when the service was destroyed during the request. The parameters are taken by value
// because the coroutine outlives the call expression, and references could dangle across co_await.
// The verb is an infinitive phrase that completes "No se pudo ...".
QCoro::Task<bool> OperatorService::sendAction(APIEndpoint endpoint, QJsonObject body, QString verb)
{
    // Turns null if the service is destroyed while the request is pending; it has to be taken
    // before the first suspension.
    QPointer<OperatorService> self(this);
    const QString path = endpoint.path();
    const QString own = ownNumber();
    if (own.isEmpty()) {
        // Without the operator's own extension the PBX cannot tell who acts;
        // it would act on nobody's behalf or on the wrong line.
        activityLog().log(QStringLiteral("Acción rechazada sin extensión de operadora (") + path + QLatin1Char(')'),
                          LogEntry::LogLevel::warning, kSource);
        postError(QStringLiteral("No se pudo ") + verb
                  + QStringLiteral(": este equipo no tiene una extensión de operadora asignada"));
        co_return false;
    }
    // Added before logging so that the log shows the body as sent. An "operator" key already in
    // the body would be replaced.
    body.insert(QStringLiteral("operator"), own);
    activityLog().log(QStringLiteral(">>> ") + path + QStringLiteral(" body=") + logText(body),
                      LogEntry::LogLevel::sent, kSource);
    auto pending = api().request<APIResponse<OperatorActionResult>>(endpoint, body);
    APIResult<APIResponse<OperatorActionResult>> reply = co_await pending;
    // From here on members are used again, so a destroyed service must leave at once, without log
    // or notice.
    if (!self)
        co_return false;
    // The request itself failed. A refusal carried inside a valid reply is handled separately
    // below and leaves lastError alone.
    if (!reply) {
        const QString description = reply.error().errorDescription();
        setLastError(reply.error());
        activityLog().log(QStringLiteral("No se pudo ") + verb + QStringLiteral(" (") + path + QStringLiteral("): ")
                              + description,
                          LogEntry::LogLevel::error, kSource);
        postError(QStringLiteral("No se pudo ") + verb + QStringLiteral(": ") + operatorActionErrorText(reply.error()));
        co_return false;
    }
    if (!reply->success) {
        // The first text present wins: message, then error, then the fixed wording. With no
        // message and error "busy", the reason is "busy". A message that is present but empty
        // still counts as present.
        const QString reason = reply->message.value_or(reply->error.value_or(QStringLiteral("Acción rechazada por el servidor")));
        activityLog().log(QStringLiteral("<<< FALLÓ (") + path + QStringLiteral("): ") + reason,
                          LogEntry::LogLevel::error, kSource);
        // The reason is wrapped as a server error with status 200 so that the same function words
        // both kinds of failure; the log keeps the raw reason.
        postError(QStringLiteral("No se pudo ") + verb + QStringLiteral(": ")
                  + operatorActionErrorText(APIError::serverError(200, reason)));
        co_return false;
    }
    // A success without data is still a success; data only feeds the log line.
    QString detail = QStringLiteral("sin data");
    if (reply->data) {
        detail = QStringLiteral("call_id=") + reply->data->callId.value_or(QStringLiteral("nil"))
            + QStringLiteral(" msg=") + reply->data->message.value_or(QStringLiteral("-"));
    }
    activityLog().log(QStringLiteral("<<< OK (") + path + QStringLiteral("): ") + detail,
                      LogEntry::LogLevel::received, kSource);
    // Not on a stopped service: an action finishing after unlinking must not
    // bring the old tenant's panel back.
    if (m_polling && !m_backoff.holdsBack(clock().now()))
        co_await refresh();
    // The refresh does not affect the result, since the action has already been accepted. No
    // member is read after that second await, so the pointer is not tested again.
    co_return true;
}

// Both checks run locally, so a refused destination costs no request.
QCoro::Task<bool> OperatorService::transferCall(QString callId, QString to, bool attended)
{
    const QString target = dialableTarget(to);
    // Tests the converted dial string, not the typed text, because the converted form is what gets
    // sent.
    if (PhoneNumber(target).isEmpty()) {
        postError(QStringLiteral("No se pudo transferir la llamada: el destino no es un número"));
        co_return false;
    }
    const QString own = ownLine();
    if (!own.isEmpty() && sameNumber(target, own) && !target.contains(QLatin1Char('*'))) {
        postError(QStringLiteral("No puedes transferir la llamada a tu propia extensión"));
        activityLog().log(QStringLiteral("Transfer BLOQUEADA: destino == operador (") + target + QLatin1Char(')'),
                          LogEntry::LogLevel::warning, kSource);
        co_return false;
    }
    QJsonObject body{{QStringLiteral("call_id"), callId},
                     {QStringLiteral("to"), target},
                     {QStringLiteral("type"), attended ? QStringLiteral("attended") : QStringLiteral("blind")}};
    const bool ok = co_await sendAction(APIEndpoint::operatorTransfer(), body, QStringLiteral("transferir la llamada"));
    co_return ok;
}

// Without an extension the call goes to the operator's own number. If that is empty too,
// sendAction refuses, so the empty default is not sent.
QCoro::Task<bool> OperatorService::retrieveParked(ParkedCall parked, std::optional<QString> extension)
{
    QJsonObject body{{QStringLiteral("park_id"), parked.id},
                     {QStringLiteral("extension"), extension.value_or(ownNumber())}};
    const bool ok = co_await sendAction(APIEndpoint::operatorRetrievePark(), body,
                                        QStringLiteral("recuperar la llamada aparcada"));
    co_return ok;
}

// Nothing is patched locally here; the new state shows up through the refresh after success or a
// pushed presence event.
QCoro::Task<bool> OperatorService::setDND(QString number, bool enabled)
{
    QJsonObject body{{QStringLiteral("number"), number}, {QStringLiteral("dnd"), enabled}};
    const bool ok = co_await sendAction(APIEndpoint::operatorSetDND(), body,
                                        QStringLiteral("cambiar \u00ABNo molestar\u00BB"));
    co_return ok;
}

QCoro::Task<bool> OperatorService::monitorCall(QString target, SupervisorMode mode)
{
    QJsonObject body{{QStringLiteral("target"), target}, {QStringLiteral("mode"), supervisorWord(mode)}};
    const bool ok = co_await sendAction(APIEndpoint::operatorMonitor(), body, QStringLiteral("supervisar la llamada"));
    co_return ok;
}

QCoro::Task<bool> OperatorService::setQueueAgentState(QString queue, QString agent, QString action)
{
    QJsonObject body{{QStringLiteral("queue"), queue}, {QStringLiteral("agent"), agent},
                     {QStringLiteral("action"), action}};
    const bool ok = co_await sendAction(APIEndpoint::operatorQueueAgent(), body,
                                        QStringLiteral("cambiar el estado del agente"));
    co_return ok;
}

// A failed request, a reply without data and an extension without calls all give an empty list,
// and no notice is posted. No member is used after the await, so no QPointer is needed.
QCoro::Task<QList<CallRecord>> OperatorService::fetchExtensionCalls(QString number)
{
    auto pending = api().request<APIResponse<QList<CallRecord>>>(APIEndpoint::operatorExtensionCalls(number));
    APIResult<APIResponse<QList<CallRecord>>> reply = co_await pending;
    if (!reply || !reply->data)
        co_return QList<CallRecord>();
    QList<CallRecord> records = *reply->data;
    // Newest first; the stable sort keeps the server's order among calls with equal start times.
    std::stable_sort(records.begin(), records.end(),
                     [](const CallRecord &a, const CallRecord &b) { return a.startTime > b.startTime; });
    co_return records;
}

// A failed request gives nullopt silently.
QCoro::Task<std::optional<CopilotSuggestion>> OperatorService::fetchCopilot(QString callId)
{
    auto pending = api().request<replies::Copilot>(APIEndpoint::operatorCopilot(callId));
    APIResult<replies::Copilot> reply = co_await pending;
    if (!reply)
        co_return std::nullopt;
    co_return reply->data;
}

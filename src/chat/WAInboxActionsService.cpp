#include "chat/WAInboxActionsService.h"

#include "api/APIClient.h"
#include "api/TypedRequests.h"
#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "platform/Required.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QPointer>

namespace {

const QString source = QStringLiteral("CHAT");
const QString failureIcon = QStringLiteral("exclamationmark.triangle.fill");

QString decimal(qint64 n)
{
    return QString::number(n);
}

} // namespace

WAInboxActionsService::WAInboxActionsService(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
{
}

WAInboxActionsService::~WAInboxActionsService()
{
    m_selfMatch.cancel();
}

APIClient &WAInboxActionsService::api() const
{
    return required(m_with.api, "WAInboxActionsService: API client");
}

Clock &WAInboxActionsService::clock() const
{
    return required(m_with.clock, "WAInboxActionsService: clock");
}

ActivityLogManager &WAInboxActionsService::activityLog() const
{
    return required(m_with.log, "WAInboxActionsService: activity log");
}

Notices &WAInboxActionsService::notices() const
{
    return required(m_with.notices, "WAInboxActionsService: notices");
}

KeychainManager &WAInboxActionsService::keychain() const
{
    return required(m_with.keychain, "WAInboxActionsService: keychain");
}

QCoro::Task<WAInboxActionsService::ActionOutcome> WAInboxActionsService::postAction(APIEndpoint endpoint,
                                                                                   QJsonObject body)
{
    auto pending = api().requestData(std::move(endpoint), std::move(body));
    APIResult<RawReply> reply = co_await pending;
    if (!reply) {
        const APIError &e = reply.error();
        co_return ActionOutcome{operatorActionErrorText(e), e.errorDescription()};
    }
    const int status = reply->status;
    const Decoded<WAErrorResponse> decoded = APIClient::decodeBody<WAErrorResponse>(reply->body);
    const std::optional<WAErrorResponse> record = decoded ? std::optional(*decoded) : std::nullopt;
    if (status >= 200 && status <= 299 && record && record->success == true)
        co_return ActionOutcome{};
    std::optional<QString> message;
    if (record && record->error) {
        message = record->error->trimmed();
        if (!message->isEmpty() && status < 500)
            co_return ActionOutcome{*message, QStringLiteral("HTTP %1: %2").arg(status).arg(*message)};
        if (message->isEmpty())
            message.reset();
    }
    const APIError error = status >= 500
        ? APIError::serverError(status, message)
        : APIError::decodingError(DecodingError{{}, QStringLiteral("sin datos")});
    co_return ActionOutcome{operatorActionErrorText(error),
                            QStringLiteral("HTTP %1 (%2 bytes)").arg(status).arg(reply->body.size())};
}

void WAInboxActionsService::reportAction(const ActionOutcome &outcome, const Report &report)
{
    if (!outcome.accepted()) {
        activityLog().log(report.logFailure + QStringLiteral(": ") + outcome.detail.value_or(QString()),
                          LogEntry::LogLevel::error, source);
        Notice notice;
        notice.text = report.noticeFailure + QStringLiteral(": ") + *outcome.error;
        notice.kind = Notice::Kind::error;
        notice.icon = failureIcon;
        notices().post(notice);
        return;
    }
    activityLog().log(report.logSuccess, LogEntry::LogLevel::info, source);
    Notice notice;
    notice.text = report.noticeSuccess;
    notice.kind = Notice::Kind::success;
    notice.icon = report.successIcon;
    notices().post(notice);
}

QCoro::Task<std::expected<qint64, WAError>> WAInboxActionsService::startChat(QString phone,
                                                                             std::optional<QString> contactName,
                                                                             QString body)
{
    QPointer<WAInboxActionsService> self(this);
    QJsonObject request;
    request.insert(QStringLiteral("phone"), phone);
    request.insert(QStringLiteral("body"), body);
    if (contactName && !contactName->isEmpty())
        request.insert(QStringLiteral("contact_name"), *contactName);
    auto pending = api().requestData(APIEndpoint::whatsappStart(), request);
    APIResult<RawReply> reply = co_await pending;
    // The sheet shows a failure only while it is open: the log keeps every one.
    const auto failed = [self, phone](WAError error) {
        if (self) {
            self->activityLog().log(QStringLiteral("No se pudo iniciar el chat con ") + phone + QStringLiteral(": ")
                                        + error.userText(),
                                    LogEntry::LogLevel::error, source);
        }
        return std::unexpected(std::move(error));
    };
    if (!reply) {
        const APIError &e = reply.error();
        // A session the server refused is its word, not a missing connection.
        if (e.kind() == APIError::Kind::unauthorized)
            co_return failed(WAError::server(e.errorDescription()));
        co_return failed(WAError::network(e.errorDescription()));
    }
    const int status = reply->status;
    if (status >= 200 && status <= 299) {
        const Decoded<StartResponse> started = APIClient::decodeBody<StartResponse>(reply->body);
        if (started && started->success && started->conversationId)
            co_return *started->conversationId;
    }
    const QString byStatus = QStringLiteral("No se pudo iniciar el chat (%1)").arg(status);
    const Decoded<WAErrorResponse> refused = APIClient::decodeBody<WAErrorResponse>(reply->body);
    if (!refused)
        co_return failed(WAError::server(byStatus));
    // A refusal whose text says nothing would leave the sheet with a blank
    // failure: the status says at least what happened.
    if (!isBlankText(refused->error))
        co_return failed(WAError::server(*refused->error, refused->errorCode));
    co_return failed(WAError::server(byStatus, refused->errorCode));
}

QCoro::Task<std::expected<QList<ChatOperator>, WAInboxActionsService::AgentsFailure>>
WAInboxActionsService::loadAgents()
{
    QPointer<WAInboxActionsService> self(this);
    const auto filtered = [this](const QList<ChatOperator> &agents) {
        const std::optional<qint64> own = m_with.ownUserId ? m_with.ownUserId() : std::nullopt;
        QList<ChatOperator> out;
        for (const ChatOperator &a : agents) {
            if (a.id > 0 && a.id != own)
                out.append(a);
        }
        return out;
    };
    if (m_agentsCache && m_agentsCache->at.secsTo(clock().now()) < agentsLife.count())
        co_return filtered(m_agentsCache->agents);
    const quint64 generation = m_generation;
    auto pending = api().request<replies::ChatAgents>(APIEndpoint::conversationAgents());
    APIResult<replies::ChatAgents> reply = co_await pending;
    if (!reply)
        co_return std::unexpected(AgentsFailure(std::move(reply.error())));
    if (!reply->success) {
        const QString text =
            isBlankText(reply->error) ? QStringLiteral("El servidor rechazó la lista") : *reply->error;
        co_return std::unexpected(AgentsFailure(WAError::server(text, reply->errorCode)));
    }
    const QList<ChatOperator> agents = reply->data.value_or(QList<ChatOperator>());
    if (!self)
        co_return agents;
    if (generation == m_generation) {
        m_agentsCache = AgentsCache{agents, clock().now()};
        const std::optional<qint64> match = matchOwnAgent(agents, keychain().get(KeychainManager::Key::sipUsername),
                                                          keychain().get(KeychainManager::Key::sipExtensionShort));
        if (match != m_selfMatchedUserId) {
            m_selfMatchedUserId = match;
            if (match)
                Q_EMIT ownAgentChanged();
        }
    }
    co_return filtered(agents);
}

QCoro::Task<bool> WAInboxActionsService::postReported(APIEndpoint endpoint, QJsonObject body, Report report)
{
    QPointer<WAInboxActionsService> self(this);
    const quint64 generation = m_generation;
    auto pending = postAction(std::move(endpoint), std::move(body));
    const ActionOutcome outcome = co_await pending;
    // An answer after a reset says nothing.
    if (!self || generation != m_generation)
        co_return false;
    reportAction(outcome, report);
    co_return outcome.accepted();
}

QCoro::Task<bool> WAInboxActionsService::transferToAI(qint64 conversationId)
{
    const QString id = decimal(conversationId);
    QJsonObject body;
    body.insert(QStringLiteral("conversation_id"), conversationId);
    return postReported(APIEndpoint::conversationTransferToAI(conversationId), std::move(body),
                        {.logFailure = QStringLiteral("No se pudo pasar la conversación ") + id
                             + QStringLiteral(" a la IA"),
                         .noticeFailure = QStringLiteral("No se pudo pasar la conversación al asistente IA"),
                         .logSuccess = QStringLiteral("Conversación ") + id + QStringLiteral(" pasada al asistente IA"),
                         .noticeSuccess = QStringLiteral("Conversación pasada al asistente IA"),
                         .successIcon = QStringLiteral("sparkles")});
}

QCoro::Task<bool> WAInboxActionsService::transfer(qint64 conversationId, qint64 userId, QString name)
{
    const QString id = decimal(conversationId);
    QJsonObject body;
    body.insert(QStringLiteral("conversation_id"), conversationId);
    body.insert(QStringLiteral("target_user_id"), userId);
    return postReported(APIEndpoint::conversationTransfer(conversationId), std::move(body),
                        {.logFailure = QStringLiteral("No se pudo pasar la conversación ") + id
                             + QStringLiteral(" a ") + name,
                         .noticeFailure = QStringLiteral("No se pudo pasar la conversación a ") + name,
                         .logSuccess = QStringLiteral("Conversación ") + id + QStringLiteral(" pasada a ") + name,
                         .noticeSuccess = QStringLiteral("Conversación pasada a ") + name,
                         .successIcon = QStringLiteral("arrow.left.arrow.right")});
}

QCoro::Task<bool> WAInboxActionsService::close(qint64 conversationId)
{
    const QString id = decimal(conversationId);
    QJsonObject body;
    body.insert(QStringLiteral("conversation_id"), conversationId);
    return postReported(APIEndpoint::conversationClose(conversationId), std::move(body),
                        {.logFailure = QStringLiteral("No se pudo cerrar la conversación ") + id,
                         .noticeFailure = QStringLiteral("No se pudo cerrar el chat"),
                         .logSuccess = QStringLiteral("Conversación ") + id + QStringLiteral(" cerrada"),
                         .noticeSuccess = QStringLiteral("Chat cerrado: está en Archivados"),
                         .successIcon = QStringLiteral("archivebox")});
}

void WAInboxActionsService::matchOwnAgentLater()
{
    // Without a user record the operator is found among the agents by
    // extension, so that a transfer never offers the operator themself.
    // stop() and reset() cancel the wait.
    const quint64 generation = m_generation;
    m_selfMatch.cancel();
    m_selfMatch = clock().after(selfMatchDelay, this, [this, generation] {
        if (generation != m_generation || m_selfMatchedUserId)
            return;
        if (m_with.currentUser && m_with.currentUser())
            return;
        [](QPointer<WAInboxActionsService> actions) -> QCoro::Task<> {
            if (actions)
                co_await actions->loadAgents();
        }(this);
    });
}

void WAInboxActionsService::stop()
{
    m_selfMatch.cancel();
}

void WAInboxActionsService::reset()
{
    ++m_generation;
    m_agentsCache.reset();
    m_selfMatchedUserId.reset();
    m_selfMatch.cancel();
}

std::optional<qint64> WAInboxActionsService::matchOwnAgent(const QList<ChatOperator> &agents,
                                                           const std::optional<QString> &username,
                                                           const std::optional<QString> &shortExtension)
{
    const auto digits = [](const std::optional<QString> &text) {
        return text ? PhoneNumber(*text).everyDigit() : QString();
    };
    const auto length = [](const QString &numerals) { return PhoneNumber::digitCount(numerals); };
    const QString a = digits(username);
    const QString b = digits(shortExtension);
    if (length(a) <= 2 && length(b) <= 2)
        return std::nullopt;
    std::optional<qint64> found;
    int candidates = 0;
    for (const ChatOperator &agent : agents) {
        const QString d = digits(agent.extensionNumber);
        if (length(d) < 3 || agent.id < 1)
            continue;
        const bool byUser = !a.isEmpty() && d == a;
        const bool byShort = length(b) >= 3 && (d == b || d.endsWith(b));
        const bool bySuffix = !a.isEmpty() && a.endsWith(d) && length(d) >= 4;
        if (byUser || byShort || bySuffix) {
            ++candidates;
            found = agent.id;
        }
    }
    return candidates == 1 ? found : std::nullopt;
}

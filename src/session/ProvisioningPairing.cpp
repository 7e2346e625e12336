// Pairing by code: ask the vendor's main host for a code, count it down, poll
// it every few seconds and, once an administrator confirms it, store the
// provisioning payload and link this computer.
#include "session/ProvisioningManager.h"

#include "model/Console.h"
#include "session/CodeRequestResponse.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningHttp.h"
#include "session/ProvisioningTasks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimeZone>

using Key = KeychainManager::Key;
using provisioning::LoopTask;

namespace {

QString deviceName()
{
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

QString lastDigits(const QString &text, int keep)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isNumber())
            digits.append(c);
    }
    return digits.size() > keep ? digits.right(keep) : digits;
}

} // namespace

void ProvisioningManager::failCodeRequest(const QString &message)
{
    setError(message);
    setCodeStatus(CodeProvisionStatus::error);
}

QCoro::Task<> ProvisioningManager::requestCode()
{
    QPointer<ProvisioningManager> self(this);
    setCodeStatus(CodeProvisionStatus::requesting);
    setError(std::nullopt);
    setProvisionCode(std::nullopt);
    setProvisionCodeFormatted(std::nullopt);

    const QUrl url(QStringLiteral("https://") + m_c.vendorDomain
                   + QStringLiteral("/api/provision-code.php?action=request_code"));
    if (!url.isValid() || url.host().isEmpty()) {
        failCodeRequest(QStringLiteral("URL del servidor no válida"));
        co_return;
    }
    // A code asked for under an identifier that could not be read or kept
    // would pair a device the next sync no longer names.
    const auto deviceId = deviceIdentifier();
    if (!deviceId) {
        failCodeRequest(QStringLiteral("Error de conexión: ") + deviceId.error().description());
        co_return;
    }
    const QJsonObject body{
        {QStringLiteral("device_name"), deviceName()},
        {QStringLiteral("device_model"), QStringLiteral("Mac")},
        {QStringLiteral("device_id"), *deviceId},
        {QStringLiteral("device_os"), QSysInfo::prettyProductName()},
    };
    provisioning::HttpRequest request{"POST", url, {{"Content-Type", "application/json"}},
                                      QJsonDocument(body).toJson(QJsonDocument::Compact),
                                      std::chrono::milliseconds(15000)};
    auto replyPending = provisioning::send(*m_c.network, m_c.tls, request, self.data());
    const auto reply = co_await replyPending;
    if (!self)
        co_return;
    if (!reply) {
        failCodeRequest(QStringLiteral("Error de conexión: ") + reply.error());
        co_return;
    }
    const auto decoded = CodeRequestResponse::decode(reply->body);
    if (!decoded) {
        failCodeRequest(QStringLiteral("Error de conexión: ") + decoded.error().description());
        co_return;
    }
    if (!decoded->success) {
        failCodeRequest(decoded->error.value_or(QStringLiteral("Error al solicitar código")));
        co_return;
    }
    setProvisionCode(decoded->code);
    setProvisionCodeFormatted(decoded->codeFormatted);
    m_codeSecret = decoded->codeSecret;
    setCodeRemainingSeconds(decoded->expiresSeconds.value_or(600));
    if (decoded->expiresAt) {
        QDateTime at = QDateTime::fromString(*decoded->expiresAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (at.isValid()) {
            at.setTimeSpec(Qt::UTC);
            setCodeExpiresAt(at);
        } else {
            setCodeExpiresAt(std::nullopt);
        }
    }
    setCodeStatus(CodeProvisionStatus::waiting);
    startCodePolling();
    startCodeCountdown();
    consolePrint(QStringLiteral("[PROVISION] Code received: ") + m_provisionCodeFormatted.value_or(QStringLiteral("?")));
}

QCoro::Task<> ProvisioningManager::restartCodeRequest()
{
    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    resetCodeState();
    auto pending = requestCode();
    co_await pending;
}

void ProvisioningManager::startCodePolling()
{
    cancelTask(m_pollingTask);
    m_pollingTask = new LoopTask(this);
    schedulePoll(m_pollingTask);
}

void ProvisioningManager::schedulePoll(QPointer<LoopTask> task)
{
    if (!provisioning::isLive(task))
        return;
    task->sleep(*m_c.clock, m_c.timing.codePoll, [this, task] { runPollTurn(task); });
}

QCoro::Task<> ProvisioningManager::runPollTurn(QPointer<LoopTask> task)
{
    QPointer<ProvisioningManager> self(this);
    if (!provisioning::isLive(task))
        co_return;
    auto pending = pollCode(task);
    co_await pending;
    if (self && provisioning::isLive(task) && m_codeStatus == CodeProvisionStatus::waiting)
        schedulePoll(task);
}

QCoro::Task<> ProvisioningManager::pollCode(QPointer<LoopTask> task)
{
    QPointer<ProvisioningManager> self(this);
    if (!m_codeSecret)
        co_return;
    const QUrl url(QStringLiteral("https://") + m_c.vendorDomain
                   + QStringLiteral("/api/provision-code.php?action=poll_code"));
    if (!url.isValid() || url.host().isEmpty())
        co_return;
    const QString secret = *m_codeSecret;
    const quint64 session = m_session;
    provisioning::HttpRequest request{"GET", url, {{"X-Code-Secret", secret.toUtf8()}}, std::nullopt,
                                      std::chrono::milliseconds(10000)};
    QObject *scope = task ? task->scope() : static_cast<QObject *>(this);
    auto replyPending = provisioning::send(*m_c.network, m_c.tls, request, scope);
    const auto reply = co_await replyPending;
    if (!self)
        co_return;
    if (!reply) {
        consolePrint(QStringLiteral("[PROVISION] Poll error: ") + reply.error());
        co_return;
    }
    if (m_session != session || !m_codeSecret || *m_codeSecret != secret)
        co_return;
    const auto decoded = ProvisionResponse::decode(reply->body);
    if (!decoded) {
        consolePrint(QStringLiteral("[PROVISION] Poll error: ") + decoded.error().description());
        co_return;
    }
    if (!decoded->success || !decoded->status)
        co_return;
    const QString &status = *decoded->status;
    if (status == QStringLiteral("waiting")) {
        if (decoded->remainingSeconds)
            setCodeRemainingSeconds(*decoded->remainingSeconds);
    } else if (status == QStringLiteral("activated")) {
        activateFromPoll(*decoded);
    } else if (status == QStringLiteral("expired") || status == QStringLiteral("cancelled")) {
        setCodeStatus(status == QStringLiteral("expired") ? CodeProvisionStatus::expired
                                                           : CodeProvisionStatus::cancelled);
        cancelTask(m_pollingTask);
        cancelTask(m_countdownTask);
    }
}

void ProvisioningManager::startCodeCountdown()
{
    cancelTask(m_countdownTask);
    m_countdownTask = new LoopTask(this);
    scheduleCountdown(m_countdownTask);
}

// It keeps ticking without effect after expiry, until something cancels it.
void ProvisioningManager::scheduleCountdown(QPointer<LoopTask> task)
{
    if (!provisioning::isLive(task))
        return;
    task->sleep(*m_c.clock, m_c.timing.countdownTick, [this, task] {
        if (!provisioning::isLive(task))
            return;
        countdownTick();
        scheduleCountdown(task);
    });
}

void ProvisioningManager::countdownTick()
{
    if (m_codeRemainingSeconds > 0)
        setCodeRemainingSeconds(m_codeRemainingSeconds - 1);
    if (m_codeRemainingSeconds <= 0 && m_codeStatus == CodeProvisionStatus::waiting) {
        setCodeStatus(CodeProvisionStatus::expired);
        cancelTask(m_pollingTask);
    }
}

void ProvisioningManager::activateFromPoll(const ProvisionResponse &reply)
{
    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    setCodeStatus(CodeProvisionStatus::activated);
    setIsActivating(true);
    std::optional<QString> slug;
    if (reply.server && reply.server->slug)
        slug = reply.server->slug;
    else if (reply.tenant && reply.tenant->slug)
        slug = reply.tenant->slug;
    const QString server = resolveServerHost(reply.server ? reply.server->baseUrl : std::nullopt, slug);
    storeProvisioning(reply, server);
    if (reply.refreshToken)
        m_c.keychain->set(*reply.refreshToken, Key::refreshToken);
    markTokenRefreshed();
    applySIPConfig(reply.sip);
    setCurrentUser(reply.user);
    setIsProvisioned(true);
    setIsActivating(false);
    startTokenRefreshLoop();
    startSyncLoop();
}

void ProvisioningManager::storeProvisioning(const ProvisionResponse &reply, const QString &server)
{
    KeychainManager &k = *m_c.keychain;
    if (reply.authToken)
        k.set(*reply.authToken, Key::authToken);
    if (reply.server && reply.server->slug)
        k.set(*reply.server->slug, Key::tenantSubdomain);
    k.set(server, Key::provisionedServer);
    if (reply.user)
        k.set(reply.user->email, Key::userEmail);
    if (const auto &sip = reply.sip) {
        if (sip->username)
            k.set(*sip->username, Key::sipUsername);
        if (sip->password)
            k.set(*sip->password, Key::sipPassword);
        if (sip->domain)
            k.set(*sip->domain, Key::sipDomain);
        if (sip->port)
            k.set(QString::number(*sip->port), Key::sipPort);
        if (sip->transport)
            k.set(*sip->transport, Key::sipTransport);
        if (sip->displayName)
            k.set(*sip->displayName, Key::sipDisplayName);
        if (sip->extensionNumber && !sip->extensionNumber->isEmpty())
            k.set(*sip->extensionNumber, Key::sipExtensionShort);
        else if (sip->username)
            k.set(lastDigits(*sip->username, 4), Key::sipExtensionShort);
    }
    if (reply.appModule && !reply.appModule->isEmpty())
        k.set(*reply.appModule, Key::appModule);
    else
        k.remove(Key::appModule);
    if (reply.operatorEnabled)
        k.set(*reply.operatorEnabled ? QStringLiteral("true") : QStringLiteral("false"), Key::operatorEnabled);
    else
        k.remove(Key::operatorEnabled);
    setOperatorEnabledPublished(k.get(Key::operatorEnabled) != QStringLiteral("false"));
    k.set(QStringLiteral("true"), Key::isProvisioned);
    OwnExtension::shared().refresh();
}

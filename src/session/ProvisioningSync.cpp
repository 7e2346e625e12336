// Configuration sync: once a minute the tenant's server says what this
// computer should be (user, SIP line, operator mode, business module), or
// that it was taken away.
#include "session/ProvisioningManager.h"

#include "api/AppNotifications.h"
#include "model/Console.h"
#include "session/KeychainManager.h"
#include "session/ProvisionedLine.h"
#include "session/ProvisioningHttp.h"
#include "session/ProvisioningTasks.h"
#include "session/ServerHost.h"

#include <QUuid>

using Key = KeychainManager::Key;
using provisioning::LoopTask;

// Cancels the previous task first, so calling this again leaves one loop rather than two. The
// first sync comes only after a full interval.
void ProvisioningManager::startSyncLoop()
{
    cancelTask(m_provisionCheckTask);
    m_provisionCheckTask = new LoopTask(this);
    scheduleSync(m_provisionCheckTask);
}

// A turn starts one interval after the previous one finished; turns never overlap.
void ProvisioningManager::scheduleSync(QPointer<LoopTask> task)
{
    if (!provisioning::isLive(task))
        return;
    task->sleep(*m_c.clock, m_c.timing.syncInterval, [this, task] { runSyncTurn(task); });
}

// The QPointer copy is needed because the manager may be destroyed while the sync is suspended,
// after which no member may be touched. If the task was cancelled meanwhile, scheduleSync sees
// that and the loop ends.
QCoro::Task<> ProvisioningManager::runSyncTurn(QPointer<LoopTask> task)
{
    QPointer<ProvisioningManager> self(this);
    if (!provisioning::isLive(task))
        co_return;
    auto pending = syncConfig(false);
    co_await pending;
    if (self)
        scheduleSync(task);
}

// Runs one exchange and acts on the answer: a 401 leads to a renewal and one retry, a 403 changes
// nothing, and other answers are judged mainly by their body. afterRefresh is true only in the
// retry, which keeps the recursion one level deep.
QCoro::Task<> ProvisioningManager::syncConfig(bool afterRefresh)
{
    QPointer<ProvisioningManager> self(this);
    const std::optional<QString> server = m_c.keychain->get(Key::provisionedServer);
    const std::optional<QString> token = m_c.keychain->get(Key::authToken);
    // Without a stored server and token there is nothing to ask with, so the turn falls back to
    // fetchCurrentUser.
    if (!server || server->isEmpty() || !token || token->isEmpty()) {
        auto pending = fetchCurrentUser();
        co_await pending;
        co_return;
    }
    std::expected<QString, SecretStoreError> deviceId;
    if (m_deviceId) {
        deviceId = *m_deviceId;
    } else {
        auto deviceIdPending = deviceIdentifierAsync();
        deviceId = co_await deviceIdPending;
        if (!self)
            co_return;
    }
    if (!deviceId) {
        // Asking under an identifier that is not kept would present an unknown
        // device, and the answer could unlink this one: wait for the next turn.
        consolePrint(QStringLiteral("[PROVISION] Sync aplazado: identificador del dispositivo no disponible ("
                                    ) + deviceId.error().description() + QLatin1Char(')'));
        co_return;
    }
    const QUrl url(QStringLiteral("https://") + *server
                   + QStringLiteral("/api/provision-code.php?action=sync_config&device_id=") + *deviceId);
    if (!url.isValid() || url.host().isEmpty())
        co_return;
    // Remembered to match the reply to the link it was asked for: if m_session differs after the
    // await, the reply is dropped.
    const quint64 session = m_session;
    // With a loop task present the request hangs on its scope, so cancelling the loop aborts it;
    // otherwise it is tied to the manager.
    QObject *scope = m_provisionCheckTask ? m_provisionCheckTask->scope() : static_cast<QObject *>(this);
    provisioning::HttpRequest request{"GET", url, {{"Authorization", "Bearer " + token->toUtf8()}}, std::nullopt,
                                      std::chrono::milliseconds(15000)};
    auto replyPending = provisioning::send(*m_c.network, m_c.tls, request, scope, m_c.startGate);
    const auto reply = co_await replyPending;
    if (!self)
        co_return;
    if (!reply) {
        consolePrint(QStringLiteral("[PROVISION] Sync error (non-fatal): ") + reply.error());
        if (m_session == session && m_isProvisioned) {
            auto pending = fetchCurrentUser();
            co_await pending;
        }
        co_return;
    }
    if (m_session != session || !m_isProvisioned)
        co_return;
    // Checked before the body is decoded, so even a revoking body under a 403 does not unlink.
    if (reply->status == 403) {
        consolePrint(QStringLiteral("[PROVISION] Sync 403 (usuario desactivado o sin permiso): sin renovar ni borrar"));
        co_return;
    }
    if (reply->status == 401) {
        const auto decoded = ProvisionResponse::decode(reply->body);
        if (decoded && decoded->saysRevoked()) {
            consolePrint(QStringLiteral("[PROVISION] === DISPOSITIVO DESVINCULADO (sync_config 401) ==="));
            unlinkDevice();
            co_return;
        }
        consolePrint(QStringLiteral("[PROVISION] Sync 401")
                     + (afterRefresh ? QStringLiteral(" tras renovar: se espera a la próxima vuelta")
                                     : QStringLiteral(": renovando token")));
        // A second 401 straight after a renewal stops here; renewing again would make the two
        // calls chase each other without a pause.
        if (afterRefresh)
            co_return;
        auto outcomePending = refreshToken();
        const TokenRefreshOutcome outcome = co_await outcomePending;
        if (!self)
            co_return;
        // The session is compared here too because a caller that joined a running renewal gets its
        // raw result, which can be "refreshed" although the link has changed.
        if (outcome == TokenRefreshOutcome::refreshed && m_session == session && m_isProvisioned) {
            auto pending = syncConfig(true);
            co_await pending;
        }
        co_return;
    }
    // A server failure never unlinks: a revoking body under a 5xx is not the
    // platform's verdict on this device.
    if (reply->status >= 500) {
        // Only a revoking body is stopped here. Other 5xx bodies go on to applySyncReply, where
        // one that does not decode comes back as an error and leads to the fallback below.
        const auto decoded = ProvisionResponse::decode(reply->body);
        if (decoded && decoded->saysRevoked()) {
            consolePrint(QStringLiteral("[PROVISION] Sync error (non-fatal): HTTP ") + QString::number(reply->status));
            if (m_session == session && m_isProvisioned) {
                auto pending = fetchCurrentUser();
                co_await pending;
            }
            co_return;
        }
    }
    const auto applied = applySyncReply(reply->body);
    if (!applied) {
        consolePrint(QStringLiteral("[PROVISION] Sync error (non-fatal): ") + applied.error().description());
        if (m_session == session && m_isProvisioned) {
            auto pending = fetchCurrentUser();
            co_await pending;
        }
    }
}

// An error return means only that the body did not decode. A revocation or an unsuccessful reply
// returns normally, so the caller does not run its fallback for them. Fields missing from the
// reply leave the current state as it is.
std::expected<void, DecodingError> ProvisioningManager::applySyncReply(const QByteArray &body)
{
    const auto decoded = ProvisionResponse::decode(body);
    if (!decoded)
        return std::unexpected(decoded.error());
    const ProvisionResponse &reply = *decoded;
    // Revocation first, whatever "success" says; it is read only from a body
    // that decoded, never guessed from a status or an unreadable page.
    if (reply.saysRevoked()) {
        consolePrint(QStringLiteral("[PROVISION] === DISPOSITIVO DESVINCULADO (sync_config: ")
                     + reply.reason.value_or(QStringLiteral("provisioned:false")) + QStringLiteral(") ==="));
        unlinkDevice();
        return {};
    }
    if (!reply.success) {
        consolePrint(QStringLiteral("[PROVISION] Sync sin éxito: ")
                     + reply.error.value_or(reply.message.value_or(QStringLiteral("sin detalle"))));
        return {};
    }
    if (reply.user)
        setCurrentUser(reply.user);
    if (reply.sip)
        applySIPConfig(reply.sip);
    if (reply.operatorEnabled)
        setOperatorMode(*reply.operatorEnabled);
    // Comparing with the stored value keeps an unchanged module from being written and announced
    // on each sync. The lambda takes its data as parameters because those live in the coroutine
    // frame, while captures would die with the temporary lambda at the end of the statement.
    if (reply.appModule && !reply.appModule->isEmpty() && m_c.keychain->get(Key::appModule) != reply.appModule) {
        // Announced once stored (off the UI thread); a refused write is
        // logged and tried again by the next sync.
        [](QPointer<ProvisioningManager> self, KeychainManager *keychain, QString module) -> QCoro::Task<> {
            auto pending = keychain->setAsync(std::move(module), Key::appModule);
            const auto stored = co_await pending;
            if (self && stored && self->m_c.notifications)
                self->m_c.notifications->postAppModuleChanged();
        }(this, m_c.keychain, *reply.appModule);
    }
    return {};
}

void ProvisioningManager::applySIPConfig(const std::optional<ProvisionSIPConfig> &sipConfig)
{
    if (!sipConfig || !sipConfig->username || !sipConfig->domain || !m_c.line)
        return;
    // Asked on each sync that carries a complete account, so a line that needs nothing is not
    // registered again every turn.
    if (!m_c.line->wantsRegistration(*sipConfig))
        return;
    consolePrint(QStringLiteral("[PROVISION] Configuración SIP nueva o línea sin registrar: registrando"));
    m_c.line->registerAccount(*sipConfig);
}

QString ProvisioningManager::resolveServerHost(const std::optional<QString> &baseURL,
                                               const std::optional<QString> &slug) const
{
    const serverhost::Resolution r = serverhost::resolve(baseURL, slug, m_c.vendorDomain);
    if (r.baseUrlIgnored)
        consolePrint(QStringLiteral("[PROVISION] base_url fuera de la plataforma o no válido: se ignora"));
    return r.host;
}

namespace {

// A failed read is returned as an error and not taken for a missing entry, since creating one then
// could replace the identity the server knows. A fresh identifier is handed out only once saved;
// otherwise the next start would present a different one.
std::expected<QString, SecretStoreError> readOrCreateDeviceIdentifier(SecretStore &store)
{
    const auto stored = store.get(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount());
    if (!stored)
        return std::unexpected(stored.error());
    if (*stored)
        return **stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto saved = store.set(ProvisioningManager::deviceIdService(), ProvisioningManager::deviceIdAccount(), fresh);
    if (!saved)
        return std::unexpected(saved.error());
    return fresh;
}

} // namespace

// Does the keyring work on the calling thread and leaves m_deviceId unset, unlike the async
// variant.
std::expected<QString, SecretStoreError> ProvisioningManager::deviceIdentifier()
{
    return readOrCreateDeviceIdentifier(m_c.keychain->store());
}

// Runs the same read-or-create step on the keychain's queue. Only a success is cached, so after a
// keyring failure the next call tries again. If the manager is gone by then, the caller still gets
// the result but the cache is not touched.
QCoro::Task<std::expected<QString, SecretStoreError>> ProvisioningManager::deviceIdentifierAsync()
{
    QPointer<ProvisioningManager> self(this);
    auto pending = m_c.keychain->runOnQueue(readOrCreateDeviceIdentifier);
    auto id = co_await pending;
    if (id && self)
        m_deviceId = *id;
    co_return id;
}

// Token refresh: one renewal at a time for every caller that got a 401, a
// growing pause after failures, revocation, and the expired-session flag.
#include "session/ProvisioningManager.h"

#include "model/ActivityLogManager.h"
#include "model/Console.h"
#include "session/TokenRefreshResponse.h"
#include "session/KeychainManager.h"
#include "session/ProvisioningHttp.h"
#include "session/ProvisioningTasks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>

using Key = KeychainManager::Key;
using provisioning::LoopTask;
using provisioning::RefreshFlight;

void ProvisioningManager::startTokenRefreshLoop()
{
    cancelTask(m_tokenRefreshTask);
    m_tokenRefreshTask = new LoopTask(this);
    scheduleTokenRefresh(m_tokenRefreshTask);
}

void ProvisioningManager::scheduleTokenRefresh(QPointer<LoopTask> task)
{
    if (!provisioning::isLive(task))
        return;
    using namespace std::chrono;
    milliseconds wait = m_c.timing.refreshMinimumWait;
    bool ok = false;
    const QString stored = m_c.keychain->get(Key::tokenRefreshedAt).value_or(QString());
    const double refreshedAt = (stored.isEmpty() || stored.front().isSpace()) ? 0 : stored.toDouble(&ok);
    if (ok && std::isfinite(refreshedAt)) {
        const double nowSeconds = static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0;
        // Times here are in seconds, the wait in milliseconds. With refreshedAt 1000, a period of
        // 3600 and a current time of 1600, due is 3000 and the wait 3000000 ms. At 5000, due is
        // -400 and the minimum wait applies.
        const double due = refreshedAt + static_cast<double>(m_c.timing.refreshPeriod.count()) - nowSeconds;
        const double clamped = std::min(due * 1000.0, 1.0e15); // far future stays representable
        wait = std::max(wait, milliseconds(static_cast<qint64>(clamped)));
    }
    task->sleep(*m_c.clock, wait, [this, task] { runRefreshTurn(task); });
}

// The outcome needs no handling here. A success has moved the stored time, so the next wait is
// about a full period; after a failure the old time remains, and an overdue renewal is tried again
// after the minimum wait.
QCoro::Task<> ProvisioningManager::runRefreshTurn(QPointer<LoopTask> task)
{
    QPointer<ProvisioningManager> self(this);
    if (!provisioning::isLive(task))
        co_return;
    auto pending = refreshToken();
    co_await pending;
    if (self)
        scheduleTokenRefresh(task);
}

// Entry point for both the periodic loop and a sync that got a 401. The first caller starts the
// flight, books its result in the failure counters and then wakes the joiners; performTokenRefresh
// does the exchange but leaves those counters alone.
QCoro::Task<TokenRefreshOutcome> ProvisioningManager::refreshToken()
{
    QPointer<ProvisioningManager> self(this);
    if (m_refreshInFlight) {
        // Join the renewal in progress: one POST, one booking, the same outcome.
        const std::shared_ptr<RefreshFlight> flight = m_refreshInFlight;
        // The signal is not repeated, so waiting after the outcome is set would never end. The
        // local shared_ptr keeps the notifier alive during the wait.
        if (!flight->outcome) {
            auto pending = qCoro(flight->notifier.get(), &provisioning::RefreshNotifier::done);
            co_await pending;
        }
        co_return flight->outcome.value_or(TokenRefreshOutcome::failed);
    }
    // Inside the pause the caller gets a failure at once, with no request and without lengthening
    // the pause.
    if (m_refreshBlockedUntil && now() < *m_refreshBlockedUntil)
        co_return TokenRefreshOutcome::failed;

    const quint64 session = m_session;
    auto flight = std::make_shared<RefreshFlight>();
    m_refreshInFlight = flight;
    auto resultPending = performTokenRefresh(flight);
    const TokenRefreshOutcome result = co_await resultPending;
    // With the manager gone nothing can be booked, but joiners are still suspended on the flight
    // and must be released.
    if (!self) {
        flight->outcome = TokenRefreshOutcome::failed;
        Q_EMIT flight->notifier->done();
        co_return TokenRefreshOutcome::failed;
    }
    // Clears only its own flight, so that one started in the meantime is not forgotten.
    if (m_refreshInFlight == flight)
        m_refreshInFlight.reset();

    TokenRefreshOutcome booked = result;
    // The result belongs to an earlier link, so it must not touch the counters or unlink the
    // current one.
    if (m_session != session) {
        booked = TokenRefreshOutcome::failed;
    } else {
        switch (result) {
        case TokenRefreshOutcome::refreshed:
            // The renewal stored its time with the tokens.
            resetRefreshState();
            break;
        case TokenRefreshOutcome::revoked:
            consolePrint(QStringLiteral("[PROVISION] === DISPOSITIVO DESVINCULADO (refresh_token) ==="));
            unlinkDevice();
            break;
        case TokenRefreshOutcome::rejected:
        case TokenRefreshOutcome::failed: {
            const int n = ++m_refreshFailures;
            // The pause doubles with each failure in a row: 2, 4, 8, 16 and 32 seconds, then 60
            // from the sixth on. Capping the exponent at 6 also keeps the shift from overflowing.
            const int pause = std::min(1 << std::min(n, 6), 60);
            m_refreshBlockedUntil = now().addSecs(pause);
            consolePrint(QStringLiteral("[PROVISION] Renovación fallida #") + QString::number(n)
                         + QStringLiteral(": sin reintentos por red durante ") + QString::number(pause)
                         + QStringLiteral(" s"));
            if (result == TokenRefreshOutcome::rejected)
                noteRefreshRejection();
            break;
        }
        }
    }
    // Joiners get the renewal's own result, after the starter booked it.
    flight->outcome = result;
    // Emitted after the outcome is set, because joiners read it as soon as they resume.
    Q_EMIT flight->notifier->done();
    co_return booked;
}

// Sends the POST and stores the new tokens. "Refreshed" is returned only once the keyring has
// accepted them and the session is still the same. Each await is followed by a check that the
// manager still exists.
QCoro::Task<TokenRefreshOutcome> ProvisioningManager::performTokenRefresh(std::shared_ptr<RefreshFlight> flight)
{
    QPointer<ProvisioningManager> self(this);
    const std::optional<QString> refresh = m_c.keychain->get(Key::refreshToken);
    const std::optional<QString> server = m_c.keychain->get(Key::provisionedServer);
    // A missing refresh token counts as rejected, which moves towards an expired session, since
    // repeating cannot help. If only the server is missing, it is a plain failure.
    if (!refresh || !server || server->isEmpty()) {
        consolePrint(QStringLiteral("[PROVISION] Renovación omitida: sin refresh token o sin servidor"));
        co_return refresh ? TokenRefreshOutcome::failed : TokenRefreshOutcome::rejected;
    }
    const QUrl url(QStringLiteral("https://") + *server + QStringLiteral("/api/provision-code.php?action=refresh_token"));
    if (!url.isValid() || url.host().isEmpty())
        co_return TokenRefreshOutcome::failed;
    const quint64 session = m_session;
    const QJsonObject body{{QStringLiteral("refresh_token"), *refresh}};
    provisioning::HttpRequest request{"POST", url, {{"Content-Type", "application/json"}},
                                      QJsonDocument(body).toJson(QJsonDocument::Compact),
                                      std::chrono::milliseconds(15000)};
    auto replyPending = provisioning::send(*m_c.network, m_c.tls, request, flight->scope.get(), m_c.startGate);
    const auto reply = co_await replyPending;
    if (!self)
        co_return TokenRefreshOutcome::failed;
    if (!reply) {
        consolePrint(QStringLiteral("[PROVISION] Renovación: error de red: ") + reply.error());
        co_return TokenRefreshOutcome::failed;
    }
    if (m_session != session)
        co_return TokenRefreshOutcome::failed;
    const int status = reply->status;
    const auto decoded = TokenRefreshResponse::decode(reply->body);
    if (!decoded) {
        consolePrint(QStringLiteral("[PROVISION] Renovación: respuesta no válida (HTTP ") + QString::number(status)
                     + QLatin1Char(')'));
        co_return TokenRefreshOutcome::failed;
    }
    // Either token may be absent from the reply; its stored value then stays.
    if (status >= 200 && status <= 299 && decoded->success) {
        QList<KeychainManager::Change> changes;
        if (decoded->authToken)
            changes.append({Key::authToken, *decoded->authToken});
        if (decoded->refreshToken)
            changes.append({Key::refreshToken, *decoded->refreshToken});
        // Stored in the same batch as the tokens, so the next scheduled renewal is counted from a
        // time that matches them.
        changes.append({Key::tokenRefreshedAt, QString::number(now().toSecsSinceEpoch())});
        // All or nothing: a new refresh token the keyring did not keep would
        // be gone at the next start, so the old pair stays in use and the
        // renewal counts as failed (it is tried again after the pause).
        auto storing = m_c.keychain->applyAsync(changes);
        const auto stored = co_await storing;
        if (!self)
            co_return TokenRefreshOutcome::failed;
        if (!stored) {
            consolePrint(QStringLiteral("[PROVISION] Renovación: el llavero no guardó los tokens nuevos (")
                         + stored.error().description() + QStringLiteral("): se siguen usando los anteriores"));
            m_c.log->log(QStringLiteral("No se pudieron guardar los tokens renovados en el llavero"),
                         LogEntry::LogLevel::error, QStringLiteral("APP"));
            co_return TokenRefreshOutcome::failed;
        }
        if (m_session != session) {
            // Unlinked while the tokens were being stored: they must not outlive the link.
            forgetEntries(changes);
            co_return TokenRefreshOutcome::failed;
        }
        consolePrint(QStringLiteral("[PROVISION] Token renovado (HTTP ") + QString::number(status) + QLatin1Char(')'));
        co_return TokenRefreshOutcome::refreshed;
    }
    // Revoked only by a well-formed verdict; a server failure (5xx) is no verdict.
    if (status < 500 && (decoded->provisioned == false || decoded->reason == QStringLiteral("device_revoked")))
        co_return TokenRefreshOutcome::revoked;
    consolePrint(QStringLiteral("[PROVISION] Renovación rechazada (HTTP ") + QString::number(status)
                 + QStringLiteral("): ") + decoded->error.value_or(QStringLiteral("sin detalle")));
    // Only a 4xx counts towards an expired session. A 503, or a 200 without success, is a plain
    // failure that just brings the pause.
    co_return (status >= 400 && status <= 499) ? TokenRefreshOutcome::rejected : TokenRefreshOutcome::failed;
}

// If the time cannot be stored, this is only logged and the counters are still reset; the next
// scheduled wait is then worked out from the older time.
void ProvisioningManager::markTokenRefreshed()
{
    if (const auto stored = m_c.keychain->set(QString::number(now().toSecsSinceEpoch()), Key::tokenRefreshedAt); !stored)
        consolePrint(QStringLiteral("[PROVISION] No se guardó la hora de la renovación: ") + stored.error().description());
    resetRefreshState();
}

// Turns the list that was just stored into removals by emptying each value, so exactly those keys
// are deleted. It returns without waiting for the keyring, and a failure is only logged. The
// lambda has parameters instead of captures so that its data outlives this call.
void ProvisioningManager::forgetEntries(QList<KeychainManager::Change> changes)
{
    for (auto &change : changes)
        change.second = std::nullopt;
    [](KeychainManager *keychain, QList<KeychainManager::Change> removals) -> QCoro::Task<> {
        auto pending = keychain->applyAsync(std::move(removals));
        if (const auto removed = co_await pending; !removed)
            consolePrint(QStringLiteral("[PROVISION] No se pudieron borrar entradas de un enlace ya deshecho: ")
                         + removed.error().description());
    }(m_c.keychain, std::move(changes));
}

void ProvisioningManager::resetRefreshState()
{
    m_refreshFailures = 0;
    m_refreshBlockedUntil.reset();
    m_refreshRejections = 0;
    m_refreshRejectedSince.reset();
    setSessionExpired(false);
}

// Rejections add up until resetRefreshState; plain failures in between neither raise nor clear
// them. Once the session is marked expired, counting goes on but nothing is announced again.
void ProvisioningManager::noteRefreshRejection()
{
    const int n = ++m_refreshRejections;
    if (!m_refreshRejectedSince)
        m_refreshRejectedSince = now();
    if (m_sessionExpired)
        return;
    // Ten rejections are enough at any pace, two only if the first is over an hour old. Two that
    // are 61 minutes apart give 3660000 ms, above 3600000, and expire the session; two within five
    // minutes do not.
    const bool expired = n >= 10 || (n >= 2 && m_refreshRejectedSince->msecsTo(now()) > 3600 * 1000);
    if (!expired)
        return;
    consolePrint(QStringLiteral("[PROVISION] Sesión caducada: ") + QString::number(n)
                 + QStringLiteral(" rechazos de la renovación sin device_revoked"));
    m_c.log->log(QStringLiteral("La sesión ha caducado: hay que volver a vincular este equipo"),
                 LogEntry::LogLevel::error, QStringLiteral("APP"));
    setSessionExpired(true);
}

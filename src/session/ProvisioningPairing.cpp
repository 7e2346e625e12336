// Pairing by code: ask the vendor's main host for a code, count it down, poll
// it every few seconds and, once an administrator confirms it, store the
// provisioning payload and link this computer.
#include "session/ProvisioningManager.h"

#include "model/ActivityLogManager.h"
#include "model/Console.h"
#include "model/PhoneNumber.h"
#include "platform/Clock.h"
#include "platform/SecretStore.h"
#include "session/CodeRequestResponse.h"
#include "session/KeychainManager.h"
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
    // Trimming first makes a host name of blanks count as empty, so the server gets a usable name
    // either way.
    const QString name = QSysInfo::machineHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Mac") : name;
}

// Drops digits from the front until `keep` are left: with 4, "1042003" loses three and gives
// "2003". A text with fewer digits comes back with all of them.
QString lastDigits(const QString &text, int keep)
{
    QString digits = PhoneNumber::digitsOf(text);
    // A digit outside the basic plane takes two UTF-16 units. Both go at once, since removing one
    // would leave half a surrogate pair in front.
    while (PhoneNumber::digitCount(digits) > keep)
        digits.remove(0, digits.front().isHighSurrogate() ? 2 : 1);
    return digits;
}

} // namespace

void ProvisioningManager::failCodeRequest(const QString &message)
{
    // What the card says, also kept in the activity log: a user who asks for
    // help has the failure (and when it happened) to show.
    m_c.log->log(message, LogEntry::LogLevel::error, QStringLiteral("PROVISION"));
    // The kind of error goes out before its text and the status, so a slot that reacts to either
    // already reads the right kind.
    setErrorIsKeyring(false);
    setError(message);
    setCodeStatus(CodeProvisionStatus::error);
}

void ProvisioningManager::failCodeRequestInKeyring(const QString &message, const SecretStoreError &error)
{
    m_c.log->log(message + QStringLiteral(" (") + error.description() + QLatin1Char(')'), LogEntry::LogLevel::error,
                 QStringLiteral("PROVISION"));
    setErrorIsKeyring(true);
    setError(message);
    setCodeStatus(CodeProvisionStatus::error);
}

void ProvisioningManager::clearError()
{
    setErrorIsKeyring(false);
    setError(std::nullopt);
}

// Runs in three stages: the device identifier from the keyring, the request to the vendor's host,
// then the published code with its two loops. A failure at any stage ends in the error status
// before a loop is started.
QCoro::Task<> ProvisioningManager::requestCode()
{
    // The manager can be destroyed while a co_await is suspended. The guard is tested after each
    // one, before any member is touched.
    QPointer<ProvisioningManager> self(this);
    setCodeStatus(CodeProvisionStatus::requesting);
    clearError();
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
    // A keyring that has to ask (to be unlocked, or created on an account
    // that never had one) holds this step while its prompt is open.
    TimerHandle hint = m_c.clock->after(m_c.timing.keyringHint, this, [this] { setWaitingForKeyring(true); });
    auto deviceIdPending = deviceIdentifierAsync();
    const auto deviceId = co_await deviceIdPending;
    if (!self)
        co_return;
    // An answer within the hint period (800 ms by default) cancels the timer before it fires, so
    // the waiting flag never flickers. After a slower answer the next line takes the flag down.
    hint.cancel();
    setWaitingForKeyring(false);
    if (!deviceId) {
        // Usually a keyring that is locked, refused, or never created (its
        // prompt dismissed): say so rather than blame the network. A desktop
        // with no keyring service at all has nothing to unlock: it needs one
        // installed or started.
        failCodeRequestInKeyring(deviceId.error().kind == SecretStoreError::Kind::unavailable
                                     ? QStringLiteral("No se pudo guardar la identidad de este equipo: este escritorio "
                                                      "no tiene ningún servicio de llavero (Secret Service) en marcha. "
                                                      "Instala o inicia uno, como gnome-keyring o KWallet, y pulsa "
                                                      "Reintentar.")
                                     : QStringLiteral("No se pudo guardar la identidad de este equipo en el llavero del "
                                                      "sistema. Desbloquea el llavero (o créalo si el escritorio te lo "
                                                      "pide) y pulsa Reintentar."),
                                 deviceId.error());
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
    auto replyPending = provisioning::send(*m_c.network, m_c.tls, request, self.data(), m_c.startGate);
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
    // The server answered but refused. Its own words are shown when it sent them, the general text
    // otherwise.
    if (!decoded->success) {
        failCodeRequest(decoded->error.value_or(QStringLiteral("Error al solicitar código")));
        co_return;
    }
    setProvisionCode(decoded->code);
    setProvisionCodeFormatted(decoded->codeFormatted);
    // Each poll presents this secret, and pollCode also compares it after the reply to notice that
    // the code was replaced meanwhile.
    m_codeSecret = decoded->codeSecret;
    // A reply without a lifetime counts as 600 seconds, ten minutes. The countdown runs on this
    // number and not on the expiry time below.
    setCodeRemainingSeconds(decoded->expiresSeconds.value_or(600));
    if (decoded->expiresAt) {
        QDateTime at = QDateTime::fromString(*decoded->expiresAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (at.isValid()) {
            // The text carries no zone and is parsed as local time. This relabels it without
            // shifting the clock: 12:00:00 stays 12:00:00 and becomes UTC, where a conversion
            // would move it by the local offset.
            at.setTimeSpec(Qt::UTC);
            setCodeExpiresAt(at);
        } else {
            setCodeExpiresAt(std::nullopt);
        }
    }
    // Must come before the loops start: a poll turn re-arms itself, and a tick can expire the
    // code, only in the waiting status.
    setCodeStatus(CodeProvisionStatus::waiting);
    startCodePolling();
    startCodeCountdown();
    consolePrint(QStringLiteral("[PROVISION] Code received: ") + m_provisionCodeFormatted.value_or(QStringLiteral("?")));
}

QCoro::Task<> ProvisioningManager::restartCodeRequest()
{
    // Both loops stop before the state is reset, so no timer of the former code counts down or
    // polls during the new request.
    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    resetCodeState();
    auto pending = requestCode();
    co_await pending;
}

void ProvisioningManager::startCodePolling()
{
    // Cancelling the former task first keeps a single polling loop. The first poll comes one full
    // period later, not at once.
    cancelTask(m_pollingTask);
    m_pollingTask = new LoopTask(this);
    schedulePoll(m_pollingTask);
}

void ProvisioningManager::schedulePoll(QPointer<LoopTask> task)
{
    if (!provisioning::isLive(task))
        return;
    // Each sleep covers one turn, and the next is armed only after the reply has been handled, so
    // the polls of a loop do not overlap. With a 3 s period and a reply that takes 2 s, requests
    // leave about 5 s apart.
    task->sleep(*m_c.clock, m_c.timing.codePoll, [this, task] { runPollTurn(task); });
}

QCoro::Task<> ProvisioningManager::runPollTurn(QPointer<LoopTask> task)
{
    QPointer<ProvisioningManager> self(this);
    if (!provisioning::isLive(task))
        co_return;
    auto pending = pollCode(task);
    co_await pending;
    // A network error or an unreadable reply leaves the status at waiting, so the loop simply
    // tries again. Activation, expiry and cancellation change the status and end it here.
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
    // Secret and session are copied before suspending, because both members can change while the
    // request is in flight.
    const QString secret = *m_codeSecret;
    const quint64 session = m_session;
    provisioning::HttpRequest request{"GET", url, {{"X-Code-Secret", secret.toUtf8()}}, std::nullopt,
                                      std::chrono::milliseconds(10000)};
    QObject *scope = task ? task->scope() : static_cast<QObject *>(this);
    auto replyPending = provisioning::send(*m_c.network, m_c.tls, request, scope, m_c.startGate);
    const auto reply = co_await replyPending;
    if (!self)
        co_return;
    if (!reply) {
        consolePrint(QStringLiteral("[PROVISION] Poll error: ") + reply.error());
        co_return;
    }
    // Unlinking raises the session and a new request replaces the secret. Either makes this reply
    // stale; without the test, an "activated" for a former code could still link the computer.
    if (m_session != session || !m_codeSecret || *m_codeSecret != secret)
        co_return;
    const auto decoded = ProvisionResponse::decode(reply->body);
    if (!decoded) {
        consolePrint(QStringLiteral("[PROVISION] Poll error: ") + decoded.error().description());
        co_return;
    }
    // An unsuccessful reply, or one without a status, changes nothing and polling goes on. The
    // same holds for a status not named below.
    if (!decoded->success || !decoded->status)
        co_return;
    const QString &status = *decoded->status;
    if (status == QStringLiteral("waiting")) {
        // The server's figure corrects the local countdown: if 540 is showing and the reply says
        // 537, the next tick gives 536.
        if (decoded->remainingSeconds)
            setCodeRemainingSeconds(*decoded->remainingSeconds);
    } else if (status == QStringLiteral("activated")) {
        // This cancels the very task the current turn belongs to. The turn still finishes, and
        // runPollTurn then finds the task cancelled and does not re-arm it.
        auto activation = activateFromPoll(*decoded);
        co_await activation;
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
        // Liveness is tested before the tick and again when re-arming, so a cancellation made by a
        // slot that reacts to the tick also stops the loop.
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
    // Tested after the decrement, so the tick that goes from 1 to 0 also expires the code. The
    // status test keeps a late tick from overwriting activated, cancelled or error.
    if (m_codeRemainingSeconds <= 0 && m_codeStatus == CodeProvisionStatus::waiting) {
        setCodeStatus(CodeProvisionStatus::expired);
        cancelTask(m_pollingTask);
    }
}

// Links the computer in a fixed order: stop the pairing loops, store the entries, publish the
// state, start the long-running loops. The reply is taken by value, so it lives in the coroutine's
// own frame across the wait for the keyring.
QCoro::Task<> ProvisioningManager::activateFromPoll(ProvisionResponse reply)
{
    QPointer<ProvisioningManager> self(this);
    // Both loops stop before the wait for the keyring, which can last as long as its prompt is
    // open. No further poll can then begin a second activation.
    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    setCodeStatus(CodeProvisionStatus::activated);
    setIsActivating(true);
    // The server's slug wins over the tenant's. With neither, the host is resolved from the base
    // URL alone.
    std::optional<QString> slug;
    if (reply.server && reply.server->slug)
        slug = reply.server->slug;
    else if (reply.tenant && reply.tenant->slug)
        slug = reply.tenant->slug;
    const QString server = resolveServerHost(reply.server ? reply.server->baseUrl : std::nullopt, slug);
    const quint64 session = m_session;
    // Every entry as one unit, off the UI thread: a keyring that refuses
    // (or a prompt the user dismisses) leaves nothing half-stored and the
    // computer unlinked, instead of linked with nothing to authenticate.
    const QList<KeychainManager::Change> changes = provisioningChanges(reply, server);
    auto storing = m_c.keychain->applyAsync(changes);
    const auto stored = co_await storing;
    if (!self)
        co_return;
    // The computer was unlinked while the keyring was storing. Entries written after that clean-up
    // would bring the link back at the next start, so they are removed again; a failed store has
    // left none.
    if (m_session != session) {
        if (stored)
            forgetEntries(changes);
        co_return;
    }
    if (!stored) {
        setIsActivating(false);
        failCodeRequestInKeyring(stored.error().kind == SecretStoreError::Kind::unavailable
                                     ? QStringLiteral("No se pudo guardar la vinculación: este escritorio no tiene "
                                                      "ningún servicio de llavero (Secret Service) en marcha. Instala o "
                                                      "inicia uno, como gnome-keyring o KWallet, y solicita un código "
                                                      "nuevo.")
                                     : QStringLiteral("No se pudo guardar la vinculación en el llavero del sistema. "
                                                      "Desbloquéalo y solicita un código nuevo."),
                                 stored.error());
        co_return;
    }
    // Anything but "false" counts as enabled, a missing entry included. That fits
    // provisioningChanges, which removes the entry when the reply does not mention the operator.
    setOperatorEnabledPublished(m_c.keychain->get(Key::operatorEnabled) != QStringLiteral("false"));
    // Has to follow the store, since the own extension is computed from the keychain.
    refreshOwnExtension();
    resetRefreshState();
    applySIPConfig(reply.sip);
    setCurrentUser(reply.user);
    // Published after the SIP settings and the user, so a slot that reacts to the link already
    // finds both in place.
    setIsProvisioned(true);
    setIsActivating(false);
    startTokenRefreshLoop();
    startSyncLoop();
}

// Only builds the list; the caller applies it as one unit. A value stores an entry and nullopt
// removes it. Most fields missing from the reply add no change, so their entries stay as they are.
QList<KeychainManager::Change> ProvisioningManager::provisioningChanges(const ProvisionResponse &reply,
                                                                         const QString &server) const
{
    QList<KeychainManager::Change> changes;
    const auto put = [&changes](Key key, const QString &value) { changes.append({key, value}); };
    if (reply.authToken)
        put(Key::authToken, *reply.authToken);
    if (reply.server && reply.server->slug)
        put(Key::tenantSubdomain, *reply.server->slug);
    put(Key::provisionedServer, server);
    if (reply.user)
        put(Key::userEmail, reply.user->email);
    if (const auto &sip = reply.sip) {
        if (sip->username)
            put(Key::sipUsername, *sip->username);
        if (sip->password)
            put(Key::sipPassword, *sip->password);
        if (sip->domain)
            put(Key::sipDomain, *sip->domain);
        if (sip->port)
            put(Key::sipPort, QString::number(*sip->port));
        if (sip->transport)
            put(Key::sipTransport, *sip->transport);
        if (sip->displayName)
            put(Key::sipDisplayName, *sip->displayName);
        // An explicit extension number wins. Without one, the last four digits of the SIP username
        // stand in for it.
        if (sip->extensionNumber && !sip->extensionNumber->isEmpty())
            put(Key::sipExtensionShort, *sip->extensionNumber);
        else if (sip->username)
            put(Key::sipExtensionShort, lastDigits(*sip->username, 4));
    }
    // An absent or empty module is an explicit removal; skipping it would leave the module of an
    // earlier link in force.
    if (reply.appModule && !reply.appModule->isEmpty())
        put(Key::appModule, *reply.appModule);
    else
        changes.append({Key::appModule, std::nullopt});
    if (reply.operatorEnabled)
        put(Key::operatorEnabled, *reply.operatorEnabled ? QStringLiteral("true") : QStringLiteral("false"));
    else
        changes.append({Key::operatorEnabled, std::nullopt});
    if (reply.refreshToken)
        put(Key::refreshToken, *reply.refreshToken);
    // Kept as decimal text in whole seconds since the epoch, taken when the list is built and not
    // when the keyring has finished storing it.
    put(Key::tokenRefreshedAt, QString::number(now().toSecsSinceEpoch()));
    // Last: only a complete set of entries says "linked" at the next start.
    put(Key::isProvisioned, QStringLiteral("true"));
    return changes;
}

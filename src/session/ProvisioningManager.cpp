#include "session/ProvisioningManager.h"

#include "model/ActivityLogManager.h"
#include "model/Console.h"
#include "platform/Clock.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisionedLine.h"
#include "session/ProvisioningNeighbours.h"
#include "session/ProvisioningTasks.h"

#include "api/APIClient.h"
#include "api/AppNotifications.h"
#include "api/DemoMode.h"
#include "platform/StartGate.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QSettings>

#include <algorithm>

using Key = KeychainManager::Key;
using provisioning::LoopTask;

namespace {

// The demo user of demo provisioning; the canned "me" reply names the same person.
User demoUser()
{
    User u;
    u.id = 1;
    u.tenantId = 1;
    u.email = neighbours::demoUserEmail();
    u.name = neighbours::demoUserDisplayName();
    u.role = UserRole::admin;
    u.extensionNumber = QStringLiteral("100");
    u.avatarURL = std::nullopt;
    u.status = UserStatus::online;
    return u;
}

const QString kDemoPbxHost = QStringLiteral("pbx.demo.corvalto.example");

} // namespace

QString ProvisioningManager::rawValue(CodeProvisionStatus status)
{
    switch (status) {
    case CodeProvisionStatus::idle: return QStringLiteral("idle");
    case CodeProvisionStatus::requesting: return QStringLiteral("requesting");
    case CodeProvisionStatus::waiting: return QStringLiteral("waiting");
    case CodeProvisionStatus::verified: return QStringLiteral("verified");
    case CodeProvisionStatus::activated: return QStringLiteral("activated");
    case CodeProvisionStatus::expired: return QStringLiteral("expired");
    case CodeProvisionStatus::cancelled: return QStringLiteral("cancelled");
    case CodeProvisionStatus::error: return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

ProvisioningManager::ProvisioningManager(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    Q_ASSERT(m_c.keychain && m_c.network && m_c.clock && m_c.log && m_c.demoMode);
    // Demo mode never waits for the keyring: its entries live in memory.
    if (m_c.demoMode->isActive()) {
        applyDemoProvisioning();
        setLinkChecked(true);
        return;
    }
    checkLinkAtStart();
}

// One search of the keychain, off the UI thread; the window waits for its
// answer only to choose between the pairing and the main screen.
QCoro::Task<> ProvisioningManager::checkLinkAtStart()
{
    QPointer<ProvisioningManager> self(this);
    auto loading = m_c.keychain->loadAsync();
    const auto loaded = co_await loading;
    if (!self || m_linkChecked)
        co_return;
    if (!loaded)
        consolePrint(QStringLiteral("[PROVISION] Keychain no disponible al arrancar: ") + loaded.error().description());
    checkProvisioned();
    setLinkChecked(true);
}

ProvisioningManager::~ProvisioningManager()
{
    // Loops and exchanges die with their tasks (children of this object).
    if (m_refreshInFlight)
        m_refreshInFlight->scope.reset();
}

QDateTime ProvisioningManager::now() const
{
    return m_c.clock->now();
}

void ProvisioningManager::refreshOwnExtension()
{
    if (OwnExtension *own = m_c.ownExtension ? m_c.ownExtension() : nullptr)
        own->refresh();
}

void ProvisioningManager::checkProvisioned()
{
    if (m_c.demoMode->isActive()) {
        applyDemoProvisioning();
        return;
    }
    setOperatorEnabledPublished(m_c.keychain->get(Key::operatorEnabled) != QStringLiteral("false"));
    const bool linked = m_c.keychain->get(Key::isProvisioned) == QStringLiteral("true")
        && m_c.keychain->get(Key::sipUsername).has_value() && m_c.keychain->get(Key::sipDomain).has_value();
    setIsProvisioned(linked);
    consolePrint(QStringLiteral("[PROVISION] Check: isProvisioned=") + (linked ? QStringLiteral("true") : QStringLiteral("false")));
    if (!linked)
        return;
    // Its first computation ran before the keychain had been read.
    refreshOwnExtension();
    // The first sync runs once, outside the loop; its exchange still dies with the manager.
    syncConfig(false);
    startTokenRefreshLoop();
    startSyncLoop();
}

void ProvisioningManager::activateDemoMode()
{
    m_c.demoMode->setActive(true);
    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    applyDemoProvisioning();
}

void ProvisioningManager::applyDemoProvisioning()
{
    // Demo entries live in memory only: a demo start never waits for (or
    // prompts about) the keyring, and leaves nothing in it. No SIP account
    // and no token: the line is simulated and nothing is asked of a server.
    m_c.keychain->useMemoryOnly({
        {Key::sipExtensionShort, QStringLiteral("100")},
        {Key::sipDisplayName, neighbours::demoUserDisplayName()},
        {Key::tenantSubdomain, QStringLiteral("demo")},
        {Key::provisionedServer, kDemoPbxHost},
    });
    setOperatorEnabledPublished(true);
    setCurrentUser(demoUser());
    setCodeStatus(CodeProvisionStatus::activated);
    setIsActivating(false);
    clearError();
    setIsProvisioned(true);
    refreshOwnExtension();
    if (m_c.line)
        m_c.line->activateDemoRegistration();
}

void ProvisioningManager::setOperatorMode(bool enabled)
{
    const QString text = enabled ? QStringLiteral("true") : QStringLiteral("false");
    if (m_c.keychain->get(Key::operatorEnabled) != text) {
        // Off the UI thread; a failure is logged and the next sync says it again.
        [](KeychainManager *keychain, QString value) -> QCoro::Task<> {
            auto pending = keychain->setAsync(std::move(value), Key::operatorEnabled);
            (void)co_await pending;
        }(m_c.keychain, text);
    }
    if (m_operatorEnabled == enabled)
        return;
    consolePrint(QStringLiteral("[PROVISION] Modo operadora → ")
                 + (enabled ? QStringLiteral("activado") : QStringLiteral("desactivado (cliente SIP simple)")));
    m_c.log->log(QStringLiteral("Modo operadora ")
                     + (enabled ? QStringLiteral("activado") : QStringLiteral("desactivado: solo teléfono")),
                 LogEntry::LogLevel::info, QStringLiteral("APP"));
    setOperatorEnabledPublished(enabled);
}

// Unlinking, in the order of its table. It never suspends, so nothing else
// on the main thread runs in between, and every reply still in flight is
// dropped by its own path because the counter moved first.
void ProvisioningManager::unlinkDevice()
{
    if (m_unlinkSteps.isEmpty()) {
        for (OwnUnlinkStep step : {OwnUnlinkStep::counter, OwnUnlinkStep::refreshState, OwnUnlinkStep::demoSwitchOff,
                                   OwnUnlinkStep::loopsCancelled, OwnUnlinkStep::keychainCleared,
                                   OwnUnlinkStep::responseCache, OwnUnlinkStep::ownExtension,
                                   OwnUnlinkStep::publishedState, OwnUnlinkStep::codeState, OwnUnlinkStep::activityLog})
            runOwnUnlinkStep(step);
        return;
    }
    // A step may replace the table (a re-registration); this run keeps its own.
    const QList<UnlinkStep> steps = m_unlinkSteps;
    for (const UnlinkStep &step : steps) {
        Q_EMIT unlinkStepStarting(step.name);
        step.run();
    }
}

void ProvisioningManager::setUnlinkSteps(QList<UnlinkStep> steps)
{
    m_unlinkSteps = std::move(steps);
}

QStringList ProvisioningManager::unlinkStepNames() const
{
    QStringList names;
    for (const UnlinkStep &step : m_unlinkSteps)
        names << step.name;
    return names;
}

void ProvisioningManager::runOwnUnlinkStep(OwnUnlinkStep step)
{
    switch (step) {
    case OwnUnlinkStep::counter:
        ++m_session;
        return;
    case OwnUnlinkStep::refreshState:
        if (m_refreshInFlight) {
            m_refreshInFlight->scope.reset();
            m_refreshInFlight.reset();
        }
        m_refreshFailures = 0;
        m_refreshBlockedUntil.reset();
        m_refreshRejections = 0;
        m_refreshRejectedSince.reset();
        setSessionExpired(false);
        setUnlinkPromptRequested(false);
        return;
    case OwnUnlinkStep::demoSwitchOff:
        m_c.demoMode->setActive(false);
        return;
    case OwnUnlinkStep::loopsCancelled:
        cancelTask(m_pollingTask);
        cancelTask(m_countdownTask);
        cancelTask(m_provisionCheckTask);
        cancelTask(m_tokenRefreshTask);
        return;
    case OwnUnlinkStep::keychainCleared:
        if (m_c.keychain->isMemoryOnly()) {
            m_c.keychain->leaveMemoryOnly(); // demo mode wrote nothing to clear
        } else {
            // Every entry reads as missing from now on; the removals run off
            // the UI thread, ahead of whatever a new pairing stores. The
            // device identifier is an item of its own and stays.
            [](KeychainManager *keychain) -> QCoro::Task<> {
                auto pending = keychain->clearAllAsync();
                if (const auto cleared = co_await pending; !cleared)
                    consolePrint(QStringLiteral("[PROVISION] Desvinculado, pero el llavero no se vació: ")
                                 + cleared.error().description());
            }(m_c.keychain);
        }
        return;
    case OwnUnlinkStep::responseCache: {
        if (QAbstractNetworkCache *cache = m_c.network->cache())
            cache->clear();
        return;
    }
    case OwnUnlinkStep::ownExtension:
        refreshOwnExtension();
        return;
    case OwnUnlinkStep::publishedState:
        setCurrentUser(std::nullopt);
        setIsProvisioned(false);
        setOperatorEnabledPublished(true);
        return;
    case OwnUnlinkStep::codeState:
        resetCodeState();
        return;
    case OwnUnlinkStep::activityLog:
        m_c.log->clear();
        return;
    }
}

void ProvisioningManager::removeScopedDefaults(const QStringList &prefixes)
{
    QSettings settings;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        const bool scoped = std::any_of(prefixes.cbegin(), prefixes.cend(),
                                        [&key](const QString &prefix) { return key.startsWith(prefix); });
        if (scoped)
            settings.remove(key);
    }
    settings.sync();
}

void ProvisioningManager::resetCodeState()
{
    setProvisionCode(std::nullopt);
    setProvisionCodeFormatted(std::nullopt);
    m_codeSecret.reset();
    setCodeStatus(CodeProvisionStatus::idle);
    setCodeExpiresAt(std::nullopt);
    setCodeRemainingSeconds(0);
    clearError();
}

void ProvisioningManager::cancelTask(QPointer<LoopTask> &task)
{
    if (task)
        task->cancel();
    task.clear();
}

// ---- published state ---------------------------------------------------------

void ProvisioningManager::setUnlinkPromptRequested(bool value)
{
    if (m_unlinkPromptRequested == value)
        return;
    m_unlinkPromptRequested = value;
    Q_EMIT unlinkPromptRequestedChanged();
}

#define CORVALTO_SETTER(Name, member, Type, signal)                                                                    \
    void ProvisioningManager::Name(Type value)                                                                         \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        Q_EMIT signal();                                                                                               \
    }

CORVALTO_SETTER(setIsProvisioned, m_isProvisioned, bool, isProvisionedChanged)
CORVALTO_SETTER(setIsActivating, m_isActivating, bool, isActivatingChanged)
CORVALTO_SETTER(setError, m_error, const std::optional<QString> &, errorChanged)
CORVALTO_SETTER(setErrorIsKeyring, m_errorIsKeyring, bool, errorIsKeyringChanged)
CORVALTO_SETTER(setWaitingForKeyring, m_waitingForKeyring, bool, waitingForKeyringChanged)
CORVALTO_SETTER(setCurrentUser, m_currentUser, const std::optional<User> &, currentUserChanged)
CORVALTO_SETTER(setProvisionCode, m_provisionCode, const std::optional<QString> &, provisionCodeChanged)
CORVALTO_SETTER(setProvisionCodeFormatted, m_provisionCodeFormatted, const std::optional<QString> &,
                provisionCodeFormattedChanged)
CORVALTO_SETTER(setCodeStatus, m_codeStatus, CodeProvisionStatus, codeStatusChanged)
CORVALTO_SETTER(setCodeExpiresAt, m_codeExpiresAt, const std::optional<QDateTime> &, codeExpiresAtChanged)
CORVALTO_SETTER(setCodeRemainingSeconds, m_codeRemainingSeconds, qint64, codeRemainingSecondsChanged)
CORVALTO_SETTER(setOperatorEnabledPublished, m_operatorEnabled, bool, operatorEnabledChanged)
CORVALTO_SETTER(setSessionExpired, m_sessionExpired, bool, sessionExpiredChanged)
CORVALTO_SETTER(setLinkChecked, m_linkChecked, bool, linkCheckedChanged)

#undef CORVALTO_SETTER

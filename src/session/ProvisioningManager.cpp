#include "session/ProvisioningManager.h"

#include "calls/CallViewModel.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAInboxStore.h"
#include "contacts/ContactMatcher.h"
#include "model/ActivityLogManager.h"
#include "model/Console.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningNeighbours.h"
#include "session/ProvisioningTasks.h"
#include "settings/DNDManager.h"
#include "sip/SIPManager.h"
#include "ui/Clock.h"

#include "BuildConfig.h"
#include "api/APIClient.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QSettings>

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

ProvisioningManager::Collaborators ProvisioningManager::Collaborators::production()
{
    Collaborators c;
    c.keychain = &KeychainManager::shared();
    c.network = &neighbours::sharedNetworkAccessManager();
    c.clock = &ui::Clock::system();
    c.api = &APIClient::shared();
    c.vendorDomain = QString::fromUtf8(corvalto::build::vendorDomain);
    return c;
}

ProvisioningManager &ProvisioningManager::shared()
{
    static ProvisioningManager *instance = [] {
        auto *manager = new ProvisioningManager(Collaborators::production());
        // The local history keeps calls only while this computer is linked.
        CallViewModel::setProvisionedQuery([] { return ProvisioningManager::shared().isProvisioned(); });
        return manager;
    }();
    return *instance;
}

ProvisioningManager::ProvisioningManager(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    // Demo mode never waits for the keyring: its entries live in memory.
    if (neighbours::demoModeActive()) {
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

SIPManager &ProvisioningManager::sip() const
{
    return m_c.sip ? *m_c.sip : SIPManager::shared();
}

QDateTime ProvisioningManager::now() const
{
    return m_c.clock->now();
}

void ProvisioningManager::checkProvisioned()
{
    if (neighbours::demoModeActive()) {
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
    OwnExtension::shared().refresh();
    // The first sync runs once, outside the loop; its exchange still dies with the manager.
    syncConfig(false);
    startTokenRefreshLoop();
    startSyncLoop();
}

void ProvisioningManager::activateDemoMode()
{
    neighbours::setDemoModeActive(true);
    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    applyDemoProvisioning();
}

void ProvisioningManager::applyDemoProvisioning()
{
    // Demo entries live in memory only: a demo start never waits for (or
    // prompts about) the keyring, and leaves nothing in it.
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
    setError(std::nullopt);
    setIsProvisioned(true);
    OwnExtension::shared().refresh();
    sip().activateDemoRegistration();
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
    ActivityLogManager::shared().log(QStringLiteral("Modo operadora ")
                                         + (enabled ? QStringLiteral("activado") : QStringLiteral("desactivado: solo teléfono")),
                                     LogEntry::LogLevel::info, QStringLiteral("APP"));
    setOperatorEnabledPublished(enabled);
}

// Unlinking, in its fixed order. It never suspends, so nothing else on the
// main thread runs in between, and every reply still in flight is dropped by
// its own path because the counter moved first.
void ProvisioningManager::unlinkDevice()
{
    ++m_session;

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

    neighbours::setDemoModeActive(false);

    cancelTask(m_pollingTask);
    cancelTask(m_countdownTask);
    cancelTask(m_provisionCheckTask);
    cancelTask(m_tokenRefreshTask);

    sip().forgetAccount();
    neighbours::disconnectWebSocket();
    OperatorService::shared().stopPolling();

    if (m_c.keychain->isMemoryOnly()) {
        m_c.keychain->leaveMemoryOnly(); // demo mode wrote nothing to clear
    } else {
        // Every entry reads as missing from now on; the removals run off the
        // UI thread, ahead of whatever a new pairing stores. The device
        // identifier is an item of its own and stays.
        [](KeychainManager *keychain) -> QCoro::Task<> {
            auto pending = keychain->clearAllAsync();
            if (const auto cleared = co_await pending; !cleared)
                consolePrint(QStringLiteral("[PROVISION] Desvinculado, pero el llavero no se vació: ")
                             + cleared.error().description());
        }(m_c.keychain);
    }
    clearLocalData(m_c.network);
    WAInboxStore::shared().reset();
    OwnExtension::shared().refresh();

    setCurrentUser(std::nullopt);
    setIsProvisioned(false);
    setOperatorEnabledPublished(true);
    resetCodeState();

    ActivityLogManager::shared().clear();
}

void ProvisioningManager::clearLocalData(QNetworkAccessManager *network)
{
    CallViewModel::clearLocalHistory();
    OperatorLayoutStore::shared().resetAllLayouts();
    removeScopedDefaults();
    WAAudioPlayback::shared().reset();
    ChatAttachmentsService::shared().reset();
    ContactMatcher &contacts = ContactMatcher::shared();
    contacts.setAppContacts({});
    contacts.setLastRefresh(std::nullopt);
    contacts.rebuildNames();
    DNDManager::shared().resetForUnlink();
    QNetworkAccessManager *nam = network ? network : &neighbours::sharedNetworkAccessManager();
    if (QAbstractNetworkCache *cache = nam->cache())
        cache->clear();
}

void ProvisioningManager::removeScopedDefaults()
{
    QSettings settings;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (key.startsWith(QStringLiteral("own_extension_short.")) || key.startsWith(WAChatPrefs::keyPrefix()))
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
    setError(std::nullopt);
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

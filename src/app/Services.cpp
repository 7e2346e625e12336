#include "app/Services.h"

#include "api/WebSocketManager.h"
#include "calls/CallViewModel.h"
#include "calls/CallerNames.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAInboxStore.h"
#include "contacts/ContactMatcher.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/SIPSoftphone.h"
#include "session/OwnExtension.h"
#include "session/SessionWiring.h"
#include "settings/DNDManager.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"

namespace {

SIPAccountConfig accountConfig(const ProvisionSIPConfig &account)
{
    SIPAccountConfig config;
    config.username = account.username.value_or(QString());
    config.password = account.password.value_or(QString());
    config.domain = account.domain.value_or(QString());
    config.port = account.port.value_or(5060);
    config.transport = sipTransportFromRaw(account.transport.value_or(QStringLiteral("UDP"))).value_or(SIPTransport::udp);
    config.stunServer = std::nullopt;
    return config;
}

} // namespace

void EngineLine::activateDemoRegistration()
{
    m_engine().activateDemoRegistration();
}

bool EngineLine::wantsRegistration(const ProvisionSIPConfig &account)
{
    SIPManager &engine = m_engine();
    if (engine.userDisconnected())
        return false;
    if (!engine.needsRegistration(accountConfig(account)))
        return false;
    return !(engine.activeCall() && engine.activeCall()->state != ActiveCallState::ended);
}

void EngineLine::registerAccount(const ProvisionSIPConfig &account)
{
    SIPManager &engine = m_engine();
    engine.configure(accountConfig(account));
    engine.registerAccount();
}

UnlinkServices UnlinkServices::production()
{
    // Every one null: the shared services, made no earlier than the step that needs them.
    return {};
}

namespace {

template <typename Service>
Service &given(Service *service)
{
    return service ? *service : Service::shared();
}

} // namespace

QList<ProvisioningManager::UnlinkStep> unlinkSteps(ProvisioningManager &provisioning, UnlinkServices s)
{
    using Own = ProvisioningManager::OwnUnlinkStep;
    ProvisioningManager *pm = &provisioning;
    const auto own = [pm](Own step) { return [pm, step] { pm->runOwnUnlinkStep(step); }; };
    return {
        {QStringLiteral("unlink counter"), own(Own::counter)},
        {QStringLiteral("refresh state and flags"), own(Own::refreshState)},
        {QStringLiteral("demo switch off"), own(Own::demoSwitchOff)},
        {QStringLiteral("pairing and background loops"), own(Own::loopsCancelled)},
        {QStringLiteral("SIP account"), [s] { given(s.sip).forgetAccount(); }},
        {QStringLiteral("WebSocket"), [s] { given(s.socket).disconnect(); }},
        {QStringLiteral("operator polling"), [s] { given(s.operatorService).stopPolling(); }},
        {QStringLiteral("keychain"), own(Own::keychainCleared)},
        // The former user's local data.
        {QStringLiteral("call history"), [] { CallViewModel::clearLocalHistory(); }},
        {QStringLiteral("panel layouts"), [s] { given(s.layouts).resetAllLayouts(); }},
        {QStringLiteral("scoped user defaults"),
         [] { ProvisioningManager::removeScopedDefaults({OwnExtension::cacheKey(QString()), WAChatPrefs::keyPrefix()}); }},
        {QStringLiteral("voice-note player"), [s] { given(s.voicePlayer).reset(); }},
        {QStringLiteral("attachments"), [s] { given(s.attachments).reset(); }},
        {QStringLiteral("contact names"),
         [s] {
             ContactMatcher &contacts = given(s.contacts);
             contacts.setAppContacts({});
             contacts.setLastRefresh(std::nullopt);
             contacts.rebuildNames();
         }},
        {QStringLiteral("do-not-disturb state"), [s] { given(s.dnd).resetForUnlink(); }},
        {QStringLiteral("response cache"), own(Own::responseCache)},
        {QStringLiteral("inbox"), [s] { given(s.inbox).reset(); }},
        {QStringLiteral("own extension"), own(Own::ownExtension)},
        {QStringLiteral("published state"), own(Own::publishedState)},
        {QStringLiteral("code state"), own(Own::codeState)},
        {QStringLiteral("activity log"), own(Own::activityLog)},
    };
}

void installUnlinkSteps(ProvisioningManager &provisioning, UnlinkServices services)
{
    provisioning.setUnlinkSteps(unlinkSteps(provisioning, services));
}

void installProductionWiring()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    static EngineLine line([]() -> SIPManager & { return SIPManager::shared(); });
    session::UpperLayers layers;
    layers.line = &line;
    layers.panel = &OperatorService::shared();
    // The operator panel watches the engine's lamps and call, polls only
    // while linked with operator mode, and renews the token through the session.
    static SIPSoftphone softphone([]() -> SIPManager & { return SIPManager::shared(); });
    OperatorService &panel = OperatorService::shared();
    panel.setSoftphone(&softphone);
    panel.setPollingAllowed([] {
        const ProvisioningManager &p = ProvisioningManager::shared();
        return p.isProvisioned() && p.operatorEnabled();
    });
    panel.setTokenRefresher([]() -> QCoro::Task<> { co_await ProvisioningManager::shared().refreshToken(); });
    layers.provisioningMade = [](ProvisioningManager &provisioning) {
        installUnlinkSteps(provisioning);
        // The panel's layout belongs to the tenant the keychain names.
        const auto followTenant = [] { OperatorLayoutStore::shared().reloadForCurrentTenant(); };
        QObject::connect(&provisioning, &ProvisioningManager::linkCheckedChanged, &OperatorLayoutStore::shared(),
                         followTenant);
        QObject::connect(&provisioning, &ProvisioningManager::isProvisionedChanged, &OperatorLayoutStore::shared(),
                         followTenant);
    };
    session::installUpperLayers(std::move(layers));
    // The local history keeps calls only while this computer is linked.
    CallViewModel::setProvisionedQuery([] { return ProvisioningManager::shared().isProvisioned(); });
    // Rows whose stored name is only a number show the extension's name.
    CallViewModel::setExtensionNameLookup(
        [](const QString &number) { return CallerNames::shared().extensionName(number); });
    wireCallerNames(CallerNames::shared(), ContactMatcher::shared(), OperatorService::shared());
    // The console names the own call's peer from the address book.
    OperatorConsole::shared().setContactNames(
        [](const QString &number) { return CallerNames::shared().contactName(number); });
}

// The number-to-name lookups read the phonebook and the panel's extensions,
// which they cannot include: both are handed over whenever they change.
void wireCallerNames(CallerNames &names, ContactMatcher &contacts, OperatorService &operators)
{
    auto contactsChanged = [&names, &contacts] { names.setContactNames(contacts.resolvedNames()); };
    auto extensionsChanged = [&names, &operators] {
        QList<ExtensionName> list;
        list.reserve(operators.extensions().size());
        for (const OperatorExtensionDTO &e : operators.extensions())
            list.append({e.number, e.name, OperatorService::shortNumber(e)});
        names.setExtensions(list);
    };
    QObject::connect(&contacts, &ContactMatcher::resolvedNamesChanged, &names, contactsChanged);
    QObject::connect(&operators, &OperatorService::extensionsChanged, &names, extensionsChanged);
    contactsChanged();
    extensionsChanged();
}

// The engine tells of ended calls and call errors; the local history and
// the notices live above it.
void wireSIPEngine(SIPManager &sip, Notices &notices)
{
    QObject::connect(&sip, &SIPManager::callRecorded, &sip,
                     [](const QString &number, const std::optional<QString> &name, CallDirection direction,
                        CallStatus status, const QDateTime &start, std::optional<int> duration) {
                         CallViewModel::addLocalCall(number, name, direction, status, start, duration);
                     });
    QObject::connect(&sip, &SIPManager::callErrorNoticeRequested, &notices, [&notices](const QString &text) {
        Notice notice;
        notice.text = text;
        notice.kind = Notice::Kind::error;
        notice.icon = QStringLiteral("exclamationmark.triangle.fill");
        notices.post(notice);
    });
}

/*
 * Links provisioning, the SIP engine, the stores and the notices through signals, callbacks and
 * one adapter. EngineLine turns a provisioned account into the engine's config, both to ask
 * whether registration is needed and to register. unlinkSteps() builds a table of named callbacks
 * for provisioning to hold, and the wire functions connect signals to their receivers. Nothing is
 * owned here: the services are held by pointer or reference and must outlive the steps that
 * capture them.
 */
#include "app/Services.h"

#include "api/WebSocketManager.h"
#include "calls/CallHistoryStore.h"
#include "calls/CallerNames.h"
#include "chat/ChatAttachmentsService.h"
#include "chat/WAAudioPlayback.h"
#include "chat/WAChatPrefs.h"
#include "chat/WAInboxStore.h"
#include "contacts/ContactMatcher.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "session/OwnExtension.h"
#include "settings/DNDManager.h"
#include "sip/SIPManager.h"
#include "ui/Notices.h"

namespace {

// Fills the gaps of a provisioned account. No port gives 5060; a missing transport becomes UDP
// through the inner value_or, and one that sipTransportFromRaw() has no value for becomes UDP
// through the outer. Missing credentials or domain become empty strings rather than an error.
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
    m_engine.activateDemoRegistration();
}

// Says no after the user has disconnected, when the engine needs no registration for this account,
// or while a call is up. An ended call does not block: with no call, or one in state ended, the
// last test gives true; with a call in any other state it gives false.
bool EngineLine::wantsRegistration(const ProvisionSIPConfig &account)
{
    SIPManager &engine = m_engine;
    if (engine.userDisconnected())
        return false;
    if (!engine.needsRegistration(accountConfig(account)))
        return false;
    return !(engine.activeCall() && engine.activeCall()->state != ActiveCallState::ended);
}

void EngineLine::registerAccount(const ProvisionSIPConfig &account)
{
    SIPManager &engine = m_engine;
    engine.configure(accountConfig(account));
    engine.registerAccount();
}

// Pairs each step's name with a callback; building the table runs none of them. `s` is a struct of
// plain pointers copied into each service step, so the caller's struct may go but the services
// must stay. A null pointer skips that service's call, while the removal of stored defaults runs
// regardless.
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
        {QStringLiteral("SIP account"), [s] { if (s.sip) s.sip->forgetAccount(); }},
        {QStringLiteral("WebSocket"), [s] { if (s.socket) s.socket->disconnect(); }},
        {QStringLiteral("operator polling"), [s] { if (s.operatorService) s.operatorService->stopPolling(); }},
        {QStringLiteral("keychain"), own(Own::keychainCleared)},
        // The former user's local data.
        {QStringLiteral("call history"), [s] { if (s.callHistory) s.callHistory->clearLocalHistory(); }},
        {QStringLiteral("panel layouts"), [s] { if (s.layouts) s.layouts->resetAllLayouts(); }},
        {QStringLiteral("scoped user defaults"),
         [s] {
             // The removal has to precede reload() below, or the old marks could be read back.
             ProvisioningManager::removeScopedDefaults({OwnExtension::cacheKey(QString()), WAChatPrefs::keyPrefix()});
             // The marks in memory go with their stored form.
             if (s.chatPrefs)
                 s.chatPrefs->reload();
         }},
        {QStringLiteral("voice-note player"), [s] { if (s.voicePlayer) s.voicePlayer->reset(); }},
        {QStringLiteral("attachments"), [s] { if (s.attachments) s.attachments->reset(); }},
        {QStringLiteral("contact names"),
         [s] {
             if (!s.contacts)
                 return;
             // Both values are emptied before rebuildNames(), so the names are not built from the
             // former user's app contacts.
             s.contacts->setAppContacts({});
             s.contacts->setLastRefresh(std::nullopt);
             s.contacts->rebuildNames();
         }},
        {QStringLiteral("do-not-disturb state"), [s] { if (s.dnd) s.dnd->resetForUnlink(); }},
        {QStringLiteral("response cache"), own(Own::responseCache)},
        {QStringLiteral("inbox"), [s] { if (s.inbox) s.inbox->reset(); }},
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
    // `names` is the context object, so a connection ends when either side is destroyed and the
    // captured references are not used after that.
    QObject::connect(&contacts, &ContactMatcher::resolvedNamesChanged, &names, contactsChanged);
    QObject::connect(&operators, &OperatorService::extensionsChanged, &names, extensionsChanged);
    // Called once by hand: names loaded before the connections were made would otherwise wait for
    // the next change.
    contactsChanged();
    extensionsChanged();
}

// The engine tells of ended calls and call errors; the local history and
// the notices live above it.
void wireSIPEngine(SIPManager &sip, CallHistoryStore &history, Notices &notices)
{
    QObject::connect(&sip, &SIPManager::callRecorded, &history,
                     [&history](const QString &number, const std::optional<QString> &name, CallDirection direction,
                        CallStatus status, const QDateTime &start, std::optional<int> duration) {
                         history.addLocalCall(number, name, direction, status, start, duration);
                     });
    // One handler serves both error signals, so call and line errors look the same to the user.
    const auto postError = [&notices](const QString &text) {
        Notice notice;
        notice.text = text;
        notice.kind = Notice::Kind::error;
        notice.icon = QStringLiteral("exclamationmark.triangle.fill");
        notices.post(notice);
    };
    QObject::connect(&sip, &SIPManager::callErrorNoticeRequested, &notices, postError);
    QObject::connect(&sip, &SIPManager::lineErrorNoticeRequested, &notices, postError);
}

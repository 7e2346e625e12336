#pragma once

#include "session/ProvisionedLine.h"
#include "session/ProvisioningManager.h"

#include <QList>

#include <functional>

class CallHistoryStore;
class ChatAttachmentsService;
class ContactMatcher;
class Notices;
class DNDManager;
class OperatorLayoutStore;
class OperatorService;
class SIPManager;
class WAAudioPlayback;
class WAChatPrefs;
class WAInboxStore;
class WebSocketManager;

// The wiring between layers that only announce or ask through small
// interfaces; AppServices and the tests that stand for it use it.

// The SIP engine as provisioning drives it.
class EngineLine final : public ProvisionedLine {
public:
    explicit EngineLine(SIPManager &engine) : m_engine(engine) {}

    void activateDemoRegistration() override;
    bool wantsRegistration(const ProvisionSIPConfig &account) override;
    void registerAccount(const ProvisionSIPConfig &account) override;

private:
    SIPManager &m_engine;
};

// Everything unlinking cleans up besides provisioning itself. A null one is
// a service this process does not have (a test's partial set): its step has
// nothing to clean. The application gives every one.
struct UnlinkServices {
    SIPManager *sip = nullptr;
    WebSocketManager *socket = nullptr;
    OperatorService *operatorService = nullptr;
    OperatorLayoutStore *layouts = nullptr;
    CallHistoryStore *callHistory = nullptr;
    WAAudioPlayback *voicePlayer = nullptr;
    ChatAttachmentsService *attachments = nullptr;
    ContactMatcher *contacts = nullptr;
    DNDManager *dnd = nullptr;
    WAInboxStore *inbox = nullptr;
    WAChatPrefs *chatPrefs = nullptr;
};

// The order of unlinking, every step named, in one table.
QList<ProvisioningManager::UnlinkStep> unlinkSteps(ProvisioningManager &provisioning, UnlinkServices services);
// Gives `provisioning` that table.
void installUnlinkSteps(ProvisioningManager &provisioning, UnlinkServices services);

// The engine's ended calls go to the local call history and its call and
// line errors to `notices`.
void wireSIPEngine(SIPManager &sip, CallHistoryStore &history, Notices &notices);

class CallerNames;
class ContactMatcher;
class OperatorService;
// Keeps the number-to-name lookups fed with the phonebook's names and the
// panel's extensions.
void wireCallerNames(CallerNames &names, ContactMatcher &contacts, OperatorService &operators);

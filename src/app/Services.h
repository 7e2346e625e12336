#pragma once

#include "session/ProvisionedLine.h"
#include "session/ProvisioningManager.h"

#include <QList>

#include <functional>

class ChatAttachmentsService;
class ContactMatcher;
class Notices;
class DNDManager;
class OperatorLayoutStore;
class OperatorService;
class SIPManager;
class WAAudioPlayback;
class WAInboxStore;
class WebSocketManager;

// The composition root: it makes the production services with their
// collaborators and connects what the lower layers only announce. The
// application and the tests that stand for it both wire through here.

// The SIP engine as provisioning drives it. `engine` is asked at each use,
// so the shared engine (and its module) is made only when the line is first
// needed.
class EngineLine final : public ProvisionedLine {
public:
    explicit EngineLine(std::function<SIPManager &()> engine) : m_engine(std::move(engine)) {}
    explicit EngineLine(SIPManager &engine) : m_engine([&engine]() -> SIPManager & { return engine; }) {}

    void activateDemoRegistration() override;
    bool wantsRegistration(const ProvisionSIPConfig &account) override;
    void registerAccount(const ProvisionSIPConfig &account) override;

private:
    std::function<SIPManager &()> m_engine;
};

// Everything unlinking cleans up besides provisioning itself. A null one is
// the shared service, asked for only when its step runs.
struct UnlinkServices {
    SIPManager *sip = nullptr;
    WebSocketManager *socket = nullptr;
    OperatorService *operatorService = nullptr;
    OperatorLayoutStore *layouts = nullptr;
    WAAudioPlayback *voicePlayer = nullptr;
    ChatAttachmentsService *attachments = nullptr;
    ContactMatcher *contacts = nullptr;
    DNDManager *dnd = nullptr;
    WAInboxStore *inbox = nullptr;

    static UnlinkServices production();
};

// The order of unlinking, every step named, in one table.
QList<ProvisioningManager::UnlinkStep> unlinkSteps(ProvisioningManager &provisioning, UnlinkServices services);
// Gives `provisioning` that table.
void installUnlinkSteps(ProvisioningManager &provisioning, UnlinkServices services = UnlinkServices::production());

// The production wiring of the shared services: the session's line and
// panel, the shared provisioning's unlink table, the local history's
// question whether this computer is linked. Runs once, before any shared
// service is made; later calls do nothing.
void installProductionWiring();

// The engine's ended calls go to the local call history and its call errors
// to `notices`.
void wireSIPEngine(SIPManager &sip, Notices &notices);

class CallerNames;
class ContactMatcher;
class OperatorService;
// Keeps the number-to-name lookups fed with the phonebook's names and the
// panel's extensions.
void wireCallerNames(CallerNames &names, ContactMatcher &contacts, OperatorService &operators);

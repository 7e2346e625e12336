#pragma once

#include "session/ProvisionResponse.h"

// The SIP line as provisioning drives it. The layer above implements it over
// the engine and the composition root hands it in, so the session never
// includes the engine.
class ProvisionedLine {
public:
    virtual ~ProvisionedLine() = default;

    // Demo provisioning: a registration that never touches the network.
    virtual void activateDemoRegistration() = 0;
    // Whether a synced account should be registered now: it is new or the
    // line is not registered, the user has not disconnected the line, and no
    // call is under way.
    virtual bool wantsRegistration(const ProvisionSIPConfig &account) = 0;
    // Takes the account and registers it.
    virtual void registerAccount(const ProvisionSIPConfig &account) = 0;
};

#pragma once

#include "platform/Clock.h"
#include "sip/SIPPart.h"

// Registration of the account and its recovery: the retry ladder, the
// second look after a spurious "cleared", the refresh (asked for by the
// facade after network changes and waking) and a registration put off while
// a call is up. Part of SIPManager.
class SIPRegistration final : private SIPPart {
public:
    explicit SIPRegistration(SIPManager &sip);

    void setTransportOverride(std::optional<SIPTransport> transport);
    bool restoreFromKeychain();
    void configure(const SIPAccountConfig &config);
    bool needsRegistration(const SIPAccountConfig &config) const;
    void activateDemoRegistration();
    void unregister();
    void registerAccount();
    // `code`: the SIP status of a failure.
    void handleRegistrationState(int state, const QString &message, bool credentialsRefused = false, int code = 0);
    void secondLookAfterCleared();
    // 403, or 401 with the credentials sent: failed, and no retry.
    void refuseCredentials(const QString &reason, int code);
    void resetReconnect();
    void cancelReconnect();
    void scheduleReconnect();
    void startLadderWait(int ms);
    void runLadderStep();
    void finishLadderAttempt();
    void reconnectNow();
    void refreshRegistration(const QString &reason);
    void verifyRegistration(const QString &reason);
    void runDeferredRegister();
    // Unlinking: no ladder and no registration put off.
    void forget();

    // The retry ladder: one at a time, cancelled by a newer one. Its index
    // is the next attempt's; it advances only past attempts that brought no
    // refusal (a refusal starts a new ladder).
    enum class LadderPhase { idle, waiting, awaitingResult };
    // The ladder's one pending wait: the next attempt, or the look at its result.
    TimerHandle m_ladderWait;
    LadderPhase m_ladderPhase = LadderPhase::idle;
    int m_ladderIndex = 0;

    bool m_intentionalUnregister = false;
    // The registrar refused the credentials: nothing registers again on its
    // own (that would lock the account on the PBX) until someone asks.
    bool m_credentialsRefused = false;
    bool m_registerDeferred = false;
    // A later register() must win over the delayed clean-up of unregister().
    quint64 m_registerGeneration = 0;
};

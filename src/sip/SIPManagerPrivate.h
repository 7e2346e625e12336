#pragma once

// Shared by the engine's sources (the facade and its parts) only; the one
// header besides theirs that sees liblinphone's.

#include "sip/SIPManager.h"

#include <linphone++/linphone.hh>

#include <QString>

#include <map>
#include <memory>
#include <string>

inline QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

inline std::string ss(const QString &s)
{
    return s.toStdString();
}

// Enumerator names without their prefixes, as the log lines show them.
QString callStateName(int state);
QString reasonName(int reason);
QString registrationStateName(int state);
QString subscriptionStateName(int state);

// Call-ID of a call's log, empty when it has none.
QString callIdOf(const std::shared_ptr<linphone::Call> &call);
bool isSameCall(const std::shared_ptr<linphone::Call> &a, const std::shared_ptr<linphone::Call> &b);

template<typename F> void SIPManager::modifyActiveCall(F &&change)
{
    if (!m_activeCall)
        return;
    ActiveCall updated = *m_activeCall;
    change(updated);
    setActiveCall(updated);
}

struct SIPManager::Lin {
    std::shared_ptr<linphone::Core> core;
    std::shared_ptr<linphone::CoreListener> coreDelegate;
    std::shared_ptr<linphone::Call> currentCall;
    std::shared_ptr<linphone::Call> consultCall;
    std::shared_ptr<linphone::Call> attendedOriginalCall;
    std::shared_ptr<linphone::CallListener> videoFrameDelegate;
    // A held call whose resume was refused while its hold was still under
    // way; it is resumed once the hold completes.
    std::shared_ptr<linphone::Call> resumeWhenPaused;
    // Number as listed -> its live "dialog" subscription.
    std::map<QString, std::shared_ptr<linphone::Event>> blfEvents;
};

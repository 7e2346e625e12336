#pragma once

#include "sip/SIPPart.h"

namespace linphone {
class Call;
class Core;
class Event;
} // namespace linphone

// The one call: placing, answering, rejecting, hanging up, the in-call
// controls, the call-state events and the end of the call (history record
// and error notice through the facade's signals). Part of SIPManager.
class SIPCalls final : private SIPPart {
public:
    explicit SIPCalls(SIPManager &sip);

    void scheduleCallRelease();
    void makeCall(const QString &to, const std::optional<QString> &name);
    void makeDemoCall(const QString &number, const std::optional<QString> &name);
    bool isCurrentDemoCall(const QUuid &id) const;
    void answerCall();
    void rejectCall(bool busy);
    void hangupCall();
    void setMuted(bool muted);
    void setHeld(bool held);
    void sendDTMF(const QString &key);
    bool isForeignCall(const std::shared_ptr<linphone::Call> &call) const;
    void markForeignCall(const std::shared_ptr<linphone::Call> &call);
    void handleCallState(const std::shared_ptr<linphone::Call> &call, int stateValue, const QString &message);
    void handleIncomingCall(const QString &number, const std::optional<QString> &name,
                            const std::shared_ptr<linphone::Call> &call);
    void recordEndedCall(const std::shared_ptr<linphone::Call> &call);
    void finishCall();
    void reportCallError(const QString &text);
    void withdrawIncomingNotification();
    // Announces the call for the local history (SIPManager::callRecorded).
    void addHistory(const QString &number, const std::optional<QString> &name, CallDirection direction,
                    CallStatus status, const QDateTime &start, std::optional<int> duration);

    QSet<QString> m_foreignCallIds;
    std::optional<QUuid> m_historyLoggedCallId;
    std::optional<SIPManager::EndedCall> m_lastEndedCall;
};

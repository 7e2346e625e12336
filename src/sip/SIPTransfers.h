#pragma once

#include "sip/SIPPart.h"

namespace linphone {
class Call;
class Core;
class Event;
} // namespace linphone

// Blind and attended transfers of the current call. Part of SIPManager.
class SIPTransfers final : private SIPPart {
public:
    explicit SIPTransfers(SIPManager &sip);

    void blindTransfer(const QString &to);
    void startAttendedTransfer(const QString &to);
    bool completeAttendedTransfer();
    void cancelAttendedTransfer();
    void handleTransferState(int stateValue);
    void handleConsultCallState(int stateValue, const QString &message);
    void cleanUpAttendedTransfer();
    void hangUpOrphanConsult(const std::shared_ptr<linphone::Call> &call);

    // The REFER of an attended transfer went out: the consultation's end is
    // no longer a cancellation.
    bool m_attendedTransferCompleted = false;
};

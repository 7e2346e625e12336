#pragma once

#include "sip/SIPPart.h"

namespace linphone {
class Call;
class Core;
class Event;
} // namespace linphone

// Busy lamps: one "dialog" subscription per listed number, its NOTIFY bodies
// (read by parseDialogInfo) and the lamp each gives. Part of SIPManager.
class SIPBusyLamps final : private SIPPart {
public:
    explicit SIPBusyLamps(SIPManager &sip);

    void setBLFNumbers(const QStringList &numbers);
    void subscribeBLF();
    std::optional<QString> blfNumber(const std::shared_ptr<linphone::Event> &event) const;
    void handleBLFSubscriptionState(const std::shared_ptr<linphone::Event> &event, int stateValue);
    void handleBLFNotify(const std::shared_ptr<linphone::Event> &event, const QString &eventName, const QString &body);
    void applyBLFNotify(const QString &number, const QString &body);
    void markBLFFree(const QString &number);
    void dropAllBLFSubscriptions();
    // Unlinking: no subscriptions and no lamps.
    void forget();

    QHash<QString, QDateTime> m_blfStateChangedAt;
    // Number -> its dialogs (id -> state) as last notified.
    QHash<QString, QHash<QString, QString>> m_blfDialogs;
    QStringList m_blfNumbers;
};

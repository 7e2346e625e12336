#include "operator/TrayItem.h"

#include "model/PhoneNumber.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorService.h"

#include <QHash>

#include <algorithm>

bool TrayItem::isRinging() const
{
    return (ext.presence == PresenceState::ringing && !ext.dnd) || call.state == LiveCallState::ringing;
}

bool TrayItem::isExternalNumber(const QString &number)
{
    const QString digits = PhoneNumber(number).digits();
    if (digits.isEmpty())
        return false;
    const QChar first = digits.at(0);
    if (first == QLatin1Char('6') || first == QLatin1Char('8') || first == QLatin1Char('9'))
        return true;
    return PhoneNumber::digitCount(digits) >= 9;
}

bool TrayItem::trayOrder(const TrayItem &a, const TrayItem &b)
{
    const bool ra = a.isRinging();
    const bool rb = b.isRinging();
    if (ra != rb)
        return ra;
    if (!ra) {
        const bool ha = a.call.state == LiveCallState::held;
        const bool hb = b.call.state == LiveCallState::held;
        if (ha != hb)
            return ha;
    }
    const auto &sa = a.call.startedAt;
    const auto &sb = b.call.startedAt;
    if (sa != sb) {
        if (!sa || !sb)
            return sa.has_value();  // a missing start counts as the distant future
        return *sa < *sb;
    }
    return a.call.id < b.call.id;
}

QList<TrayItem> TrayItem::list(const OperatorService &service)
{
    return service.trayItems();
}

QList<TrayItem> TrayItem::gather(const OperatorService &service)
{
    QHash<QString, QString> queueNames;
    for (const QueueStatus &q : service.queues()) {
        if (!queueNames.contains(q.number))
            queueNames.insert(q.number, q.name);
    }
    const OperatorService::NumberIndex &index = service.numberIndex();
    std::optional<QString> ownNumber;
    if (const auto own = service.ownExtension())
        ownNumber = own->number;

    QList<TrayItem> items;
    for (const OperatorService::LiveCallEntry &entry : service.liveCalls()) {
        // The tray counts and shows what the panel's last poll says, as the
        // cards, the filters and the palette do: a call it no longer lists
        // has ended or moved, and waits out the tracker's grace unseen
        // (answering it would pick up a line that no longer rings). Its
        // state is its line's as the panel shows it.
        const std::optional<OperatorExtensionDTO> line = service.extension(entry.extNumber);
        if (!line)
            continue;
        const auto listed = std::find_if(line->calls.cbegin(), line->calls.cend(),
                                         [&](const LiveCall &c) { return c.id == entry.call.id; });
        if (listed == line->calls.cend())
            continue;
        LiveCall call = entry.call;
        call.state = listed->state;
        if (call.direction != CallDirection::inbound || !isExternalNumber(call.peerNumber))
            continue;
        // A number that is one of the tenant's lines is never an outside caller.
        if (OperatorService::resolveExtension(call.peerNumber, index))
            continue;
        if (ownNumber && entry.extNumber == *ownNumber)
            continue;
        TrayItem item;
        item.ext = *line;
        item.call = call;
        if (call.viaQueue) {
            const auto it = queueNames.constFind(*call.viaQueue);
            item.queueName = it != queueNames.constEnd() ? *it
                                                         : QStringLiteral("Cola ") + shortExtension(*call.viaQueue);
        }
        items.append(item);
    }
    std::stable_sort(items.begin(), items.end(), &TrayItem::trayOrder);
    return items;
}

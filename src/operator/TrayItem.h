#pragma once

#include "operator/LiveCall.h"
#include "operator/OperatorExtensionDTO.h"

#include <QList>
#include <QString>

#include <optional>

class OperatorService;

// One outside caller live on an extension of the panel (ringing, talking or
// held), with the queue it came through: an item of the incoming tray.
struct TrayItem {
    OperatorExtensionDTO ext;  // the line as the panel's last poll shows it
    LiveCall call;
    std::optional<QString> queueName;

    const QString &id() const { return call.id; }
    // The line rings (and is not in do-not-disturb), or the call itself rings.
    bool isRinging() const;

    // The tray, ringing first, then held, then oldest first: the calls of the
    // panel's last poll, with what the tracker knows of them, from the
    // service's published lists (OperatorService::trayItems(): worked out
    // once for each change of them).
    static QList<TrayItem> list(const OperatorService &service);
    // The same, worked out now.
    static QList<TrayItem> gather(const OperatorService &service);
    // A caller from outside: a first digit 6, 8 or 9 (mobiles and service
    // numbers), or at least nine digits. Numbers that are the tenant's own
    // extensions are kept out by list() itself.
    static bool isExternalNumber(const QString &number);
    // True when `a` goes before `b`.
    static bool trayOrder(const TrayItem &a, const TrayItem &b);

    bool operator==(const TrayItem &) const = default;
};

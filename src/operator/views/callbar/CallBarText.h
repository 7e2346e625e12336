#pragma once

#include "model/ActiveCall.h"
#include "operator/OwnCall.h"

#include <QColor>
#include <QString>

#include <optional>

// What the own-call bar shows for a call, worked out from the call alone so
// the rules read (and test) apart from the widgets.
namespace callbar {

// A softphone call ringing in here, not answered yet.
bool isIncomingSIP(const OwnCall &call);

// The avatar's symbol: held first, then the phase, then the softphone
// call's direction.
QString callSymbol(const OwnCall &call, const std::optional<ActiveCall> &sipCall);

struct StatePill {
    QString title;
    QString symbol;
    QColor color;
    bool operator==(const StatePill &) const = default;
};
StatePill statePill(const OwnCall &call);

// The peer's number under the name, unless the name is the number or the
// peer is one of the tenant's extensions.
bool showsNumber(const OwnCall &call);

struct StatusText {
    QString text;
    qreal opacity = 0;
    bool operator==(const StatusText &) const = default;
};
std::optional<StatusText> statusText(const OwnCall &call, bool silentRing);

// Spoken label of the whole bar.
QString accessibleLabel(const OwnCall &call);

QString transferHelp(bool operatorMode, bool hasExtensions);

// The far end sends video the user has not opened yet (an answered
// outgoing call; an inbound call's video opens by itself).
bool remoteVideoWaits(bool expanded, const std::optional<ActiveCall> &sipCall);
QString videoTitle(bool expanded, const std::optional<ActiveCall> &sipCall);
QString videoHelp(bool expanded, const std::optional<ActiveCall> &sipCall);

} // namespace callbar

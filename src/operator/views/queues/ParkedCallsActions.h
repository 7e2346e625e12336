#pragma once

#include "operator/ParkedCall.h"

#include <QString>

#include <functional>
#include <optional>

class Notices;
class OperatorService;

// What the parked-calls screen asks of the console: park a live call,
// retrieve a parked one. Both return at once; the outcome is a notice (the
// success here, a failure from the service) and the next panel snapshot.
struct ParkedCallsActions {
    std::function<void(const QString &callId, const QString &label)> park;
    // target absent: the operator's own extension.
    std::function<void(const ParkedCall &parked, const std::optional<QString> &target)> retrieve;

    // Through the service, posting the console's success notices.
    static ParkedCallsActions viaService(OperatorService &service, Notices &notices);

    // "<label> aparcada".
    static QString parkedText(const QString &label);
    // "<peer> recuperada en <target>": the target "tu extensión" when absent,
    // else the extension's label from the panel ("Ana (201)", "Ext. 201") or
    // the number itself.
    static QString retrievedText(const OperatorService &service, const ParkedCall &parked,
                                 const std::optional<QString> &target);
    // peerName, else peerNumber.
    static QString peerLabel(const ParkedCall &parked);
};

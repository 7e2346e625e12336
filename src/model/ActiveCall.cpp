/*
 * Builds the record of a new call for either direction; the two factories differ only in direction
 * and starting state, and the fields they leave alone keep their defaults, so startTime is empty.
 */
#include "model/ActiveCall.h"

ActiveCall ActiveCall::outgoing(const QString &number, const std::optional<QString> &name)
{
    ActiveCall call;
    call.id = QUuid::createUuid();
    call.remoteNumber = number;
    call.remoteName = name;
    call.direction = CallDirection::outbound;
    call.state = ActiveCallState::connecting;
    return call;
}

ActiveCall ActiveCall::incoming(const QString &number, const std::optional<QString> &name)
{
    ActiveCall call;
    call.id = QUuid::createUuid();
    call.remoteNumber = number;
    call.remoteName = name;
    call.direction = CallDirection::inbound;
    call.state = ActiveCallState::ringing;
    return call;
}

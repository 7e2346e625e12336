/*
 * Turns liblinphone's numeric states and reasons into names for the log, and identifies calls by
 * their Call-ID. The name functions each hold a table indexed by the enumerator's value and pass
 * it to one shared lookup. The call helpers accept null handles and answer with an empty string or
 * false.
 */
#include "sip/SIPManagerPrivate.h"

#include <array>

namespace {

// A value outside the table comes back as its decimal number, so a state the table does not know
// still shows in the log. With 22 names, 8 gives "StreamsRunning" in the call table, while 22 and
// -1 give "22" and "-1".
template<std::size_t N> QString pick(const std::array<const char *, N> &names, int value)
{
    if (value < 0 || static_cast<std::size_t>(value) >= N)
        return QString::number(value);
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

} // namespace

QString callStateName(int state)
{
    // Position is meaning here: each name must sit at the index of its enumerator's value, so a
    // name inserted or left out shifts every name after it.
    static constexpr std::array<const char *, 22> names{
        "Idle",       "IncomingReceived", "PushIncomingReceived", "OutgoingInit",       "OutgoingProgress",
        "OutgoingRinging", "OutgoingEarlyMedia", "Connected",     "StreamsRunning",     "Pausing",
        "Paused",     "Resuming",         "Referred",             "Error",              "End",
        "PausedByRemote", "UpdatedByRemote", "IncomingEarlyMedia", "Updating",          "Released",
        "EarlyUpdatedByRemote", "EarlyUpdating"};
    return pick(names, state);
}

QString reasonName(int reason)
{
    static constexpr std::array<const char *, 26> names{
        "None",          "NoResponse",    "Forbidden",  "Declined",    "NotFound",
        "NotAnswered",   "Busy",          "UnsupportedContent", "BadEvent", "IOError",
        "DoNotDisturb",  "Unauthorized",  "NotAcceptable", "NoMatch",  "MovedPermanently",
        "Gone",          "TemporarilyUnavailable", "AddressIncomplete", "NotImplemented", "BadGateway",
        "SessionIntervalTooSmall", "ServerTimeout", "Unknown", "Transferred", "ConditionalRequestFailed",
        "SasCheckRequired"};
    return pick(names, reason);
}

QString registrationStateName(int state)
{
    static constexpr std::array<const char *, 6> names{"None", "Progress", "Ok", "Cleared", "Failed", "Refreshing"};
    return pick(names, state);
}

QString subscriptionStateName(int state)
{
    static constexpr std::array<const char *, 8> names{"None",   "OutgoingProgress", "IncomingReceived",
                                                       "Pending", "Active",          "Terminated",
                                                       "Error",  "Expiring"};
    return pick(names, state);
}

QString callIdOf(const std::shared_ptr<linphone::Call> &call)
{
    if (!call)
        return {};
    const auto log = call->getCallLog();
    if (!log)
        return {};
    return qs(log->getCallId());
}

bool isSameCall(const std::shared_ptr<linphone::Call> &a, const std::shared_ptr<linphone::Call> &b)
{
    if (!a || !b)
        return false;
    // Two handles to one object need no look at the logs; otherwise the Call-IDs decide.
    if (a == b)
        return true;
    if (!a->getCallLog() || !b->getCallLog())
        return false;
    const QString first = callIdOf(a);
    // Two calls without a Call-ID must not count as the same call, hence the check for empty.
    return !first.isEmpty() && first == callIdOf(b);
}

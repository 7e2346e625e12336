#pragma once

#include <QDateTime>

#include <optional>

class APIError;
struct TransportError;

// The failure policy of the services that poll the backend: counts failures
// in a row, grows the wait, and asks for one token refresh per run of
// unauthorized answers. A plain value; its owner does the waiting.
struct PollBackoff {
    enum class FailureKind { unauthorized, forbidden, transient };

    qint64 failures = 0;
    std::optional<FailureKind> lastFailure;
    bool refreshRequested = false;
    std::optional<QDateTime> notBefore;

    // True when the error only says that the poll was cancelled; such an
    // error must not reach recordFailure.
    static bool isCancellation(const APIError &error);
    static bool isCancellation(const TransportError &error);
    static FailureKind classifyFailure(const APIError &error);

    // Seconds to wait before the next poll; `base` is the owner's own interval.
    double delay(double base) const;

    // Records one failure; true exactly when the caller must now ask for a
    // token refresh.
    bool recordFailure(const APIError &error, double base, const QDateTime &now);

    // True while `notBefore` lies after `now`.
    bool holdsBack(const QDateTime &now) const { return notBefore && *notBefore > now; }

    friend bool operator==(const PollBackoff &, const PollBackoff &) = default;
};

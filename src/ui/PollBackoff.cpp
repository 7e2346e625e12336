/*
 * Sorts API errors into failure kinds and turns the number of failures in a row into a wait that
 * doubles up to a cap.
 */
#include "ui/PollBackoff.h"

#include "api/APIError.h"

#include <algorithm>
#include <cmath>

bool PollBackoff::isCancellation(const TransportError &error)
{
    return error.code == QNetworkReply::OperationCanceledError;
}

bool PollBackoff::isCancellation(const APIError &error)
{
    switch (error.kind()) {
    case APIError::Kind::transport:
    case APIError::Kind::networkError:
        return error.transportError() && isCancellation(*error.transportError());
    default:
        return false;
    }
}

PollBackoff::FailureKind PollBackoff::classifyFailure(const APIError &error)
{
    switch (error.kind()) {
    case APIError::Kind::unauthorized:
        return FailureKind::unauthorized;
    case APIError::Kind::serverError:
        // A 401 carried as a plain server error is not the client's 401 mapping.
        return error.status() == 403 ? FailureKind::forbidden : FailureKind::transient;
    default:
        return FailureKind::transient;
    }
}

double PollBackoff::delay(double base) const
{
    if (failures < 1)
        return base;
    // With base 2, transient failures wait 4 s, then 8 s from the second on, while the other kinds
    // climb to 60 s. A base above the cap wins: base 15 stays at 15 for transient failures.
    const double cap = lastFailure == FailureKind::transient ? 8.0 : 60.0;
    const auto n = static_cast<double>(std::min<qint64>(failures, 10));
    const double grown = base * std::exp2(n);
    return std::max(base, std::min(cap, grown));
}

bool PollBackoff::recordFailure(const APIError &error, double base, const QDateTime &now)
{
    const FailureKind kind = classifyFailure(error);
    // Count and kind are stored before the deadline is worked out, because delay() reads both.
    failures += 1;
    lastFailure = kind;
    notBefore = now.addMSecs(std::llround(delay(base) * 1000.0));
    // Later unauthorized failures return false for as long as refreshRequested stays set.
    if (kind == FailureKind::unauthorized && !refreshRequested) {
        refreshRequested = true;
        return true;
    }
    return false;
}

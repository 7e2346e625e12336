/*
 * Checks the value type that spaces out polling after failures, by feeding it errors and a fixed
 * time and comparing exact delays. Each recorded failure raises a count and stores its kind; the
 * delay doubles from the caller's base per failure, up to a cap chosen by the kind of the last
 * one. Recording also sets the moment before which polling is held back, and returns whether the
 * caller should ask for a refresh. Time is always passed in, so nothing here waits.
 */
#include "ui/PollBackoff.h"

#include "api/APIError.h"

#include <gtest/gtest.h>

namespace {

// A fixed UTC moment, so expected times are plain sums and do not depend on the machine's time
// zone.
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

APIError transportError(QNetworkReply::NetworkError code)
{
    return APIError::transport(TransportError{code, QStringLiteral("x")});
}

APIError wrapped(QNetworkReply::NetworkError code)
{
    return APIError::networkError(TransportError{code, QStringLiteral("x")});
}

// The error is held by pointer, so the errors a row points to must outlive the table.
struct DelayRow {
    double base;
    const APIError *error;
    std::vector<double> delays; // after the 1st, 2nd, … failure
};

TEST(PollBackoff, FreshValueWaitsTheBaseAndHoldsNothingBack)
{
    const PollBackoff b;
    EXPECT_EQ(b.delay(1.5), 1.5);
    EXPECT_FALSE(b.notBefore);
    EXPECT_FALSE(b.holdsBack(kNow));
}

// With base 1.5 the delay is 1.5 x 2 = 3, then 6, then 12, which a transient failure cuts to 8 and
// the other two kinds let grow until 60. The base wins over the cap: with base 20 a transient
// failure stays at 20, not 8.
TEST(PollBackoff, DelaysGrowToTheirCapAndNeverBelowTheBase)
{
    const APIError transient = APIError::serverError(500, std::nullopt);
    const APIError unauthorized = APIError::unauthorized();
    const APIError forbidden = APIError::serverError(403, QStringLiteral("no"));
    const DelayRow rows[] = {
        {1.5, &transient, {3, 6, 8, 8, 8, 8}},
        {1.5, &unauthorized, {3, 6, 12, 24, 48, 60}},
        {1.5, &forbidden, {3, 6, 12, 24, 48, 60}},
        {5, &transient, {8, 8, 8, 8, 8, 8}},
        {5, &forbidden, {10, 20, 40, 60, 60, 60}},
        {20, &transient, {20, 20, 20, 20, 20, 20}},
        {20, &unauthorized, {40, 60, 60, 60}},
        {60, &transient, {60, 60, 60}},
        {60, &unauthorized, {60, 60, 60}},
    };
    for (const DelayRow &row : rows) {
        PollBackoff b;
        for (size_t i = 0; i < row.delays.size(); ++i) {
            b.recordFailure(*row.error, row.base, kNow);
            EXPECT_DOUBLE_EQ(b.delay(row.base), row.delays[i]) << "base " << row.base << " failure " << i + 1;
            EXPECT_EQ(*b.notBefore, kNow.addMSecs(qint64(row.delays[i] * 1000)));
        }
    }
}

TEST(PollBackoff, ExponentStopsGrowingAtTen)
{
    PollBackoff b;
    // The fields are set directly to reach a high count. The tiny base keeps 0.01 x 1024 = 10.24
    // under the 60 s cap, so the cap cannot hide a growing exponent; with 1.5 the product is 1536
    // and the cap applies.
    b.failures = 10;
    b.lastFailure = PollBackoff::FailureKind::unauthorized;
    const double afterTen = b.delay(0.01);
    EXPECT_DOUBLE_EQ(afterTen, 0.01 * 1024);
    b.failures = 40;
    EXPECT_DOUBLE_EQ(b.delay(0.01), afterTen);
    EXPECT_DOUBLE_EQ(b.delay(1.5), 60);
}

TEST(PollBackoff, FirstTransientFailure)
{
    PollBackoff b;
    EXPECT_FALSE(b.recordFailure(APIError::serverError(500, std::nullopt), 1.5, kNow));
    EXPECT_EQ(b.failures, 1);
    EXPECT_EQ(b.lastFailure, PollBackoff::FailureKind::transient);
    EXPECT_EQ(b.notBefore, kNow.addSecs(3));
    // The end of the wait is exclusive: held back at 2.999 s, free at exactly 3 s.
    EXPECT_TRUE(b.holdsBack(kNow.addMSecs(2999)));
    EXPECT_FALSE(b.holdsBack(kNow.addSecs(3)));
}

TEST(PollBackoff, OneRefreshPerRunOfUnauthorizedFailures)
{
    PollBackoff b;
    const APIError unauthorized = APIError::unauthorized();
    const APIError transient = APIError::rateLimited();

    EXPECT_FALSE(b.recordFailure(transient, 1.5, kNow));
    EXPECT_FALSE(b.recordFailure(transient, 1.5, kNow));
    // After transient failures the first 401 still asks, and uses the 60 s cap.
    EXPECT_TRUE(b.recordFailure(unauthorized, 1.5, kNow));
    // Third failure in the run: 1.5 x 2^3 = 12, which the 8 s cap would have cut.
    EXPECT_DOUBLE_EQ(b.delay(1.5), 12);
    EXPECT_FALSE(b.recordFailure(unauthorized, 1.5, kNow));
    // A 403 does not ask for a refresh, and it leaves the flag set by the earlier 401.
    EXPECT_FALSE(b.recordFailure(APIError::serverError(403, std::nullopt), 1.5, kNow));
    EXPECT_TRUE(b.refreshRequested);
    // A transient failure keeps the flag but goes back to the 8 s cap.
    EXPECT_FALSE(b.recordFailure(transient, 1.5, kNow));
    EXPECT_TRUE(b.refreshRequested);
    EXPECT_DOUBLE_EQ(b.delay(1.5), 8);

    // A fresh value clears the flag, so the next unauthorized failure asks again.
    b = PollBackoff();
    EXPECT_TRUE(b.recordFailure(unauthorized, 1.5, kNow));
}

TEST(PollBackoff, Classification)
{
    using K = PollBackoff::FailureKind;
    // The kind follows the error's own case, not just its number: a 401 that arrives as a plain
    // server error counts as transient, while a 403 in the same form is forbidden.
    const std::pair<APIError, K> cases[] = {
        {APIError::unauthorized(), K::unauthorized},
        {APIError::serverError(403, std::nullopt), K::forbidden},
        {APIError::serverError(401, std::nullopt), K::transient},
        {APIError::serverError(500, QStringLiteral("boom")), K::transient},
        {APIError::rateLimited(), K::transient},
        {APIError::noData(), K::transient},
        {APIError::invalidURL(), K::transient},
        {APIError::decodingError(DecodingError{}), K::transient},
        {wrapped(QNetworkReply::TimeoutError), K::transient},
        {transportError(QNetworkReply::ConnectionRefusedError), K::transient},
    };
    for (const auto &[error, kind] : cases)
        EXPECT_EQ(PollBackoff::classifyFailure(error), kind) << error.errorDescription().toStdString();
}

TEST(PollBackoff, CancellationTest)
{
    // A cancelled request is recognised both as a bare transport error and inside a network error.
    // The 499 row shows that an HTTP status never stands for a cancellation here.
    const std::pair<APIError, bool> cases[] = {
        {transportError(QNetworkReply::OperationCanceledError), true},
        {wrapped(QNetworkReply::OperationCanceledError), true},
        {wrapped(QNetworkReply::TimeoutError), false},
        {transportError(QNetworkReply::HostNotFoundError), false},
        {APIError::serverError(499, std::nullopt), false},
        {APIError::unauthorized(), false},
    };
    for (const auto &[error, cancelled] : cases)
        EXPECT_EQ(PollBackoff::isCancellation(error), cancelled) << error.errorDescription().toStdString();
}

} // namespace

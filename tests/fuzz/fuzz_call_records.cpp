// Call records under both date rules, and users; what decodes writes back
// and reads the same.
#include "FuzzInput.h"

#include "model/CallRecord.h"
#include "model/User.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        // A value refused under one rule is still tried under the other.
        for (DateRule rule : {DateRule::backend, DateRule::iso8601}) {
            const auto call = CallRecord::fromJson(v, rule);
            if (!call)
                continue;
            (void)call->withDirection(CallDirection::internal);
            // Only calls read under the backend rule are compared, as the second read names no
            // rule. An unset end time doesn't prevent the comparison; an instant outside years
            // 1000 to 9000 does.
            if (rule == DateRule::backend && writableInstant(call->startTime)
                && (!call->endTime || writableInstant(*call->endTime)))
                FUZZ_CHECK(CallRecord::fromJson(call->toJson()).value() == *call);
        }
        // Users are compared without any date condition.
        if (const auto user = User::fromJson(v))
            FUZZ_CHECK(User::fromJson(user->toJson()).value() == *user);
    });
    return 0;
}

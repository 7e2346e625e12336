// Lenient readers, enumeration words and both date rules on any value.
#include "FuzzInput.h"

#include "model/BackendDate.h"
#include "model/CallTypes.h"
#include "model/ConversationTypes.h"
#include "model/JsonReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        (void)lenientInt(v);
        (void)callRecordInt(v);
        (void)lenientString(v);
        (void)callRecordString(v);
        // Text that trims down to nothing must come back as no value, and trimming the result
        // again must change nothing.
        if (auto t = trimmedString(v)) {
            FUZZ_CHECK(!t->isEmpty());
            FUZZ_CHECK(trimSpacesAndTabs(*t) == *t);
        }
        // 86'400'000 ms is one day, so a returned date lies after 1970-01-02T00:00:00Z and the
        // epoch placeholder must come back as no date.
        if (auto d = lenientDate(v))
            FUZZ_CHECK(d->toMSecsSinceEpoch() > 86'400'000);
        (void)lenientDate(v, DateRule::iso8601);
        if (auto d = decodeBackendDate(v); d && writableInstant(*d))
            FUZZ_CHECK(decodeBackendDate(encodeDate(*d, DateRule::backend)).value() == *d);
        (void)decodeCallDirection(v);
        (void)decodeCallStatus(v);
        (void)decodeConversationChannel(v);
        (void)decodeConversationStatus(v);
        (void)decodeConversationMessageType(v);
        (void)decodeMessageDirection(v);
        (void)decodeMessageDeliveryStatus(v);
        // The check compares numbers, not texts: the input may be spelled differently from what
        // QString::number writes, but the integer must survive.
        if (v.isString()) {
            if (auto i = parseDecimalInteger(v.toString()))
                FUZZ_CHECK(parseDecimalInteger(QString::number(*i)) == i);
        }
    });
    return 0;
}

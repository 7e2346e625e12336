// PBX extension settings (all or nothing) and the bridge status (never
// fails on a member).
#include "FuzzInput.h"

#include "model/BridgeStatusData.h"
#include "model/VoipnowSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        if (const auto s = VoipnowSettings::fromJson(v))
            FUZZ_CHECK(VoipnowSettings::fromJson(s->toJson()).value() == *s);
        const auto b = BridgeStatusData::fromJson(v);
        FUZZ_CHECK(b.has_value() == v.isObject());
        if (b)
            FUZZ_CHECK(BridgeStatusData::fromJson(b->toJson()).value() == *b);
    });
    return 0;
}

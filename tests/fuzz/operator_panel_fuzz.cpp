// The operator panel's reply and the panel layout file: any bytes are read
// or refused without a crash; what is read writes back and reads the same.
#include "FuzzInput.h"

#include "operator/OperatorLayout.h"
#include "operator/OperatorPanelSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        const auto snapshot = OperatorPanelSnapshot::fromJson(v);
        FUZZ_CHECK(snapshot.has_value() == v.isObject());
        if (snapshot) {
            // Every element kept is written whole, so nothing is skipped on the way back.
            const auto again = OperatorPanelSnapshot::fromJson(snapshot->toJson());
            FUZZ_CHECK(again.has_value() && again->skippedElements == 0);
            FUZZ_CHECK(again->extensions.size() == snapshot->extensions.size());
            FUZZ_CHECK(again->parked.size() == snapshot->parked.size());
            FUZZ_CHECK(again->queues == snapshot->queues);
        }
        const auto layout = OperatorLayout::fromJson(v);
        FUZZ_CHECK(layout.has_value() == v.isObject());
        if (layout) {
            FUZZ_CHECK(OperatorLayout::fromBytes(layout->toBytes()).value() == *layout);
            FUZZ_CHECK(OperatorLayout::fromJson(layout->toJson()).value() == *layout);
        }
    });
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto layout = OperatorLayout::fromBytes(bytes))
        FUZZ_CHECK(OperatorLayout::fromBytes(layout->toBytes()).value() == *layout);
    return 0;
}

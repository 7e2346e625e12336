// The conversation cache's JSON form: whatever the bytes, reading never
// crashes, and a snapshot that reads is written and read back unchanged.
#include "FuzzInput.h"

#include "chat/data/ConversationsCacheFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto snapshot = ConversationsCacheFile::fromJson(bytes);
    if (!snapshot)
        return 0;
    const auto again = ConversationsCacheFile::fromJson(snapshot->toJson());
    FUZZ_CHECK(again.has_value() && *again == *snapshot);
    return 0;
}

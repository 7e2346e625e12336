// The chat's template list, 24-hour window and action replies: any input
// reads or fails cleanly, a template never carries an empty content id, the
// same row always reads the same, and the translation counts read back as written.
#include "FuzzInput.h"

#include "chat/data/TranslateConversationResponse.h"
#include "chat/data/WAErrorResponse.h"
#include "chat/data/WATemplate.h"
#include "chat/data/WAWindowStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        if (const auto t = WATemplate::fromJson(v)) {
            FUZZ_CHECK(!t->id || !t->id->trimmed().isEmpty());
            FUZZ_CHECK(WATemplate::fromJson(v).value() == *t);
        }
        if (const auto list = WATemplatesResponse::fromJson(v); list && list->contents) {
            for (const WATemplate &t : *list->contents)
                FUZZ_CHECK(!t.id || !t.id->isEmpty());
        }
        if (const auto s = WAWindowStatus::fromJson(v))
            FUZZ_CHECK(!s->expiresAt || s->expiresAt->toMSecsSinceEpoch() > 86'400'000);
        (void)WAWindowResponse::fromJson(v);
        (void)WAErrorResponse::fromJson(v);
        if (const auto r = TranslateConversationResponse::fromJson(v))
            FUZZ_CHECK(TranslateConversationResponse::fromJson(r->toJson()).value() == *r);
    });
    return 0;
}

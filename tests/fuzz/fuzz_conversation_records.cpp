// Conversations, messages and chat agents, with the members the inbox
// computes from them; media URLs must never leave https.
#include "FuzzInput.h"

#include "model/ChatOperator.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/DecodingTime.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static storage lets the captureless lambda below use it, and the URL is parsed once for the
    // run instead of once per input.
    static const QUrl base(QStringLiteral("https://acme.corvalto.example"));
    // A message without its own date takes this one.
    const DecodingTime decoding(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    // The fixed decoding time stays in scope for the whole loop, so reading a dateless message
    // does not depend on when the fuzzer runs.
    forEachJsonValue(data, size, [](const QJsonValue &v) {
        if (const auto c = Conversation::fromJson(v)) {
            (void)c->displayTitle();
            (void)qHash(*c);
            if (writableInstant(c->createdAt) && (!c->lastMessageAt || writableInstant(*c->lastMessageAt)))
                FUZZ_CHECK(Conversation::fromJson(c->toJson()).value() == *c);
        }
        if (const auto m = ConversationMessage::fromJson(v)) {
            (void)m->isOutgoing();
            (void)m->translationText();
            // Giving no URL is an acceptable answer. A URL that is given needs the https scheme
            // and a non-empty host, whatever the message itself held.
            if (const auto url = m->mediaURLResolved(base))
                FUZZ_CHECK(url->scheme() == QLatin1String("https") && !url->host().isEmpty());
            (void)m->directMediaURL(base);
            (void)m->needsMediaProxy(base);
            if (writableInstant(m->createdAt))
                FUZZ_CHECK(ConversationMessage::fromJson(m->toJson()).value() == *m);
        }
        if (const auto op = ChatOperator::fromJson(v))
            FUZZ_CHECK(ChatOperator::fromJson(op->toJson()).value() == *op);
    });
    return 0;
}

// The reply normaliser rewrites every reply body byte by byte before it is
// parsed. Its single-pass scanner must give exactly what parsing the body and
// rewriting the tree gives, for any bytes; the byte form must be valid JSON
// that a second pass leaves alone.
#include "FuzzInput.h"

#include "api/JSONNormalizer.h"

namespace {

// The slow, obviously right path: parse, then rewrite the tree.
std::optional<QJsonValue> reference(const QByteArray &bytes)
{
    auto parsed = parseJSONBody(bytes);
    if (!parsed || (!parsed->isObject() && !parsed->isArray()))
        return parsed;
    return normalizedJSONValue(*parsed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const auto fast = normalizedJSONBody(bytes);
    const auto slow = reference(bytes);
    FUZZ_CHECK(fast.has_value() == slow.has_value());
    if (fast)
        FUZZ_CHECK(*fast == *slow);

    const QByteArray written = normalizedJSON(bytes);
    if (written != bytes) {
        // Rewritten: a container that parses, already normal, and the same
        // value the decoder sees.
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(written, &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError);
        FUZZ_CHECK(normalizedJSON(written) == written);
        FUZZ_CHECK(slow.has_value());
        FUZZ_CHECK((doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object())) == *slow);
    }

    // Every member of a text key keeps its text.
    if (slow && slow->isObject()) {
        const QJsonObject object = slow->toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (isTextKey(it.key()) && it.value().isDouble())
                FUZZ_CHECK(parseJSONBody(bytes)->toObject().value(it.key()).isDouble());
    }
    return 0;
}

/*
 * Reads and writes the two counts of a translation reply; either may be missing, and a missing one
 * stays unset in both directions.
 */
#include "chat/data/TranslateConversationResponse.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

Decoded<TranslateConversationResponse> TranslateConversationResponse::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    TranslateConversationResponse r;
    DecodingError error;
    // The chain stops at the first failure, so `total` is not read once `translated` has failed.
    if (!take(r.translated, optionalInt(o, "translated"_L1), error)
        || !take(r.total, optionalInt(o, "total"_L1), error))
        return std::unexpected(error);
    return r;
}

QJsonObject TranslateConversationResponse::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, "translated"_L1, translated);
    insertIfPresent(o, "total"_L1, total);
    return o;
}

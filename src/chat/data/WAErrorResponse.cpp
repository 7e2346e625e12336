/*
 * Decodes an error body field by field, giving up at the first field that cannot be read.
 */
#include "chat/data/WAErrorResponse.h"

#include "model/JsonReaders.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

Decoded<WAErrorResponse> WAErrorResponse::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    WAErrorResponse r;
    DecodingError error;
    // Each read runs only if those before it succeeded, so `error` belongs to one field and a
    // half-filled `r` is not returned.
    if (!take(r.success, optionalBool(o, "success"_L1), error)
        || !take(r.error, optionalString(o, "error"_L1), error)
        || !take(r.errorCode, optionalString(o, "error_code"_L1), error)
        || !take(r.operatorName, optionalString(o, "operator_name"_L1), error))
        return std::unexpected(error);
    return r;
}

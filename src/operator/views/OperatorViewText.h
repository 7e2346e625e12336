#pragma once

#include "api/APIError.h"

#include <QString>

#include <optional>

// Texts the operator screens share.
namespace opview {

// Whole seconds as "m:ss", from one hour on "h:mm:ss"; a negative value is 0.
QString formatCallDuration(qint64 seconds);

// "1 cola" / "2 colas": the count, a blank and the word, with "s" unless the count is 1.
QString countedWord(qint64 count, const QString &singular);

} // namespace opview

namespace opview {

// The operator-facing explanation of a failed panel poll, chosen by the
// failure's kind: a server's message (an extension called 401, a word like
// "conexión") never passes for an expired session or a missing network.
QString connectionErrorMessage(const std::optional<APIError> &failure);

// The connection banner's detail line: that explanation as a sentence,
// then that the panel keeps retrying.
QString connectionBannerDetail(const std::optional<APIError> &failure);

} // namespace opview

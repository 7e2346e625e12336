#pragma once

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

// The operator-facing explanation of a failed panel poll's error text.
QString connectionErrorMessage(const std::optional<QString> &error);

} // namespace opview

#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// The backend sends many decimals as text ("12.50"). Outside a fixed set of
// free-text members, a text that is exactly -?digits.digits becomes a number.

// Bytes in, bytes out (compact, members sorted); the input unchanged when it
// is not a JSON object or list.
QByteArray normalizedJSON(const QByteArray &bytes);

// The same rewrite on a parsed value; `key` is the member the value sits under.
QJsonValue normalizedJSONValue(const QJsonValue &value, QStringView key = {});

// Parses a whole body as one JSON value, bare values (null, 3, "x") included.
std::optional<QJsonValue> parseJSONBody(const QByteArray &bytes);

// The parsed and normalised form of a reply body, as the decoder sees it:
// bodies that are not JSON, and bare values, pass through unchanged.
std::optional<QJsonValue> normalizedJSONBody(const QByteArray &bytes);

// True when `key` names a free-text member whose values are never rewritten.
bool isTextKey(QStringView key);

/*
 * Reads single JSON values and object members into Qt types with differing strictness. The lenient
 * and call-record readers take a bare value and give an empty optional for what they cannot read,
 * while the require and optional readers take an object and a key and return a Decoded whose error
 * carries that key. Whole numbers are settled by exactInteger in both groups, and digits in text
 * by parseDecimalInteger. Errors gain their location from the inside out, as callers add keys and
 * indexes with prefixed.
 */
#include "model/JsonReaders.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

bool isSpaceOrTab(QChar c)
{
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    // No-break spaces count as spaces here, line breaks do not.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Truncation toward zero, only inside the 64-bit range (the cast is
// undefined beyond it).
std::optional<qint64> truncatedDouble(double d)
{
    // This must come first: every comparison with NaN is false, so NaN would slip through the
    // range test below and reach the cast.
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    constexpr double lo = -9223372036854775808.0; // -2^63, exact
    constexpr double hi = 9223372036854775808.0;  // 2^63, just out of range
    if (t < lo || t >= hi)
        return std::nullopt;
    return static_cast<qint64>(t);
}

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("un booleano");
    case QJsonValue::Double: return QStringLiteral("un número");
    case QJsonValue::String: return QStringLiteral("un texto");
    case QJsonValue::Array: return QStringLiteral("una lista");
    case QJsonValue::Object: return QStringLiteral("un objeto");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nada");
}

DecodingError missing(QLatin1StringView key)
{
    return DecodingError{QString(key), QStringLiteral("falta el valor")};
}

DecodingError wrongKind(QLatin1StringView key, const char *expected, const QJsonValue &value)
{
    return DecodingError{QString(key), QStringLiteral("se esperaba ") + QLatin1StringView(expected)
                                           + QStringLiteral(" y llegó ") + kindName(value)};
}

bool isAbsent(const QJsonValue &v)
{
    // A missing key gives an undefined value; the readers treat it and an explicit null alike.
    return v.isUndefined() || v.isNull();
}

} // namespace

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    if (start == 0 && end == text.size())
        return text;
    return text.mid(start, end - start);
}

std::optional<qint64> parseDecimalInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    // A single sign is accepted, so "+5" is 5. A sign with no digits after it, or empty text, is
    // refused by the next check.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that -2^63 fits.
    qint64 acc = 0;
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // The first test keeps acc * 10 from overflowing, the second keeps the digit from going
        // past the minimum. With acc at -922337203685477580, a digit 8 lands exactly on -2^63 and
        // passes, while 9 is refused.
        if (acc < minValue / 10 || acc * 10 < minValue + digit)
            return std::nullopt;
        acc = acc * 10 - digit;
    }
    if (negative)
        return acc;
    // 2^63 has no positive qint64, and negating the minimum would overflow.
    if (acc == minValue)
        return std::nullopt;
    return -acc;
}

std::optional<qint64> exactInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() answers its default both for 0 and for "not integral";
    // asking with two defaults tells them apart.
    const qint64 a = value.toInteger(0);
    // Any result other than the default proves the number whole. For 2.5 the first call gives 0
    // and the second 1, so nothing is returned; for 0 both give 0.
    if (a != 0)
        return a;
    if (value.toInteger(1) == 0)
        return 0;
    return std::nullopt;
}

// Text and numbers are not treated alike: " 42 " gives 42 and the number -2.9 is cut to -2, but
// the text "2.9" gives nothing because parseDecimalInteger takes digits only.
std::optional<qint64> lenientInt(const QJsonValue &value)
{
    if (auto exact = exactInteger(value))
        return exact;
    if (value.isString()) {
        const QString trimmed = trimSpacesAndTabs(value.toString());
        if (trimmed.isEmpty())
            return std::nullopt;
        return parseDecimalInteger(trimmed);
    }
    if (value.isDouble())
        return truncatedDouble(value.toDouble());
    return std::nullopt;
}

std::optional<QString> lenientString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Whole numbers are handled first so that they keep plain digits; only fractions and values
    // outside the 64-bit range reach the general format, which may use an exponent.
    if (auto exact = exactInteger(value))
        return QString::number(*exact);
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

// Text made only of blanks counts as absent, so a returned string is never empty.
std::optional<QString> trimmedString(const QJsonValue &value)
{
    auto text = lenientString(value);
    if (!text)
        return std::nullopt;
    QString trimmed = trimSpacesAndTabs(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Stricter than lenientInt: nothing is trimmed or truncated, so " 42" and 2.5 both give nothing.
std::optional<qint64> callRecordInt(const QJsonValue &value)
{
    if (auto exact = exactInteger(value))
        return exact;
    if (value.isString())
        return parseDecimalInteger(value.toString());
    return std::nullopt;
}

// Unlike lenientString, it refuses a number with a fraction.
std::optional<QString> callRecordString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (auto exact = exactInteger(value))
        return QString::number(*exact);
    return std::nullopt;
}

std::optional<QDateTime> lenientDate(const QJsonValue &value, DateRule rule)
{
    if (isAbsent(value))
        return std::nullopt;
    // A decoding error also becomes "absent" here. The limit of 86,400,000 ms is one day, so any
    // date up to and including midnight UTC of 2 January 1970 is dropped.
    auto date = decodeDate(value, rule);
    // The backend rule maps unreadable text to the epoch; this cut-off is
    // what turns such placeholders into "absent".
    if (!date || !date->isValid() || date->toMSecsSinceEpoch() <= 86'400'000)
        return std::nullopt;
    return *date;
}

QString enumText(const QJsonValue &value)
{
    return value.isString() ? value.toString().toLower() : QString();
}

// Text is not converted: 3 and 3.0 pass, while "3" and 3.5 are errors.
Decoded<qint64> requireInt(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::unexpected(missing(key));
    if (auto i = exactInteger(v))
        return *i;
    return std::unexpected(wrongKind(key, "un número entero", v));
}

// There are two layers to test: an error means a value of the wrong kind, and a success may still
// hold no value.
Decoded<std::optional<qint64>> optionalInt(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::optional<qint64>();
    if (auto i = exactInteger(v))
        return std::optional<qint64>(*i);
    return std::unexpected(wrongKind(key, "un número entero", v));
}

// Only the kind is checked, so an empty string is a valid result.
Decoded<QString> requireString(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::unexpected(missing(key));
    if (v.isString())
        return v.toString();
    return std::unexpected(wrongKind(key, "un texto", v));
}

Decoded<std::optional<QString>> optionalString(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::optional<QString>();
    if (v.isString())
        return std::optional<QString>(v.toString());
    return std::unexpected(wrongKind(key, "un texto", v));
}

// The numbers 0 and 1 are not taken as booleans here.
Decoded<bool> requireBool(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::unexpected(missing(key));
    if (v.isBool())
        return v.toBool();
    return std::unexpected(wrongKind(key, "un booleano", v));
}

Decoded<std::optional<bool>> optionalBool(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::optional<bool>();
    if (v.isBool())
        return std::optional<bool>(v.toBool());
    return std::unexpected(wrongKind(key, "un booleano", v));
}

// Unlike lenientDate, it passes on the error from decodeDate, placed under the key, and applies no
// cut-off to early dates.
Decoded<std::optional<QDateTime>> optionalDate(const QJsonObject &o, QLatin1StringView key, DateRule rule)
{
    const QJsonValue v = o.value(key);
    if (isAbsent(v))
        return std::optional<QDateTime>();
    auto date = decodeDate(v, rule);
    if (!date)
        return std::unexpected(prefixed(std::move(date.error()), QString(key)));
    return std::optional<QDateTime>(*date);
}

Decoded<QJsonObject> requireObject(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    // The path is empty because the place of the value is known only to the caller.
    return std::unexpected(DecodingError{QString(), QStringLiteral("se esperaba un objeto y llegó ") + kindName(value)});
}

// Call it from the innermost level outwards. "start_time" prefixed with "[3]" becomes
// "[3].start_time", then "items" gives "items[3].start_time", as a path that opens with a bracket
// is joined without a dot.
DecodingError prefixed(DecodingError error, const QString &prefix)
{
    if (error.path.isEmpty())
        error.path = prefix;
    else if (error.path.startsWith(QLatin1Char('[')))
        error.path = prefix + error.path;
    else
        error.path = prefix + QLatin1Char('.') + error.path;
    return error;
}

QString indexPath(qsizetype index)
{
    // The leading bracket is what prefixed looks for when it joins the parts.
    return QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

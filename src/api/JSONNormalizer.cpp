/*
 * Turns decimal texts into numbers by two routes. normalizedJSONBody first lets Scanner rewrite
 * the raw bytes, then parses its output once; if the scanner gives up, the untouched bytes are
 * parsed and walk rewrites the tree. normalizedJSON and normalizedJSONValue use the tree route
 * alone. Each route has its own copy of the decimal test and of the free-text member names, so a
 * change to one copy must be made to the other, or the result would depend on which route a reply
 * took.
 */
#include "api/JSONNormalizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

// Exactly -?[0-9]+\.[0-9]+ (ASCII digits only).
bool isDecimalText(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && s[i] == u'-')
        ++i;
    const qsizetype intStart = i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    // At least one digit must stand before the point, so ".5" fails, and so does "12", which has
    // no point and stays text.
    if (i == intStart || i >= n || s[i] != u'.')
        return false;
    ++i;
    const qsizetype fracStart = i;
    while (i < n && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    // Requiring the end of the text refuses "5.", "1.2.3" and "12.50 " with its trailing space.
    return i > fracStart && i == n;
}

// Gives the rewritten value, or nothing when nothing under it changed, so
// untouched objects and lists are shared rather than copied.
std::optional<QJsonValue> rewrite(const QJsonValue &value, QStringView key)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject in = value.toObject();
        std::optional<QJsonObject> out;
        for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
            const QString member = it.key();
            if (auto changed = rewrite(it.value(), member)) {
                // The copy is made at the first change only. The loop keeps iterating over `in`,
                // so inserting into `out` cannot disturb the iterator.
                if (!out)
                    out = in;
                out->insert(member, *changed);
            }
        }
        if (!out)
            return std::nullopt;
        return QJsonValue(*out);
    }
    case QJsonValue::Array: {
        const QJsonArray in = value.toArray();
        std::optional<QJsonArray> out;
        for (qsizetype i = 0; i < in.size(); ++i) {
            // Elements inherit the name of the member holding the list: {"notes":["1.5"]} stays
            // text, while {"rates":["1.5"]} becomes [1.5].
            if (auto changed = rewrite(in.at(i), key)) {
                if (!out)
                    out = in;
                out->replace(i, *changed);
            }
        }
        if (!out)
            return std::nullopt;
        return QJsonValue(*out);
    }
    case QJsonValue::String: {
        if (isTextKey(key))
            return std::nullopt;
        const QString text = value.toString();
        if (!isDecimalText(text))
            return std::nullopt;
        bool ok = false;
        const double number = text.toDouble(&ok);
        // Digits beyond the range of a double stay text rather than becoming infinity.
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        // Kept the way Qt's parser keeps the same number text, so that this
        // path and the text pass below give identical trees: a whole number
        // within 64 bits ("12.0", "11959999999999991.5") is an integer.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return QJsonValue(qint64(number));
        // Reached by fractions, such as "12.50" giving 12.5, and by whole values outside the
        // 64-bit range, where the cast to qint64 would be undefined.
        return QJsonValue(number);
    }
    default:
        return std::nullopt;
    }
}

QJsonValue walk(const QJsonValue &value, QStringView key)
{
    auto changed = rewrite(value, key);
    return changed ? *changed : value;
}


// A single pass over the reply text that turns decimal texts into number
// tokens before the text is parsed at all: the same result as rewriting the
// parsed tree, without copying every object that holds one. Anything it does
// not expect (escapes in a key or a candidate, odd structure, deep nesting)
// gives up, and the caller rewrites the tree instead.
class Scanner {
public:
    // Keeps a reference to the input, which must outlive the scanner. The output is usually no
    // longer than the input, as whitespace and the quotes of rewritten decimals are dropped, so
    // one reservation normally suffices.
    explicit Scanner(const QByteArray &in) : m_in(in), m_end(in.size()) { m_out.reserve(in.size()); }

    // Good for one call per object, because the position is used up and the output is moved out.
    std::optional<QByteArray> run()
    {
        if (!value({}, 0))
            return std::nullopt;
        skipSpace();
        // Anything but whitespace after the outermost value gives up, leaving the verdict to the
        // real parser.
        if (m_pos != m_end)
            return std::nullopt;
        return std::move(m_out);
    }

private:
    void skipSpace()
    {
        while (m_pos < m_end) {
            const char c = m_in[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    bool expect(char c)
    {
        skipSpace();
        if (m_pos >= m_end || m_in[m_pos] != c)
            return false;
        m_out += c;
        ++m_pos;
        return true;
    }

    // The raw text between the quotes; `escaped` tells whether it held a "\".
    bool string(qsizetype &start, qsizetype &length, bool &escaped)
    {
        if (m_pos >= m_end || m_in[m_pos] != '"')
            return false;
        start = ++m_pos;
        escaped = false;
        while (m_pos < m_end) {
            const char c = m_in[m_pos];
            if (c == '"') {
                length = m_pos - start;
                ++m_pos;
                return true;
            }
            if (c == '\\') {
                escaped = true;
                // Steps over the escaped character too, so \" does not end the string. A backslash
                // as the last byte moves the position past the end, which stops the loop and
                // returns false.
                m_pos += 2;
                continue;
            }
            ++m_pos;
        }
        return false;
    }

    // Byte counterpart of isTextKey. Raw bytes can be compared directly because keys containing
    // escapes are refused before they get here.
    static bool textKey(QByteArrayView key)
    {
        static constexpr QByteArrayView keys[] = {
            "content", "body", "body_translated", "last_message", "last_message_preview",
            "message", "caption", "contact_name", "sender_name", "customer_name",
            "visitor_name", "name", "title", "description", "notes", "text",
            "preview", "subject", "comment",
        };
        for (QByteArrayView k : keys) {
            if (k == key)
                return true;
        }
        return false;
    }

    // Copies one value to the output and leaves the position just after it. `key` is the nearest
    // enclosing member name, empty at the top. After a false return the output is incomplete and
    // must be dropped.
    bool value(QByteArrayView key, int depth)
    {
        // Bounds the recursion. The outermost value has depth 0, so a value inside 257 containers
        // gives up here.
        if (depth > 256)
            return false;
        skipSpace();
        if (m_pos >= m_end)
            return false;
        const char c = m_in[m_pos];
        if (c == '{') {
            m_out += '{';
            ++m_pos;
            skipSpace();
            // The empty object is handled apart because the loop below demands a member each time
            // round, which is also how a trailing comma is refused.
            if (m_pos < m_end && m_in[m_pos] == '}') {
                m_out += '}';
                ++m_pos;
                return true;
            }
            while (true) {
                skipSpace();
                qsizetype start = 0, length = 0;
                bool escaped = false;
                if (!string(start, length, escaped) || escaped)
                    return false;
                m_out += '"';
                m_out.append(m_in.constData() + start, length);
                m_out += '"';
                if (!expect(':'))
                    return false;
                // The key view points into the input, which stays unchanged, and not into m_out,
                // whose buffer may move as it grows.
                if (!value(QByteArrayView(m_in.constData() + start, length), depth + 1))
                    return false;
                skipSpace();
                if (m_pos < m_end && m_in[m_pos] == ',') {
                    m_out += ',';
                    ++m_pos;
                    continue;
                }
                return expect('}');
            }
        }
        if (c == '[') {
            m_out += '[';
            ++m_pos;
            skipSpace();
            if (m_pos < m_end && m_in[m_pos] == ']') {
                m_out += ']';
                ++m_pos;
                return true;
            }
            while (true) {
                // Passes on the list's own key, the same rule as in rewrite.
                if (!value(key, depth + 1))
                    return false;
                skipSpace();
                if (m_pos < m_end && m_in[m_pos] == ',') {
                    m_out += ',';
                    ++m_pos;
                    continue;
                }
                return expect(']');
            }
        }
        if (c == '"') {
            qsizetype start = 0, length = 0;
            bool escaped = false;
            if (!string(start, length, escaped))
                return false;
            const QByteArrayView text(m_in.constData() + start, length);
            if (isDecimalBytes(text) && !textKey(key)) {
                if (escaped)
                    return false;
                bool ok = false;
                const double number = text.toDouble(&ok);
                // A number that overflows falls through to the plain copy below and stays quoted,
                // as on the tree route.
                if (ok && std::isfinite(number)) {
                    // JSON numbers may not start with "0" followed by a digit.
                    const qsizetype first = text.startsWith('-') ? 1 : 0;
                    // "007.50" is written as 7.5, while "0.50" and "-0.5" keep their own digits.
                    // Reading first + 1 is in range because the decimal test guarantees a digit
                    // and a point. Seventeen significant digits are enough to read back the same
                    // double.
                    if (text[first] == '0' && text[first + 1] != '.')
                        m_out += QByteArray::number(number, 'g', 17);
                    else
                        m_out += text;
                    return true;
                }
            } else if (escaped && mightBeEscapedDecimal(text) && !textKey(key)) {
                // An escaped text could spell a decimal; let the tree decide.
                return false;
            }
            m_out += '"';
            m_out += text;
            m_out += '"';
            return true;
        }
        // A number, true, false or null: copied as it stands.
        const qsizetype start = m_pos;
        // The token is not checked here: a misspelt "tru" is copied and then refused when the
        // output is parsed.
        while (m_pos < m_end) {
            const char d = m_in[m_pos];
            if (d == ',' || d == ']' || d == '}' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            ++m_pos;
        }
        // No characters means a delimiter stands where a value belongs, as in "[1,]".
        if (m_pos == start)
            return false;
        m_out.append(m_in.constData() + start, m_pos - start);
        return true;
    }

    // Byte counterpart of isDecimalText; both must accept the same texts.
    static bool isDecimalBytes(QByteArrayView s)
    {
        qsizetype i = 0;
        const qsizetype n = s.size();
        if (i < n && s[i] == '-')
            ++i;
        const qsizetype intStart = i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == intStart || i >= n || s[i] != '.')
            return false;
        ++i;
        const qsizetype fracStart = i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > fracStart && i == n;
    }

    // Only digits, "-", "." and escapes of them could unescape to a decimal.
    static bool mightBeEscapedDecimal(QByteArrayView s)
    {
        for (const char c : s) {
            const bool plain = (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '\\' || c == 'u'
                || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '/';
            if (!plain)
                return false;
        }
        return true;
    }

    const QByteArray &m_in;
    const qsizetype m_end;
    qsizetype m_pos = 0;
    QByteArray m_out;
};

// Looks at the first character that is not JSON whitespace and does not validate the rest. Empty
// or blank input gives false.
bool startsWithContainer(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{' || c == '[';
    }
    return false;
}

} // namespace

bool isTextKey(QStringView key)
{
    static constexpr QStringView keys[] = {
        u"content", u"body", u"body_translated", u"last_message", u"last_message_preview",
        u"message", u"caption", u"contact_name", u"sender_name", u"customer_name",
        u"visitor_name", u"name", u"title", u"description", u"notes", u"text",
        u"preview", u"subject", u"comment",
    };
    // The empty key stands for a value under no member, so a top-level text can be rewritten.
    if (key.isEmpty())
        return false;
    for (QStringView k : keys) {
        if (k == key)
            return true;
    }
    return false;
}

QJsonValue normalizedJSONValue(const QJsonValue &value, QStringView key)
{
    return walk(value, key);
}

std::optional<QJsonValue> parseJSONBody(const QByteArray &bytes)
{
    QJsonParseError error{};
    if (startsWithContainer(bytes)) {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // A bare value: read it as the only element of a list.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + bytes + ']', &error);
    // The size test refuses an empty body, which reads as "[]", and a body such as "1,2", which
    // would read as two elements.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

std::optional<QJsonValue> normalizedJSONBody(const QByteArray &bytes)
{
    if (startsWithContainer(bytes)) {
        if (auto scanned = Scanner(bytes).run()) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(*scanned, &error);
            // There is no second try on the tree route: malformed tokens are copied as they stand,
            // so the original bytes would fail to parse too.
            if (error.error != QJsonParseError::NoError)
                return std::nullopt;
            return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        }
    }
    auto parsed = parseJSONBody(bytes);
    if (!parsed)
        return std::nullopt;
    // A bare text body "1.5" therefore stays text, although normalizedJSONValue would turn the
    // same value into a number.
    if (!parsed->isObject() && !parsed->isArray())
        return parsed;
    return walk(*parsed, {});
}

QByteArray normalizedJSON(const QByteArray &bytes)
{
    if (!startsWithContainer(bytes))
        return bytes;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Malformed input goes back byte for byte, so the caller still holds exactly what arrived.
    if (error.error != QJsonParseError::NoError)
        return bytes;
    const QJsonValue out = walk(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), {});
    const QJsonDocument written = out.isArray() ? QJsonDocument(out.toArray()) : QJsonDocument(out.toObject());
    return written.toJson(QJsonDocument::Compact);
}

/*
 * Reads JSON step by step from a byte view, without building a tree: the caller asks for each
 * value in the order it appears, and a cursor moves through the text. Containers are opened with a
 * begin call and then walked with nextKey() or nextElement(), reading or skipping one value per
 * turn. The first failure is kept and makes later reads return false. Since false can also mean
 * the end of a container, ok() must be checked after such a loop.
 */
#include "chat/data/CacheJsonReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A one in each byte. Multiplying by a character code repeats it across the word: '"' (0x22) gives
// 0x2222222222222222.
constexpr quint64 lanes = 0x0101010101010101ULL;

// Subtracting one makes a zero byte borrow and sets its top bit, and "& ~word" discards bytes
// whose top bit was set already. A borrow can also mark the byte above a real zero, so the result
// tells whether there is a zero, not where; the caller rescans for the position.
constexpr bool anyByteZero(quint64 word)
{
    return ((word - lanes) & ~word & (lanes * 0x80)) != 0;
}

const char *firstQuoteOrBackslash(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (*p == '"' || *p == '\\')
            return p;
    }
    return nullptr;
}

// The first quote or backslash from `p`, or null. Names and most values end
// within two words, looked at eight bytes at a time; longer texts go to the
// library's vector search.
const char *quoteOrBackslash(const char *p, const char *end)
{
    // Requiring eight remaining bytes keeps the load inside the buffer, and memcpy allows any
    // alignment.
    for (int words = 0; words < 2 && end - p >= 8; ++words, p += 8) {
        quint64 word = 0;
        std::memcpy(&word, p, sizeof word);
        // The XOR turns each byte equal to the wanted character into zero.
        if (anyByteZero(word ^ (lanes * '"')) || anyByteZero(word ^ (lanes * '\\')))
            return firstQuoteOrBackslash(p, end);
    }
    if (end - p < 8)
        return firstQuoteOrBackslash(p, end);
    const auto *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
    // The search stops at the quote, so a backslash beyond the end of this text is not reported.
    const auto *backslash = static_cast<const char *>(std::memchr(p, '\\', size_t((quote ? quote : end) - p)));
    return backslash ? backslash : quote;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters a JSON number may hold; from_chars then says whether they
// make one.
const char *numberEnd(const char *p, const char *end)
{
    // This may gather too much, as in "1-2"; callers that parse up to this end compare it with
    // where from_chars stopped and so refuse it.
    while (p < end && (isDigit(*p) || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E'))
        ++p;
    return p;
}

} // namespace

// Only pointers are kept, so the bytes must outlive the reader and the views it hands out.
CacheJsonReader::CacheJsonReader(QByteArrayView json)
    : m_begin(json.data())
    , m_p(json.data())
    , m_end(json.data() + json.size())
{
}

bool CacheJsonReader::fail(const char *why)
{
    // Later errors do not replace the first one. The constant false result lets callers write
    // "return fail(...)".
    if (ok())
        m_error = QString::fromUtf8(why) + QStringLiteral(" (byte %1)").arg(offset());
    return false;
}

bool CacheJsonReader::expect(char c, const char *why)
{
    if (m_p >= m_end || *m_p != c)
        return fail(why);
    ++m_p;
    return true;
}

bool CacheJsonReader::enter(bool isObject)
{
    // Depth 0 means outside any container, so the slots in use run from 1 to maxDepth. The same
    // limit bounds the recursion of skipValue().
    if (m_depth >= maxDepth)
        return fail("anidación demasiado profunda");
    ++m_depth;
    m_isObject[m_depth] = isObject;
    m_first[m_depth] = true;
    return true;
}

bool CacheJsonReader::beginObject()
{
    if (!ok())
        return false;
    skipSpace();
    return expect('{', "se esperaba un objeto") && enter(true);
}

bool CacheJsonReader::beginArray()
{
    if (!ok())
        return false;
    skipSpace();
    return expect('[', "se esperaba una lista") && enter(false);
}

// Returns false at the closing brace as well as on failure. After true, the cursor stands behind
// the colon and the caller must consume the value before asking again.
bool CacheJsonReader::nextKey(std::string_view &name)
{
    if (!ok())
        return false;
    if (m_depth == 0 || !m_isObject[m_depth])
        return fail("no se está leyendo un objeto");
    skipSpace();
    if (m_p < m_end && *m_p == '}') {
        ++m_p;
        --m_depth;
        return false;
    }
    // Only the first member goes without a comma. In {"a":1,} the comma is taken and the missing
    // quote after it then fails.
    if (!m_first[m_depth]) {
        if (!expect(',', "se esperaba «,» o «}»"))
            return false;
        skipSpace();
    }
    m_first[m_depth] = false;
    if (!expect('"', "se esperaba el nombre de un miembro"))
        return false;
    const char *stop = quoteOrBackslash(m_p, m_end);
    if (!stop)
        return fail("texto sin terminar");
    // A name without escapes is a view straight into the input, with no copy.
    if (*stop == '"') {
        name = std::string_view(m_p, static_cast<size_t>(stop - m_p));
        m_p = stop + 1;
    } else {
        QString text;
        if (!stringBody(text))
            return false;
        // An unescaped copy lives in m_scratch, so this view lasts only until the next escaped
        // name or readUtf8() text replaces it.
        m_scratch = text.toStdString();
        name = m_scratch;
    }
    skipSpace();
    return expect(':', "se esperaba «:»");
}

bool CacheJsonReader::nextElement()
{
    if (!ok())
        return false;
    if (m_depth == 0 || m_isObject[m_depth])
        return fail("no se está leyendo una lista");
    skipSpace();
    if (m_p < m_end && *m_p == ']') {
        ++m_p;
        --m_depth;
        return false;
    }
    if (!m_first[m_depth]) {
        if (!expect(',', "se esperaba «,» o «]»"))
            return false;
    }
    m_first[m_depth] = false;
    return true;
}

// False without an error means that some other value follows and has not been consumed, so a
// caller can try this first and then read the expected type.
bool CacheJsonReader::takeNull()
{
    if (!ok())
        return false;
    skipSpace();
    if (m_end - m_p >= 4 && std::memcmp(m_p, "null", 4) == 0) {
        m_p += 4;
        return true;
    }
    return false;
}

// Starts just behind the opening quote and, on success, leaves the cursor just behind the closing
// one.
bool CacheJsonReader::stringBody(QString &out)
{
    const char *stop = quoteOrBackslash(m_p, m_end);
    if (!stop)
        return fail("texto sin terminar");
    if (*stop == '"') {
        out = QString::fromUtf8(m_p, stop - m_p);
        m_p = stop + 1;
        return true;
    }
    // Escapes: plain runs between them are whole UTF-8 sequences, as a
    // backslash or a quote never sits inside one.
    out.clear();
    // Marks the start of the text not yet copied to the result; it is flushed at each escape and
    // at the closing quote.
    const char *run = m_p;
    while (true) {
        if (m_p >= m_end)
            return fail("texto sin terminar");
        const char c = *m_p;
        if (c == '"') {
            out += QString::fromUtf8(run, m_p - run);
            ++m_p;
            return true;
        }
        if (c != '\\') {
            ++m_p;
            continue;
        }
        out += QString::fromUtf8(run, m_p - run);
        ++m_p;
        if (m_p >= m_end)
            return fail("texto sin terminar");
        switch (*m_p++) {
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        case '/': out += u'/'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
            if (m_end - m_p < 4)
                return fail("escape \\u incompleto");
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(m_p[i]);
                if (digit < 0)
                    return fail("escape \\u no válido");
                unit = unit * 16 + digit;
            }
            m_p += 4;
            // Surrogates stay as they were written, a lone one included.
            out += QChar(static_cast<char16_t>(unit));
            break;
        }
        default:
            // Steps back so that the cursor stands on the refused character when the error is
            // recorded.
            --m_p;
            return fail("escape no válido");
        }
        run = m_p;
    }
}

// Stepping over the byte after a backslash keeps \" from ending the text. Escapes are not checked
// here, unlike in stringBody().
bool CacheJsonReader::skipString()
{
    while (m_p < m_end) {
        const char c = *m_p++;
        if (c == '"')
            return true;
        if (c == '\\') {
            if (m_p >= m_end)
                break;
            ++m_p;
        }
    }
    return fail("texto sin terminar");
}

bool CacheJsonReader::readString(QString &out)
{
    if (!ok())
        return false;
    skipSpace();
    return expect('"', "se esperaba un texto") && stringBody(out);
}

// The view points into the input, or into m_scratch when the text holds escapes. An escaped value
// therefore overwrites an escaped name from nextKey(), which must be used or copied first.
bool CacheJsonReader::readUtf8(std::string_view &out)
{
    if (!ok())
        return false;
    skipSpace();
    if (!expect('"', "se esperaba un texto"))
        return false;
    const char *stop = quoteOrBackslash(m_p, m_end);
    if (!stop)
        return fail("texto sin terminar");
    if (*stop == '"') {
        out = std::string_view(m_p, static_cast<size_t>(stop - m_p));
        m_p = stop + 1;
        return true;
    }
    QString text;
    if (!stringBody(text))
        return false;
    m_scratch = text.toStdString();
    out = m_scratch;
    return true;
}

bool CacheJsonReader::readInteger(qint64 &out)
{
    if (!ok())
        return false;
    skipSpace();
    const auto [end, error] = std::from_chars(m_p, m_end, out);
    if (error != std::errc())
        return fail("se esperaba un número entero");
    // from_chars stops at the point of "1.5" and reports success with 1, so the fraction has to be
    // refused here. By then `out` has already been written.
    if (end < m_end && (*end == '.' || *end == 'e' || *end == 'E'))
        return fail("se esperaba un número entero");
    m_p = end;
    return true;
}

// The number in the text is in seconds; `out` receives milliseconds.
bool CacheJsonReader::readMilliseconds(qint64 &out)
{
    if (!ok())
        return false;
    skipSpace();
    const char *start = m_p;
    const char *token = numberEnd(m_p, m_end);
    if (token == start)
        return fail("se esperaba un número");

    // What the writer produces: an optional sign, whole seconds and up to
    // three decimals, read exactly.
    const char *p = start;
    // The sign is kept apart because the whole part of "-0.5" is zero and could not carry it; the
    // result is -500.
    const bool negative = *p == '-';
    if (negative)
        ++p;
    quint64 seconds = 0;
    const auto [afterWhole, wholeError] = std::from_chars(p, token, seconds);
    if (wholeError == std::errc() && afterWhole != p
        && seconds <= quint64(std::numeric_limits<qint64>::max() / 1000 - 1)) {
        qint64 millis = qint64(seconds) * 1000;
        const char *q = afterWhole;
        bool exact = q == token;
        if (!exact && *q == '.') {
            ++q;
            // With "1.25" this adds 2 * 100 and 5 * 10 to 1000, giving 1250. A fourth decimal
            // leaves q short of the token's end and sends the number to the double path.
            int scale = 100;
            int digits = 0;
            while (q < token && isDigit(*q) && digits < 3) {
                millis += (*q - '0') * scale;
                scale /= 10;
                ++q;
                ++digits;
            }
            exact = digits > 0 && q == token;
        }
        if (exact) {
            out = negative ? -millis : millis;
            m_p = token;
            return true;
        }
    }

    // Any other JSON number: through a double, rounded to the millisecond.
    double value = 0;
    const auto [afterNumber, numberError] = std::from_chars(start, token, value);
    // At most 9.0e15 seconds becomes 9.0e18 milliseconds, which still fits in a qint64, so the
    // rounding cannot overflow.
    if (numberError != std::errc() || afterNumber != token || !std::isfinite(value)
        || std::fabs(value) > 9.0e15)
        return fail("número fuera de rango");
    out = std::llround(value * 1000.0);
    m_p = token;
    return true;
}

bool CacheJsonReader::readBool(bool &out)
{
    if (!ok())
        return false;
    skipSpace();
    if (m_end - m_p >= 4 && std::memcmp(m_p, "true", 4) == 0) {
        m_p += 4;
        out = true;
        return true;
    }
    if (m_end - m_p >= 5 && std::memcmp(m_p, "false", 5) == 0) {
        m_p += 5;
        out = false;
        return true;
    }
    return fail("se esperaba true o false");
}

// Nested containers go through the same begin and next calls as a normal read, so their structure
// is checked too. Skipping an escaped name also overwrites m_scratch.
bool CacheJsonReader::skipValue()
{
    if (!ok())
        return false;
    skipSpace();
    if (m_p >= m_end)
        return fail("falta un valor");
    switch (*m_p) {
    case '{': {
        if (!beginObject())
            return false;
        std::string_view name;
        while (nextKey(name)) {
            if (!skipValue())
                return false;
        }
        // The loop ends both at the closing brace and on an error; ok() tells them apart.
        return ok();
    }
    case '[':
        if (!beginArray())
            return false;
        while (nextElement()) {
            if (!skipValue())
                return false;
        }
        return ok();
    case '"':
        ++m_p;
        return skipString();
    case 't':
    case 'f': {
        bool ignored = false;
        return readBool(ignored);
    }
    case 'n':
        return takeNull() || fail("valor no válido");
    default:
        break;
    }
    if (*m_p != '-' && !isDigit(*m_p))
        return fail("valor no válido");
    const char *token = numberEnd(m_p, m_end);
    double ignored = 0;
    const auto [after, error] = std::from_chars(m_p, token, ignored);
    // A number such as 1e999 is well formed although no double holds it, and its value is not
    // needed here, so it is accepted.
    if ((error != std::errc() && error != std::errc::result_out_of_range) || after != token)
        return fail("número no válido");
    m_p = token;
    return true;
}

// Meant for after the outermost value: false while ok() still holds means that more text follows
// it.
bool CacheJsonReader::atEnd()
{
    if (!ok())
        return false;
    skipSpace();
    return m_p == m_end;
}

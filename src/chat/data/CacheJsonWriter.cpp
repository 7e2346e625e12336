#include "chat/data/CacheJsonWriter.h"

#include <QChar>
#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

char *unicodeEscape(char *out, char16_t unit)
{
    *out++ = '\\';
    *out++ = 'u';
    *out++ = hexDigits[(unit >> 12) & 0xf];
    *out++ = hexDigits[(unit >> 8) & 0xf];
    *out++ = hexDigits[(unit >> 4) & 0xf];
    *out++ = hexDigits[unit & 0xf];
    return out;
}

// Eight bytes at a time, each a lane of one word.
constexpr quint64 lanes = 0x0101010101010101ULL;

// Whether some byte is below n (n <= 0x80); bytes of 0x80 and above never
// count. A borrow may flag a lane above a true one too: that only sends the
// text down the careful path.
constexpr bool anyByteBelow(quint64 word, quint64 n)
{
    return ((word - lanes * n) & ~word & (lanes * 0x80)) != 0;
}

// True when some byte of the UTF-8 text must be escaped in JSON.
bool needsEscape(const char *p, const char *end)
{
    for (; end - p >= 8; p += 8) {
        quint64 word = 0;
        std::memcpy(&word, p, sizeof word);
        if (anyByteBelow(word, 0x20) || anyByteBelow(word ^ (lanes * '"'), 1)
            || anyByteBelow(word ^ (lanes * '\\'), 1))
            return true;
    }
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\')
            return true;
    }
    return false;
}

} // namespace

CacheJsonWriter::CacheJsonWriter(QByteArray &target)
    : m_out(target)
    , m_size(target.size())
{
}

CacheJsonWriter::~CacheJsonWriter()
{
    finish();
}

void CacheJsonWriter::grow(qsizetype bytes)
{
    // Within the array's capacity resizing costs nothing; beyond it, double.
    m_out.resize(std::max({m_out.capacity(), m_out.size() * 2, m_size + bytes}));
}

void CacheJsonWriter::open(char bracket)
{
    Q_ASSERT(m_depth < maxDepth);
    beforeValue();
    char *out = reserve(1);
    *out++ = bracket;
    commit(out);
    ++m_depth;
    m_hasItem[m_depth] = false;
}

void CacheJsonWriter::close(char bracket)
{
    Q_ASSERT(m_depth > 0 && !m_afterKey);
    --m_depth;
    char *out = reserve(1);
    *out++ = bracket;
    commit(out);
}

void CacheJsonWriter::beginObject() { open('{'); }
void CacheJsonWriter::endObject() { close('}'); }
void CacheJsonWriter::beginArray() { open('['); }
void CacheJsonWriter::endArray() { close(']'); }

void CacheJsonWriter::key(QStringView name)
{
    Q_ASSERT(!m_afterKey);
    beforeValue();
    escapedUtf8(name);
    char *out = reserve(1);
    *out++ = ':';
    commit(out);
    m_afterKey = true;
}

void CacheJsonWriter::string(QStringView text)
{
    beforeValue();
    escapedUtf8(text);
}

void CacheJsonWriter::string(QLatin1StringView text)
{
    beforeValue();
    latin1Text(text);
}

void CacheJsonWriter::latin1Text(QLatin1StringView text)
{
    char *out = reserve(text.size() * 6 + 2);
    *out++ = '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            *out++ = static_cast<char>(0xc0 | (byte >> 6));
            *out++ = static_cast<char>(0x80 | (byte & 0x3f));
        } else if (byte < 0x20 || byte == '"' || byte == '\\') {
            out = unicodeEscape(out, byte);
        } else {
            *out++ = c;
        }
    }
    *out++ = '"';
    commit(out);
}

void CacheJsonWriter::escapedUtf8(QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    // Six bytes per unit at most (an escape), the quotes besides.
    char *out = reserve(n * 6 + 2);
    *out++ = '"';
    // Most texts need no escape: Qt's own UTF-8 encoder, fast on ASCII runs,
    // then one look for anything JSON wants escaped or a lone surrogate.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char *encoded = encoder.appendToBuffer(out, text);
    if (!encoder.hasError() && !needsEscape(out, encoded)) {
        *encoded++ = '"';
        commit(encoded);
        return;
    }
    for (qsizetype i = 0; i < n;) {
        const char16_t c = s[i];
        if (c < 0x80) {
            ++i;
            if (c >= 0x20 && c != u'"' && c != u'\\') {
                *out++ = static_cast<char>(c);
                continue;
            }
            *out++ = '\\';
            switch (c) {
            case u'"': *out++ = '"'; break;
            case u'\\': *out++ = '\\'; break;
            case u'\n': *out++ = 'n'; break;
            case u'\r': *out++ = 'r'; break;
            case u'\t': *out++ = 't'; break;
            default: out = unicodeEscape(out - 1, c); break;
            }
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xc0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
            ++i;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t code = QChar::surrogateToUcs4(c, s[i + 1]);
            *out++ = static_cast<char>(0xf0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (code & 0x3f));
            i += 2;
        } else if (QChar::isSurrogate(c)) {
            // Not representable in UTF-8; the escape brings it back as it was.
            out = unicodeEscape(out, c);
            ++i;
        } else {
            *out++ = static_cast<char>(0xe0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *out++ = static_cast<char>(0x80 | (c & 0x3f));
            ++i;
        }
    }
    *out++ = '"';
    commit(out);
}

void CacheJsonWriter::integer(qint64 value)
{
    beforeValue();
    char *out = reserve(24);
    out = std::to_chars(out, out + 24, value).ptr;
    commit(out);
}

void CacheJsonWriter::milliseconds(qint64 value)
{
    beforeValue();
    char *out = reserve(32);
    // Unsigned, so that the smallest 64-bit value has a magnitude too.
    const quint64 magnitude = value < 0 ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    if (value < 0)
        *out++ = '-';
    out = std::to_chars(out, out + 24, magnitude / 1000).ptr;
    if (unsigned fraction = static_cast<unsigned>(magnitude % 1000); fraction != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + fraction / 100);
        fraction %= 100;
        if (fraction != 0) {
            *out++ = static_cast<char>('0' + fraction / 10);
            if (fraction % 10 != 0)
                *out++ = static_cast<char>('0' + fraction % 10);
        }
    }
    commit(out);
}

void CacheJsonWriter::boolean(bool value)
{
    beforeValue();
    const QLatin1StringView word = value ? QLatin1StringView("true") : QLatin1StringView("false");
    char *out = reserve(word.size());
    out = std::copy(word.begin(), word.end(), out);
    commit(out);
}

void CacheJsonWriter::null()
{
    beforeValue();
    char *out = reserve(4);
    out = std::copy_n("null", 4, out);
    commit(out);
}

void CacheJsonWriter::finish()
{
    m_out.resize(m_size);
}

#pragma once

#include <QByteArrayView>
#include <QString>

#include <bitset>
#include <string>
#include <string_view>

// Reads JSON text one token at a time, in the order the caller expects, with
// no document in between. Any fault (bad syntax, a value of another kind,
// nesting too deep) stops the reader for good: every later call answers
// false and error() says what and where.
class CacheJsonReader final {
public:
    static constexpr int maxDepth = 32;

    explicit CacheJsonReader(QByteArrayView json);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    bool beginObject();
    // The next member's name (valid until the next call), or false at the
    // end of the object, which it consumes.
    bool nextKey(std::string_view &name);
    bool beginArray();
    // True when another element follows, false at the end of the array.
    bool nextElement();

    // True, and consumed, when the next value is null.
    bool takeNull();
    bool readString(QString &out);
    // The text as UTF-8 bytes, for words compared without a QString; valid
    // until the next call.
    bool readUtf8(std::string_view &out);
    // A JSON number without fraction or exponent, within 64 bits.
    bool readInteger(qint64 &out);
    // Seconds with a fraction, as whole milliseconds (rounded).
    bool readMilliseconds(qint64 &out);
    bool readBool(bool &out);
    bool skipValue();
    // True when only white space is left.
    bool atEnd();

    // Stops the reader with this reason, at the current place.
    bool fail(const char *why);

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    bool expect(char c, const char *why);
    bool enter(bool isObject);
    // After the opening quote.
    bool stringBody(QString &out);
    bool skipString();
    qsizetype offset() const { return m_p - m_begin; }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    int m_depth = 0;
    std::bitset<maxDepth + 1> m_isObject;
    // Per level: nothing read yet, so no comma is due.
    std::bitset<maxDepth + 1> m_first;
    std::string m_scratch;
    QString m_error;
};

/*
 * Converts JSON dates to UTC QDateTime values and back, under a forgiving backend rule and a
 * strict ISO 8601 rule. Both rules share the same readers, which move a cursor over the text in
 * place. Each pattern starts with a new cursor at the beginning and counts only when that cursor
 * ends at the end of the text, so a half-matched pattern leaves nothing behind for the next one.
 * The rules differ in what happens on failure: the backend rule answers with the epoch for null,
 * empty or unreadable text, while the ISO rule returns an error.
 */
#include "model/BackendDate.h"

#include "model/Console.h"

#include <QTimeZone>

namespace {

const QDateTime &epoch()
{
    static const QDateTime e = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return e;
}

// The machine's zone, read once: going through Qt::LocalTime asks the C
// library, which checks the zone file on disk for every single date.
const QTimeZone &localZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// A tiny cursor over the text; every reader either consumes exactly what it
// accepts or reports failure, so a pattern matches the whole text or nothing.
struct Cursor {
    const QChar *p;
    const QChar *end;

    bool atEnd() const { return p == end; }
    bool take(char c)
    {
        if (p != end && *p == QLatin1Char(c)) {
            ++p;
            return true;
        }
        return false;
    }
    // Checks the remaining length before reading, and changes p and out only once every digit is
    // accepted, so a failed call leaves the cursor where it was.
    bool digits(int count, int &out)
    {
        if (end - p < count)
            return false;
        int v = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = p[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        p += count;
        out = v;
        return true;
    }
};

struct Fields {
    QDate date;
    QTime time;
};

bool readDateTime(Cursor &c, char separator, Fields &f)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!c.digits(4, y) || !c.take('-') || !c.digits(2, mo) || !c.take('-') || !c.digits(2, d)
        || !c.take(separator) || !c.digits(2, h) || !c.take(':') || !c.digits(2, mi) || !c.take(':')
        || !c.digits(2, s))
        return false;
    // Digits alone do not make a date: month 13, 30 February or second 60 stops here, before f is
    // touched.
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s))
        return false;
    f.date = QDate(y, mo, d);
    f.time = QTime(h, mi, s);
    return true;
}

// Fraction digits after the full stop; more than three are read and cut to
// milliseconds, as the backend sometimes sends microseconds.
bool readFraction(Cursor &c, int &msec)
{
    int count = 0;
    int value = 0;
    while (!c.atEnd() && c.p->unicode() >= u'0' && c.p->unicode() <= u'9') {
        // Digits past the third are consumed but not added: "123456" gives 123. The tenth digit
        // makes the whole fraction fail.
        if (count < 3)
            value = value * 10 + (c.p->unicode() - u'0');
        ++count;
        ++c.p;
        if (count > 9)
            return false;
    }
    if (count == 0)
        return false;
    // Pads short fractions to milliseconds: ".5" reads as 5, then becomes 50 and 500.
    for (int i = count; i < 3; ++i)
        value *= 10;
    msec = value;
    return true;
}

// "Z", "+HHMM" or "+HH:MM" (also with "-"), up to 18 hours either way.
bool readOffset(Cursor &c, bool allowBasic, int &seconds)
{
    if (c.take('Z')) {
        seconds = 0;
        return true;
    }
    int sign = 0;
    if (c.take('+'))
        sign = 1;
    else if (c.take('-'))
        sign = -1;
    else
        return false;
    int h = 0, m = 0;
    if (!c.digits(2, h))
        return false;
    // A missing colon leaves the cursor in place, so the same minutes read below serves "+0230"
    // and "+02:30".
    const bool extended = c.take(':');
    if (!extended && !allowBasic)
        return false;
    if (!c.digits(2, m))
        return false;
    if (h > 18 || m > 59)
        return false;
    seconds = sign * (h * 3600 + m * 60);
    return true;
}

QDateTime withOffset(const Fields &f, int msec, int offsetSeconds)
{
    // The fields are first taken as if they were UTC, then the offset is subtracted: 12:00 with
    // +02:00 (7200 seconds) becomes 10:00 UTC.
    QDateTime dt(f.date, f.time.addMSecs(msec), Qt::UTC);
    return dt.addSecs(-offsetSeconds);
}

std::optional<QDateTime> parseBackendText(const QString &text)
{
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    Fields f;

    {   // yyyy-MM-dd'T'HH:mm:ss.SSSZ
        Cursor c{begin, end};
        int msec = 0, offset = 0;
        // Text without a fraction stops at the full stop and goes on to the next pattern.
        if (readDateTime(c, 'T', f) && c.take('.') && readFraction(c, msec) && readOffset(c, true, offset)
            && c.atEnd())
            return withOffset(f, msec, offset);
    }
    {   // yyyy-MM-dd'T'HH:mm:ssZ
        Cursor c{begin, end};
        int offset = 0;
        if (readDateTime(c, 'T', f) && readOffset(c, true, offset) && c.atEnd())
            return withOffset(f, 0, offset);
    }
    {   // yyyy-MM-dd HH:mm:ss, local time of this machine
        Cursor c{begin, end};
        if (readDateTime(c, ' ', f) && c.atEnd()) {
            const QDateTime local(f.date, f.time, localZone());
            // A local time that Qt reports as invalid is not converted; it ends as nullopt like
            // unreadable text.
            if (local.isValid())
                return local.toUTC();
        }
    }
    return std::nullopt;
}

DecodingError notText()
{
    return DecodingError{QString(), QStringLiteral("se esperaba una fecha como texto")};
}

} // namespace

Decoded<QDateTime> decodeBackendDate(const QJsonValue &value)
{
    // An absent member is undefined, not null, so it does not become the epoch but fails the
    // string check below. Callers that allow absence must test for it first.
    if (value.isNull())
        return epoch();
    if (!value.isString())
        return std::unexpected(notText());
    const QString text = value.toString();
    if (text.isEmpty())
        return epoch();
    if (auto parsed = parseBackendText(text))
        return *parsed;
    // The result is still a success, so the caller cannot tell this epoch from a real one; the
    // console line is the only trace.
    consolePrint(QStringLiteral("[API] WARNING: Cannot parse date '") + text + QLatin1Char('\''));
    return epoch();
}

Decoded<QDateTime> decodeIso8601Date(const QJsonValue &value)
{
    // Null fails here, and the empty string fails in the pattern below. A fraction fails too,
    // because an offset must follow the seconds directly.
    if (!value.isString())
        return std::unexpected(notText());
    const QString text = value.toString();
    Cursor c{text.constData(), text.constData() + text.size()};
    Fields f;
    int offset = 0;
    if (readDateTime(c, 'T', f) && readOffset(c, true, offset) && c.atEnd())
        return withOffset(f, 0, offset);
    return std::unexpected(DecodingError{QString(), QStringLiteral("fecha ISO 8601 no válida: '") + text
                                                        + QLatin1Char('\'')});
}

Decoded<QDateTime> decodeDate(const QJsonValue &value, DateRule rule)
{
    return rule == DateRule::backend ? decodeBackendDate(value) : decodeIso8601Date(value);
}

QJsonValue encodeDate(const QDateTime &instant, DateRule rule)
{
    // Both formats end in a literal UTC marker, which is true only because of this conversion.
    const QDateTime utc = instant.toUTC();
    // Milliseconds are dropped here, so an instant with a fraction does not compare equal after a
    // round trip under this rule.
    if (rule == DateRule::iso8601)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'+0000'"));
}

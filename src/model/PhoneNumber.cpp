/*
 * Parses typed or received phone text once and derives the forms used to dial, compare and search
 * it. The constructor filters the text into a dial string, takes the digits from that, and then
 * settles the service prefix, the international mark and the line. The key and matching methods
 * only read those results. The static helpers work on raw text. Lengths are counted in code
 * points, because a digit outside the basic plane takes two UTF-16 units.
 */
#include "model/PhoneNumber.h"

#include <unicode/uchar.h>

namespace {

using Digits = PhoneNumber::Digits;

// Calls `f(codePoint, units)` for each code point of `text` until it returns
// false; a lone surrogate is a code point of its own (and no digit).
template<typename F>
bool eachCodePoint(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        qsizetype n = 1;
        char32_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(c, text[i + 1]);
            n = 2;
        }
        // An empty text never reaches this call and yields true, so callers that need at least one
        // character must check for it themselves.
        if (!f(u, text.sliced(i, n)))
            return false;
        i += n;
    }
    return true;
}

// Counts each surrogate pair once by leaving out its low half.
qsizetype characterCount(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text) {
        if (!c.isLowSurrogate())
            ++n;
    }
    return n;
}

// The last `n` characters of a text made of whole code points.
QString lastCharacters(const QString &text, qsizetype n)
{
    qsizetype at = text.size();
    while (n > 0 && at > 0) {
        --at;
        // Landing on a low half means the character began one unit earlier; stopping here would
        // cut the pair.
        if (text.at(at).isLowSurrogate() && at > 0)
            --at;
        --n;
    }
    return text.mid(at);
}

QString digitsIn(QStringView text, Digits rule)
{
    QString out;
    out.reserve(text.size());
    eachCodePoint(text, [&](char32_t c, QStringView units) {
        if (PhoneNumber::isDigit(c, rule))
            out.append(units);
        return true;
    });
    return out;
}

// A country code needs two more digits than "00" and a national number of at
// least six; a shorter run of zeros is a short number or an extension
// ("0003201"), not an international call.
constexpr qsizetype kShortestDoubleZeroInternational = 10;
// Shorter numbers, such as extensions, could be the tail of many unrelated international ones.
constexpr qsizetype kShortestNational = 9;
constexpr qsizetype kLongestCountryCode = 3;

// `international` written in full and `national` without its country code.
bool internationalAndNational(const PhoneNumber &international, const PhoneNumber &national)
{
    if (!international.isInternational() || national.isInternational() || national.hasServicePrefix())
        return false;
    const QString &intl = international.digits();
    const QString &nat = national.digits();
    const qsizetype natLength = characterCount(nat);
    // Nine digits with a leading "00", such as "001234567", are too few to be marked
    // international, so they are ruled out here.
    if (natLength < kShortestNational || nat.startsWith(QLatin1String("00")))
        return false;
    // For "+34912345678" and "912345678" this is 11 - 9 = 2, within 1 to 3, and the tail agrees,
    // so they match.
    const qsizetype countryCode = characterCount(intl) - natLength;
    return countryCode >= 1 && countryCode <= kLongestCountryCode && intl.endsWith(nat);
}

} // namespace

bool PhoneNumber::isOtherDigit(char32_t c, Digits rule)
{
    if (rule == Digits::decimal)
        return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
    // Accepts any character with a numeric value, such as "²" or "½", not just decimal digits.
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

QString PhoneNumber::digitsOf(QStringView text, Digits rule)
{
    return digitsIn(text, rule);
}

qsizetype PhoneNumber::digitCount(QStringView text, Digits rule)
{
    qsizetype n = 0;
    eachCodePoint(text, [&](char32_t c, QStringView) {
        n += isDigit(c, rule) ? 1 : 0;
        return true;
    });
    return n;
}

// True for an empty text. A sign is allowed only if it is a single UTF-16 unit.
bool PhoneNumber::onlyDigitsAnd(QStringView text, QStringView signs, Digits rule)
{
    return eachCodePoint(text, [&](char32_t c, QStringView units) {
        return isDigit(c, rule) || (units.size() == 1 && signs.contains(units.front()));
    });
}

PhoneNumber::PhoneNumber(QStringView text, Digits rule)
{
    m_dialString.reserve(text.size());
    eachCodePoint(text, [&](char32_t c, QStringView units) {
        // A plus counts only before everything else that is kept: "(+34)" keeps it because the
        // bracket was dropped, while "34+5" loses it.
        if (isDigit(c, rule) || c == u'*' || c == u'#')
            m_dialString.append(units);
        else if (c == u'+' && m_dialString.isEmpty())
            m_dialString.append(units);
        return true;
    });
    if (m_dialString == QLatin1String("+"))
        m_dialString.clear(); // nothing to dial
    m_digits = digitsIn(m_dialString, rule);
    // Must be copied before a leading "00" is removed below, since historyMatches compares the
    // digits as written.
    m_everyDigit = m_digits;
    m_servicePrefix = m_dialString.contains(u'*');

    const QStringView trimmed = text.trimmed();
    QStringView last = trimmed;
    if (m_servicePrefix) {
        // The last piece that has something in it: "3*201*" still reaches 201.
        qsizetype end = trimmed.size();
        while (end > 0 && trimmed.at(end - 1) == u'*')
            --end;
        // For "3*201*", end is 5 and star is 1, leaving "201"; with nothing but stars, star is -1
        // and the piece is empty.
        const qsizetype star = trimmed.first(end).lastIndexOf(u'*');
        last = trimmed.sliced(star + 1, end - star - 1);
    }
    m_bareLine = !last.isEmpty() && onlyDigitsAnd(last, {}, rule);

    // Leaves before the international test, so a number with "*" is never international; m_digits
    // keeps the prefix ("3201") while m_line holds only "201".
    if (m_servicePrefix) {
        m_line = digitsIn(last, rule);
        return;
    }
    if (m_dialString.startsWith(u'+')) {
        m_international = !m_digits.isEmpty();
    } else if (characterCount(m_digits) >= kShortestDoubleZeroInternational
               && m_digits.startsWith(QLatin1String("00"))) {
        m_international = true;
        // "0034912345678" becomes "34912345678", the same digits as the form written with a plus.
        m_digits.remove(0, 2);
    }
    m_line = m_digits;
}

QString PhoneNumber::internationalForm(QStringView countryCode) const
{
    // The digits already carry their country code here; otherwise countryCode is put in front and
    // must come without a plus.
    if (m_international)
        return u'+' + m_digits;
    return u'+' + countryCode.toString() + m_digits;
}

QString PhoneNumber::contactKey() const
{
    // Nine digits drop the country code of "+34912345678", giving the key of "912345678"; a
    // shorter line is returned whole.
    return lastCharacters(m_line, 9);
}

QString PhoneNumber::shortKey() const
{
    qsizetype i = 0;
    while (i < m_line.size() && m_line.at(i) == u'0')
        ++i;
    // "0003201" gives "3201", but a line of zeros alone stays as it is rather than becoming an
    // empty key.
    return i == m_line.size() ? m_line : m_line.mid(i);
}

bool PhoneNumber::matches(const PhoneNumber &other) const
{
    // Without this check two numbers with no line would compare equal.
    if (m_line.isEmpty() || other.m_line.isEmpty())
        return false;
    // A tenant prefix written with or without its "*" is the same line:
    // "3*201" is "3201" as much as "201".
    if (m_line == other.m_line || m_digits == other.m_digits)
        return true;
    return internationalAndNational(*this, other) || internationalAndNational(other, *this);
}

bool PhoneNumber::historyMatches(const PhoneNumber &other) const
{
    constexpr qsizetype kFewest = 3;
    const QString &a = m_everyDigit;
    const QString &b = other.m_everyDigit;
    // Every text ends with the empty one, so very short numbers must be refused before the suffix
    // test; "201" does match "3201".
    if (characterCount(a) < kFewest || characterCount(b) < kFewest)
        return false;
    return a.size() >= b.size() ? a.endsWith(b) : b.endsWith(a);
}

std::optional<QString> PhoneNumber::sipDialString(QStringView text)
{
    const QStringView input = text.trimmed();
    QString out;
    out.reserve(input.size());
    for (const QChar c : input) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'-' || u == u'(' || u == u')' || u == 0x00A0)
            continue;
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        const bool digit = u >= u'0' && u <= u'9';
        // One character outside the accepted set refuses the whole text instead of being dropped:
        // "91/234" gives nothing, "(91) 234" gives "91234".
        if (!letter && !digit && !QStringView(u"*#+._").contains(c))
            return std::nullopt;
        out.append(c);
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString PhoneNumber::searchDigits(QStringView query)
{
    constexpr qsizetype kFewest = 3;
    QString out;
    const bool number = eachCodePoint(query, [&](char32_t c, QStringView units) {
        if (isDigit(c, Digits::numeric)) {
            out.append(units);
            return true;
        }
        return units.size() == 1 && QStringView(u" \t+-().").contains(units.front());
    });
    // Empty means the query is not a number search: "20-1" gives "201", while "ana 201" and "20"
    // give nothing.
    return number && characterCount(out) >= kFewest ? out : QString();
}

bool PhoneNumber::digitsContain(QStringView text, QStringView digits)
{
    if (digits.isEmpty())
        return false;
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (text[start] != digits.front())
            continue;
        qsizetype d = 0;
        eachCodePoint(text.sliced(start), [&](char32_t c, QStringView units) {
            // Separators in the text are stepped over, so "912 345" contains "2345".
            if (!isDigit(c, Digits::numeric))
                return true;
            if (digits.sliced(d).startsWith(units)) {
                d += units.size();
                return d < digits.size();
            }
            // A differing digit ends only this attempt; the outer loop tries the next start.
            return false;
        });
        if (d == digits.size())
            return true;
    }
    return false;
}

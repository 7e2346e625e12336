#include "model/PhoneNumber.h"

namespace {

QString digitsIn(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (PhoneNumber::isDigit(c))
            out.append(c);
    }
    return out;
}

// A country code needs two more digits than "00" and a national number of at
// least six; a shorter run of zeros is a short number or an extension
// ("0003201"), not an international call.
constexpr qsizetype kShortestDoubleZeroInternational = 10;
constexpr qsizetype kShortestNational = 9;
constexpr qsizetype kLongestCountryCode = 3;

// `international` written in full and `national` without its country code.
bool internationalAndNational(const PhoneNumber &international, const PhoneNumber &national)
{
    if (!international.isInternational() || national.isInternational() || national.hasServicePrefix())
        return false;
    const QString &intl = international.digits();
    const QString &nat = national.digits();
    if (nat.size() < kShortestNational || nat.startsWith(QLatin1String("00")))
        return false;
    const qsizetype countryCode = intl.size() - nat.size();
    return countryCode >= 1 && countryCode <= kLongestCountryCode && intl.endsWith(nat);
}

} // namespace

PhoneNumber::PhoneNumber(QStringView text)
{
    m_dialString.reserve(text.size());
    for (const QChar c : text) {
        if (isDigit(c) || c == u'*' || c == u'#')
            m_dialString.append(c);
        else if (c == u'+' && m_dialString.isEmpty())
            m_dialString.append(c);
    }
    if (m_dialString == QLatin1String("+"))
        m_dialString.clear(); // nothing to dial
    m_digits = digitsIn(m_dialString);
    m_everyDigit = m_digits;
    m_servicePrefix = m_dialString.contains(u'*');

    const QStringView trimmed = text.trimmed();
    QStringView last = trimmed;
    if (m_servicePrefix) {
        // The last piece that has something in it: "3*201*" still reaches 201.
        qsizetype end = trimmed.size();
        while (end > 0 && trimmed.at(end - 1) == u'*')
            --end;
        const qsizetype star = trimmed.first(end).lastIndexOf(u'*');
        last = trimmed.sliced(star + 1, end - star - 1);
    }
    m_bareLine = !last.isEmpty();
    for (const QChar c : last) {
        if (!isDigit(c)) {
            m_bareLine = false;
            break;
        }
    }

    if (m_servicePrefix) {
        m_line = digitsIn(last);
        return;
    }
    if (m_dialString.startsWith(u'+')) {
        m_international = !m_digits.isEmpty();
    } else if (m_digits.size() >= kShortestDoubleZeroInternational && m_digits.startsWith(QLatin1String("00"))) {
        m_international = true;
        m_digits.remove(0, 2);
    }
    m_line = m_digits;
}

QString PhoneNumber::internationalForm(QStringView countryCode) const
{
    if (m_international)
        return u'+' + m_digits;
    return u'+' + countryCode.toString() + m_digits;
}

QString PhoneNumber::shortKey() const
{
    qsizetype i = 0;
    while (i < m_line.size() && m_line.at(i) == u'0')
        ++i;
    return i == m_line.size() ? m_line : m_line.mid(i);
}

bool PhoneNumber::matches(const PhoneNumber &other) const
{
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
    if (a.size() < kFewest || b.size() < kFewest)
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
        if (!letter && !isDigit(c) && !QStringView(u"*#+._").contains(c))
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
    for (const QChar c : query) {
        if (isDigit(c))
            out.append(c);
        else if (!QStringView(u" \t+-().").contains(c))
            return {};
    }
    return out.size() >= kFewest ? out : QString();
}

bool PhoneNumber::digitsContain(QStringView text, QStringView digits)
{
    if (digits.isEmpty())
        return false;
    for (qsizetype start = 0; start < text.size(); ++start) {
        if (text[start] != digits.front())
            continue;
        qsizetype t = start;
        qsizetype d = 0;
        while (d < digits.size() && t < text.size()) {
            if (!isDigit(text[t])) {
                ++t;
                continue;
            }
            if (text[t] != digits[d])
                break;
            ++t;
            ++d;
        }
        if (d == digits.size())
            return true;
    }
    return false;
}

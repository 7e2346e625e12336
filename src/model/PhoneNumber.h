#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A phone number as typed, stored or received, read once by the one set of
// rules every feature compares and dials by.
//
// Two meanings of "digit", each named where a rule uses it: `numeric`, any
// character with a Unicode numeric value (the digits of every script, and
// number signs such as "½" or "Ⅻ"), and `decimal`, the decimal digits of
// every script only. A digit of another script stays as written: "٦٠٠" is
// not "600", it is three digits of its own. A number is read by `numeric`
// unless its caller names `decimal`; the address book's key is `decimal`.
//
// "+" ahead of the first digit, and "00" ahead of at least eight more digits,
// both mark an international number; the comparison forms leave the prefix
// out, the dial string keeps it as written. A "*" separates a tenant prefix
// or a feature code from the line it leads to ("3*201", "*8*201"); such a
// text is never read as international. Lengths count characters, not UTF-16
// units.
class PhoneNumber {
public:
    enum class Digits { numeric, decimal };

    PhoneNumber() = default;
    explicit PhoneNumber(QStringView text, Digits rule = Digits::numeric);

    static bool isDigit(char32_t c, Digits rule)
    {
        if (c < 0x80)
            return c >= U'0' && c <= U'9';
        return isOtherDigit(c, rule);
    }
    // The digits of `text`, in order, everything else dropped.
    static QString digitsOf(QStringView text, Digits rule = Digits::numeric);
    static qsizetype digitCount(QStringView text, Digits rule = Digits::numeric);
    // Every character of `text` is a digit or one of `signs` (an empty text
    // is too).
    static bool onlyDigitsAnd(QStringView text, QStringView signs, Digits rule = Digits::numeric);

    // Not a single digit.
    bool isEmpty() const { return m_digits.isEmpty(); }
    bool isInternational() const { return m_international; }
    // Written with a "*": a tenant prefix or feature code comes first.
    bool hasServicePrefix() const { return m_servicePrefix; }
    // The last "*"-separated piece, trimmed, is digits and nothing else: a
    // typed text that can name an extension ("1 01" and "101a" cannot).
    bool isBareLine() const { return m_bareLine; }

    // Every digit in order, without the international prefix
    // ("+34 600 11 12 22" and "0034600111222" -> "34600111222").
    const QString &digits() const { return m_digits; }
    // Every digit in order, prefixes and all: "3*201" -> "3201",
    // "0034 600" -> "0034600", "op201" -> "201".
    const QString &everyDigit() const { return m_everyDigit; }
    // The comparison form: the digits of the last non-empty "*"-separated
    // piece ("3*201" -> "201"), else digits().
    const QString &line() const { return m_line; }
    // What goes to the PBX: "+" when written ahead of the digits, the digits,
    // "*" and "#" where written; "00" stays "00".
    const QString &dialString() const { return m_dialString; }
    // The number as messaging services take it: "+" and digits(), with
    // `countryCode` ahead of the digits of a national number ("600 11 12 22"
    // -> "+34600111222", "0044 20 7946 0958" -> "+442079460958").
    QString internationalForm(QStringView countryCode) const;
    // The key phonebook names are filed and found under: the last nine
    // digits of line(), so a number and its form with a country code share it.
    QString contactKey() const;
    static QString contactKey(QStringView text, Digits rule = Digits::decimal)
    {
        return PhoneNumber(text, rule).contactKey();
    }
    // The key of a short extension number: line() without leading zeros; a
    // line of zeros alone stays as written.
    QString shortKey() const;

    // The one match rule: both lines are the same, or all their digits are
    // (a tenant prefix written with or without its "*": "3*201" is "201" and
    // "3201"), or one number is the international form of the other's
    // national one (at least nine national digits after a country code of
    // one to three; a national form starts with no "00" and has no "*").
    // A number whose line has no digit matches nothing.
    bool matches(const PhoneNumber &other) const;
    static bool matches(QStringView a, QStringView b) { return PhoneNumber(a).matches(PhoneNumber(b)); }

    // The call history's twins: both have at least three digits (every
    // digit; the history reads decimal ones) and the longer ends with the
    // shorter. Looser than matches() on
    // purpose: a server that logs "34600111222" for a call this computer
    // made to "600111222" is naming the same call.
    bool historyMatches(const PhoneNumber &other) const;
    static bool historyMatches(QStringView a, QStringView b, Digits rule = Digits::decimal)
    {
        return PhoneNumber(a, rule).historyMatches(PhoneNumber(b, rule));
    }

    // The user part the SIP engine dials: blanks, "-", "(", ")" and no-break
    // spaces dropped; ASCII letters and ASCII digits (no other script's: the
    // wire takes these only) and "*#+._" kept as written
    // ("91.555.12.34", "ana.perez_2", "1+2"); anything else, or nothing left,
    // is no dial string. White space at either end is trimmed first.
    static std::optional<QString> sipDialString(QStringView text);

    // What a search text looks for in phone numbers: its numeric digits,
    // when it is written as a number (at least three digits, and besides them
    // only blanks and "+-()."); else empty, and it finds no number by them.
    static QString searchDigits(QStringView query);
    // Whether `digits` (from searchDigits()) run unbroken through the digits
    // of `text`, whatever is written between them ("+34 600-123 456" holds
    // "60012"). Nothing is allocated: lists run it on every row.
    static bool digitsContain(QStringView text, QStringView digits);

private:
    static bool isOtherDigit(char32_t c, Digits rule);

    QString m_digits;
    QString m_everyDigit;
    QString m_line;
    QString m_dialString;
    bool m_international = false;
    bool m_servicePrefix = false;
    bool m_bareLine = false;
};

// How a phone number is read, and when two numbers are the same line.
#include "model/PhoneNumber.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// The two meanings of "digit": any character with a Unicode numeric value,
// and the decimal digits of any script.
TEST(PhoneNumber, DigitsOfEveryScriptAndOtherNumerals)
{
    const struct {
        char32_t c;
        bool numeric;
        bool decimal;
    } cases[] = {
        {U'7', true, true},
        {U'\u0666', true, true},     // Arabic-Indic six
        {U'\u06F6', true, true},     // Persian six
        {U'\uFF16', true, true},     // fullwidth six
        {U'\U0001D7DE', true, true}, // mathematical double-struck six, beyond the BMP
        {U'\u00BD', true, false},    // one half
        {U'\u216B', true, false},    // Roman numeral twelve
        {U'\u00B2', true, false},    // superscript two
        {U'\u2463', true, false},    // circled four
        {U'\u4E09', true, false},    // the ideograph for three has a numeric value too
        {U'a', false, false},
        {U'+', false, false},
        {U' ', false, false},
        {U'\u00E9', false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(uint(c.c));
        EXPECT_EQ(PhoneNumber::isDigit(c.c, PhoneNumber::Digits::numeric), c.numeric);
        EXPECT_EQ(PhoneNumber::isDigit(c.c, PhoneNumber::Digits::decimal), c.decimal);
    }
    // Counted as characters, however many UTF-16 units they take.
    EXPECT_EQ(PhoneNumber::digitCount(text("\U0001D7DE\U0001D7DF 1\u00BD")), 4);
    EXPECT_EQ(PhoneNumber::digitCount(text("\U0001D7DE\U0001D7DF 1\u00BD"), PhoneNumber::Digits::decimal), 3);
    EXPECT_EQ(PhoneNumber::digitsOf(text("+\u0663\u0664 (\u00BD)")), text("\u0663\u0664\u00BD"));
    EXPECT_TRUE(PhoneNumber::onlyDigitsAnd(text("\U0001D7DE 2-\u00BD"), u" -"));
    EXPECT_FALSE(PhoneNumber::onlyDigitsAnd(text("\U0001D7DE 2-\u00BD"), u" "));
}

TEST(PhoneNumber, ReadsEveryFormOnce)
{
    const struct {
        const char *input;
        const char *digits;
        const char *line;
        const char *dial;
        bool international;
        const char *contactKey; // by the decimal digits, as the address book keys it
        bool bareLine;
    } cases[] = {
        {"+34 (600) 111-222", "34600111222", "34600111222", "+34600111222", true, "600111222", false},
        {"0034 600 111 222", "34600111222", "34600111222", "0034600111222", true, "600111222", false},
        {"(+34) 93-444-55-66", "34934445566", "34934445566", "+34934445566", true, "934445566", false},
        {"600111222", "600111222", "600111222", "600111222", false, "600111222", true},
        // "00" ahead of fewer than eight digits is a short number, not a prefix.
        {"0003201", "0003201", "0003201", "0003201", false, "0003201", true},
        {"00 1234 567", "001234567", "001234567", "001234567", false, "001234567", false},
        // A tenant prefix or feature code: the line is the last piece, and
        // such a text is never international even with "+" or "00".
        {"3*201", "3201", "201", "3*201", false, "201", true},
        {" *8*0101 ", "80101", "0101", "*8*0101", false, "0101", true},
        {"3*201*", "3201", "201", "3*201*", false, "201", true},
        {"+3*0034600111222", "30034600111222", "0034600111222", "+3*0034600111222", false, "600111222", true},
        {"*72#", "72", "72", "*72#", false, "72", false},
        {"ext. 2001", "2001", "2001", "2001", false, "2001", false},
        {"1 01", "101", "101", "101", false, "101", false},
        {"1+2", "12", "12", "12", false, "12", false},
        // Digits of every script count, as written; a number's key is its
        // last nine decimal digits, characters rather than UTF-16 units.
        {"\u0661\u0662\u0663", "\u0661\u0662\u0663", "\u0661\u0662\u0663", "\u0661\u0662\u0663", false,
         "\u0661\u0662\u0663", true},
        {"+\u0663\u0664 \u0666\u0660\u0660 \u0661\u0661\u0661 \u0662\u0662\u0662",
         "\u0663\u0664\u0666\u0660\u0660\u0661\u0661\u0661\u0662\u0662\u0662",
         "\u0663\u0664\u0666\u0660\u0660\u0661\u0661\u0661\u0662\u0662\u0662",
         "+\u0663\u0664\u0666\u0660\u0660\u0661\u0661\u0661\u0662\u0662\u0662", true,
         "\u0666\u0660\u0660\u0661\u0661\u0661\u0662\u0662\u0662", false},
        {"\uFF13\uFF14 \uFF16\uFF10\uFF10 \uFF11\uFF11\uFF11 \uFF12\uFF12\uFF12",
         "\uFF13\uFF14\uFF16\uFF10\uFF10\uFF11\uFF11\uFF11\uFF12\uFF12\uFF12",
         "\uFF13\uFF14\uFF16\uFF10\uFF10\uFF11\uFF11\uFF11\uFF12\uFF12\uFF12",
         "\uFF13\uFF14\uFF16\uFF10\uFF10\uFF11\uFF11\uFF11\uFF12\uFF12\uFF12", false,
         "\uFF16\uFF10\uFF10\uFF11\uFF11\uFF11\uFF12\uFF12\uFF12", false},
        {"\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8\U0001D7D9\U0001D7CE",
         "\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8\U0001D7D9\U0001D7CE",
         "\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8\U0001D7D9\U0001D7CE",
         "\U0001D7D1\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8\U0001D7D9\U0001D7CE",
         false, "\U0001D7D2\U0001D7D3\U0001D7D4\U0001D7D5\U0001D7D6\U0001D7D7\U0001D7D8\U0001D7D9\U0001D7CE",
         true},
        // Other numerals are digits of a number but no part of its key.
        {"7\u0662\uFF18\u00B2\u2163", "7\u0662\uFF18\u00B2\u2163", "7\u0662\uFF18\u00B2\u2163",
         "7\u0662\uFF18\u00B2\u2163", false, "7\u0662\uFF18", true},
        {"\u00BD", "\u00BD", "\u00BD", "\u00BD", false, "", true},
        {"+", "", "", "", false, "", false},
        {"+-() ", "", "", "", false, "", false},
        {"Recepción", "", "", "", false, "", false},
        {"", "", "", "", false, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const PhoneNumber n(text(c.input));
        EXPECT_EQ(n.digits(), text(c.digits));
        EXPECT_EQ(n.line(), text(c.line));
        EXPECT_EQ(n.dialString(), text(c.dial));
        EXPECT_EQ(n.isInternational(), c.international);
        EXPECT_EQ(PhoneNumber(text(c.input), PhoneNumber::Digits::decimal).contactKey(), text(c.contactKey));
        EXPECT_EQ(PhoneNumber::contactKey(text(c.input)), text(c.contactKey));
        EXPECT_EQ(n.isBareLine(), c.bareLine);
        EXPECT_EQ(n.isEmpty(), QByteArray(c.digits).isEmpty());
    }
}

TEST(PhoneNumber, ShortKeyLeavesOutLeadingZerosOfTheLine)
{
    for (const auto &[in, out] : {std::pair{"00101", "101"}, std::pair{"7*0205", "205"}, std::pair{"0", "0"},
                                  std::pair{"000", "000"}, std::pair{"", ""}}) {
        EXPECT_EQ(PhoneNumber(text(in)).shortKey(), text(out)) << in;
    }
}

TEST(PhoneNumber, MatchesTheSameLineOrTheInternationalAndNationalForms)
{
    const struct {
        const char *a;
        const char *b;
        bool match;
    } cases[] = {
        {"600 111 222", "600111222", true},
        {"600111222", "+34 600 111 222", true},       // national and international
        {"0034600111222", "600111222", true},
        {"+34600111222", "0034 600 111 222", true},    // "+" and "00" are the same prefix
        {"+34600111222", "34600111222", true},         // the same digits
        {"+1 212 555 0100", "2125550100", true},       // a one-digit country code
        {"+376 912345678", "912345678", true},         // a three-digit one
        {"+3760 912345678", "912345678", false},       // four digits is no country code
        {"+34 91234567", "91234567", false},           // too short to be a national number
        {"+34009123456", "009123456", false},          // a national form starts with no "00"...
        {"+34600111222", "9*600111222", false},        // ...and has no "*"
        {"600111222", "600111223", false},
        {"201", "4201", false},                        // ending another number is not being it
        {"111222", "600111222", false},
        {"201", "0003*201", true},                     // the tenant prefix is no part of the line
        {"3*201", "4*201", true},
        {"3*201", "3201", true},                       // the prefix written without its "*"
        {"201", "3201", false},
        {"12", "12", true},
        {"0003201", "3201", false},
        {"\u0662\u0660\u0661", "201", false},          // another script's digits are other digits
        {"\u0662\u0660\u0661", "\u0662\u0660\u0661", true},
        {"+\u0663\u0664 \u0666\u0660\u0660 \u0661\u0661\u0661 \u0662\u0662\u0662",
         "\u0666\u0660\u0660\u0661\u0661\u0661\u0662\u0662\u0662", true},
        {"", "", false},
        {"abc", "abc", false},
        {"+", "600111222", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(PhoneNumber::matches(text(c.a), text(c.b)), c.match);
        EXPECT_EQ(PhoneNumber::matches(text(c.b), text(c.a)), c.match) << "the rule is symmetric";
    }
}

// Where a screen, the engine or the PBX keeps a rule of its own, that rule
// with its own examples: the history's twins, the own extension's digits,
// the engine's dial string, the palette's dial string and the searches.
TEST(PhoneNumber, EachRuleKeepsItsOwnExamples)
{
    enum class Rule { historyTwins, everyDigit, sipDial, paletteDial, searchFinds };
    const struct {
        Rule rule;
        const char *a;
        const char *b; // the other number, or the number a search looks in
        std::optional<const char *> answer; // "yes"/"no", a text, or none
    } cases[] = {
        // The call history's twins: at least three digits each, and the
        // longer ends with the shorter.
        {Rule::historyTwins, "600 111 222", "34600111222", "yes"}, // a country code without "+"
        {Rule::historyTwins, "600 111 222", "+34 600 111 222", "yes"},
        {Rule::historyTwins, "111 222", "+34600111222", "yes"},
        {Rule::historyTwins, "201", "0003*201", "yes"}, // the own number's digits end in 201
        {Rule::historyTwins, "205", "0003*201", "no"},
        {Rule::historyTwins, "12", "12", "no"}, // fewer than three digits never match
        {Rule::historyTwins, "600111222", "600111223", "no"},
        {Rule::historyTwins, "", "", "no"},
        {Rule::historyTwins, "\u0662\u0660\u0661", "\u0662\u0660\u0661", "yes"}, // decimal digits of any script
        {Rule::historyTwins, "\u00BD\u00BD\u00BD", "\u00BD\u00BD\u00BD", "no"},   // but no other numerals
        {Rule::historyTwins, "\U0001D7D0\U0001D7CE", "\U0001D7D0\U0001D7CE", "no"}, // two digits, four units
        // The own extension: every digit of the SIP user.
        {Rule::everyDigit, "op201", nullptr, "201"},
        {Rule::everyDigit, "3*201", nullptr, "3201"},
        {Rule::everyDigit, "+1 (0)-1", nullptr, "101"},
        {Rule::everyDigit, "0034 600 111 222", nullptr, "0034600111222"},
        {Rule::everyDigit, "sip.user", nullptr, ""},
        {Rule::everyDigit, "7\u0662\uFF18\u00BD", nullptr, "7\u0662\uFF18\u00BD"},
        // The engine's dial string: blanks, dashes, brackets and no-break
        // spaces go; letters, digits and "*#+._" stay; anything else refuses.
        {Rule::sipDial, "  20 02 ", nullptr, "2002"},
        {Rule::sipDial, "+34 (91) 123-45-67", nullptr, "+34911234567"},
        {Rule::sipDial, "91.555.12.34", nullptr, "91.555.12.34"},
        {Rule::sipDial, " ana.perez_2 ", nullptr, "ana.perez_2"},
        {Rule::sipDial, "*8*201#", nullptr, "*8*201#"},
        {Rule::sipDial, "1+2", nullptr, "1+2"},
        {Rule::sipDial, "20\u00A002", nullptr, "2002"},
        {Rule::sipDial, "   ", nullptr, std::nullopt},
        {Rule::sipDial, "( ) -", nullptr, std::nullopt},
        {Rule::sipDial, "20,02", nullptr, std::nullopt},
        {Rule::sipDial, "20/02", nullptr, std::nullopt},
        {Rule::sipDial, "20\t02", nullptr, std::nullopt},
        {Rule::sipDial, "jos\u00E9", nullptr, std::nullopt},
        {Rule::sipDial, "\u0662\u0660\u0661", nullptr, std::nullopt}, // the wire takes ASCII digits only
        {Rule::sipDial, "\uFF12\uFF10\uFF11", nullptr, std::nullopt},
        // The palette dials a contact's phone by its digits and a "+".
        {Rule::paletteDial, "+34 (600) 111-222", nullptr, "+34600111222"},
        {Rule::paletteDial, "Recepci\u00F3n", nullptr, ""},
        {Rule::paletteDial, "\u0666\u0660\u0660 \u0661\u0662\u0663", nullptr, "\u0666\u0660\u0660\u0661\u0662\u0663"},
        // A search written as a number finds its digits in one run.
        {Rule::searchFinds, "600 12", "+34 600 123 456", "yes"},
        {Rule::searchFinds, "600-12", "+34 600 123 456", "yes"},
        {Rule::searchFinds, "111 222", "+34 600 111 222", "yes"},
        {Rule::searchFinds, "+34 600", "0034 600 123 456", "yes"},
        {Rule::searchFinds, "(600) 123", "600-123-456", "yes"},
        {Rule::searchFinds, "8710 99", "655 871 032", "no"},
        {Rule::searchFinds, "60", "600 123 456", "no"}, // fewer than three digits
        {Rule::searchFinds, "Ana 600", "600 123 456", "no"}, // a name, not a number
        {Rule::searchFinds, "\u0666\u0660\u0660", "600 123 456", "no"}, // other digits
        {Rule::searchFinds, "\u0666\u0660\u0660 \u0661", "+\u0663\u0664 \u0666\u0660\u0660 \u0661\u0662\u0663", "yes"},
        {Rule::searchFinds, "\U0001D7D4\U0001D7CE\U0001D7CE", "+34 \U0001D7D4\U0001D7CE\U0001D7CE 1", "yes"},
        {Rule::searchFinds, "\U0001D7D4\U0001D7CE", "\U0001D7D4\U0001D7CE\U0001D7CE", "no"}, // two digits
    };
    const auto yesNo = [](bool b) { return std::optional<QString>(b ? QStringLiteral("yes") : QStringLiteral("no")); };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + (c.b ? std::string(" / ") + c.b : std::string()));
        const QString a = text(c.a);
        const QString b = c.b ? text(c.b) : QString();
        std::optional<QString> answer;
        switch (c.rule) {
        case Rule::historyTwins:
            answer = yesNo(PhoneNumber::historyMatches(a, b));
            EXPECT_EQ(PhoneNumber::historyMatches(b, a), PhoneNumber::historyMatches(a, b)) << "symmetric";
            break;
        case Rule::everyDigit:
            answer = PhoneNumber(a).everyDigit();
            break;
        case Rule::sipDial:
            answer = PhoneNumber::sipDialString(a);
            break;
        case Rule::paletteDial:
            answer = PhoneNumber(a).dialString();
            break;
        case Rule::searchFinds:
            answer = yesNo(PhoneNumber::digitsContain(b, PhoneNumber::searchDigits(a)));
            break;
        }
        EXPECT_EQ(answer, c.answer ? std::optional<QString>(text(*c.answer)) : std::nullopt);
    }
}

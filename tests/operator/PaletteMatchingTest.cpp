// The palette's scores: the fuzzy text score and the extension score, as
// tables of cases.
#include "operator/OperatorExtensionDTO.h"
#include "operator/PaletteMatching.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct FuzzyCase {
    const char *text;
    const char *query;
    std::optional<int> expected;
};

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(PaletteMatchingTest, FuzzyScoreBandsAndTieRules)
{
    const FuzzyCase cases[] = {
        // The worked examples.
        {"soporte tecnico", "", 0},
        {"soporte tecnico", "sop", 290},
        {"soporte tecnico", "tec", 222},
        {"soporte tecnico", "ecn", 191},
        {"soporte tecnico", "st", 150},
        {"soporte tecnico", "ste", 26},
        {"soporte tecnico", "stc", std::nullopt},
        {"ventas norte", "ventasn", 74},
        {"centralita principal", "cpr", 34},
        {"soporte tecnico", "s", 290},
        {"soporte tecnico", "x", std::nullopt},
        // Empty texts and queries longer than the text.
        {"", "", 0},
        {"", "a", std::nullopt},
        {"ab", "abc", std::nullopt},
        // Only the first occurrence counts.
        {"banana ana", "ana", 199},
        // Offsets 60 and 61 both give 140; 75 after a space 170.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaxyz", "xyz", 140},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaxyz", "xyz", 140},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa xyz", "xyz", 170},
        // A late substring keeps its score even under the initials' 150.
        {"ab cd aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", "ac", 140},
        // Initials: two characters at least; only spaces separate words.
        {"alfa beta", "ab", 150},
        {"alfa beta", "a", 290},
        {"alfa-beta", "ab", std::nullopt},
        {"  alfa   beta  gamma ", "abg", 150},
        // The subsequence is capped at 120 however long the query.
        {"ab cd ef gh ij kl mn op", "abcdefghijklmnop", 120},
        // Characters are the ones a reader sees: an astral symbol, an emoji
        // family joined by zero-width joiners, a letter and its combining
        // accent, a flag each count once.
        {"\xF0\x9F\x93\x9E tel", "tel", 228},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 ana", "ana", 228},
        {"jose\u0301 ana", "ana", 225},
        {"\U0001F1EA\U0001F1F8 \U0001F1EB\U0001F1F7 ana", "ana", 226},
        {"\u0915\u093F ana", "ana", 228}, // a consonant and its vowel sign
        // Only whole characters match: not a member of the family, not a
        // letter without the accent it carries, not half of two flags.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F469", std::nullopt},
        {"jose\u0301", "jose", std::nullopt},
        {"\U0001F1EA\U0001F1F8\U0001F1EB\U0001F1F7", "\U0001F1F8\U0001F1EB", std::nullopt},
        {"jose\u0301 ana", "jose\u0301", 290},
        // Initials and subsequences take whole characters too.
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 ana", "\U0001F468\u200D\U0001F469\u200D\U0001F467a", 150},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 ana", "\U0001F468a", std::nullopt},
        {"xe\u0301y zeta", "xz", 150},
        {"xe\u0301y zeta", "xe\u0301ze", 44},
    };
    for (const FuzzyCase &c : cases) {
        EXPECT_EQ(fuzzyScore(u(c.text), u(c.query)), c.expected) << c.text << " / " << c.query;
    }
}

TEST(PaletteMatchingTest, FoldingDropsCaseAndAccentsOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Soporte Técnico", "soporte tecnico"},
        {"ÁÉÍÓÚ Ñandú Güell", "aeiou nandu guell"},
        {"ext. 15-02 (Fax)", "ext. 15-02 (fax)"},
        {"Ⅻ ½", "ⅻ ½"},
    };
    for (const auto &[text, folded] : cases)
        EXPECT_EQ(paletteFold(u(text)), u(folded)) << text;
    // Blanks go at both ends of the query, line breaks stay.
    EXPECT_EQ(paletteQueryForm(u(" \tJosé \t")), u("jose"));
    EXPECT_EQ(paletteQueryForm(u("ana\n")), u("ana\n"));
}

TEST(PaletteMatchingTest, ExtensionScoresCombineNumbersAndTexts)
{
    OperatorExtensionDTO ext;
    ext.number = QStringLiteral("1502");
    ext.name = u("Soporte Técnico");
    ext.department = u("Atención al cliente");
    ext.presence = PresenceState::available;

    OperatorExtensionDTO busy = ext;
    busy.number = QStringLiteral("3*4410");
    busy.name = u("Recepción");
    busy.department.reset();
    LiveCall call;
    call.id = QStringLiteral("c1");
    call.peerNumber = QStringLiteral("+34 612 345 678");
    call.peerName = u("Óscar Pérez");
    call.state = LiveCallState::talking;
    busy.calls = {call};

    OperatorExtensionDTO family = ext;
    family.number = QStringLiteral("2210");
    family.name = u("\U0001F468\u200D\U0001F469\u200D\U0001F467 Ana");
    family.department.reset();
    call.peerNumber = u("+\u0663\u0664 \u0666\u0661\u0662 \u0663\u0664\u0665");
    call.peerName.reset();
    family.calls = {call};

    struct Case {
        const OperatorExtensionDTO *ext;
        const char *query;
        std::optional<QString> note;
        std::optional<int> expected;
    };
    const Case cases[] = {
        // The worked example of 1502.
        {&ext, "1502", std::nullopt, 500},
        {&ext, "15", std::nullopt, 320},
        {&ext, "50", std::nullopt, 180},
        {&ext, "tec", std::nullopt, 242},
        {&ext, "aten", std::nullopt, 145},
        {&ext, "cliente", std::nullopt, 109},
        // Digits mixed with letters are scored through the texts only.
        {&ext, "ext 15", std::nullopt, std::nullopt},
        // The note scores half.
        {&ext, "vip", u("Cliente VIP"), 111},
        // Short number of a tenant dial string, full number inside.
        {&busy, "4410", std::nullopt, 500},
        {&busy, "44", std::nullopt, 320},
        {&busy, "41", std::nullopt, 180},
        // Three digits of the peer's number: 160 even without a number match;
        // two digits never reach the peer.
        {&busy, "612", std::nullopt, 160},
        {&busy, "61", std::nullopt, std::nullopt},
        // The peer's name scores half, folded.
        {&busy, "oscar", std::nullopt, 145},
        // A name that begins with an emoji family: "ana" two characters in.
        {&family, "ana", std::nullopt, 248},
        // Numerals of another script are numerals: the peer's digits hold them.
        {&family, "\u0666\u0661\u0662", std::nullopt, 160},
        {&family, "612", std::nullopt, std::nullopt},
        {&family, "\u0666\u0661", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(extensionMatchScore(*c.ext, paletteQueryForm(u(c.query)), c.note), c.expected) << c.query;
    }
}

// A numeral is a character whose first code point has a numeric value: the
// digits of any script, fractions, Roman numerals; kept whole and as written.
TEST(PaletteMatchingTest, NumeralsAreTheDigitsOfPhoneNumbers)
{
    const std::pair<const char *, const char *> cases[] = {
        {"+1 (0)-1", "101"},
        {"٣٤٥ ３", "٣٤٥３"},
        {"7٢8", "7٢8"},
        {"½ Ⅻ x", "½Ⅻ"},
        {"1\uFE0F\u20E3 2", "1\uFE0F\u20E32"}, // a keycap is one character
        {"Recepción", ""},
    };
    for (const auto &[text, numerals] : cases)
        EXPECT_EQ(paletteNumerals(u(text)), u(numerals)) << text;
}

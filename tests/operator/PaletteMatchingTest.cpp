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
        // Characters are code points: an astral symbol counts once.
        {"\xF0\x9F\x93\x9E tel", "tel", 228},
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
    };
    for (const Case &c : cases) {
        EXPECT_EQ(extensionMatchScore(*c.ext, paletteQueryForm(u(c.query)), c.note), c.expected) << c.query;
    }
}

// The digits every number rule reads: ASCII ones, as a dial pad sends them.
TEST(PaletteMatchingTest, NumeralsAreTheDigitsOfPhoneNumbers)
{
    EXPECT_EQ(paletteNumerals(u("+1 (0)-1")), u("101"));
    EXPECT_EQ(paletteNumerals(u("٣٤٥ ３")), QString());
    EXPECT_EQ(paletteNumerals(u("7٢8")), u("78"));
}

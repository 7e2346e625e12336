/*
 * Checks the look shared by the interface: the parsing of hex colours, the named colours and
 * gradients, and the choice of font faces. Colours and gradients are compared as values, without
 * painting anything. The font tests go further for the system faces: they load the bundled fonts
 * first, then ask Qt which face it really resolved and measure its characters. That order matters,
 * because a family that is not registered would be replaced by another one.
 */
#include "ui/Fonts.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRawFont>

namespace {

// One text and the channels expected from it, each from 0 to 255.
struct HexCase {
    const char *input;
    int r, g, b, a;
};

class HexColour : public ::testing::TestWithParam<HexCase> {};

// The text goes in on each failure, since the channel numbers alone would not tell which case
// broke.
TEST_P(HexColour, Parses)
{
    const HexCase &c = GetParam();
    const QColor color = ui::colorFromHex(QString::fromUtf8(c.input));
    EXPECT_EQ(color.red(), c.r) << c.input;
    EXPECT_EQ(color.green(), c.g) << c.input;
    EXPECT_EQ(color.blue(), c.b) << c.input;
    EXPECT_EQ(color.alpha(), c.a) << c.input;
}

// Three digits are doubled, so F80 is FF 88 00, or 255, 136, 0. Eight digits carry the alpha
// first: 801830B8 has alpha 0x80, or 128. Blanks and punctuation around the digits are dropped
// before the length is counted. 12G456 has a valid length of six, but the scan stops at G with the
// value 0x12, which lands in the lowest channel, blue.
INSTANTIATE_TEST_SUITE_P(Theme, HexColour,
                         ::testing::Values(HexCase{"#1830B8", 0x18, 0x30, 0xB8, 255},
                                           HexCase{"1830B8", 0x18, 0x30, 0xB8, 255},
                                           HexCase{"1830b8", 0x18, 0x30, 0xB8, 255},
                                           HexCase{"  #1830B8;\n", 0x18, 0x30, 0xB8, 255},
                                           HexCase{"F80", 255, 136, 0, 255},
                                           HexCase{"#fff", 255, 255, 255, 255},
                                           HexCase{"801830B8", 0x18, 0x30, 0xB8, 128},
                                           HexCase{"001830B8", 0x18, 0x30, 0xB8, 0},
                                           // Bad lengths are opaque black.
                                           HexCase{"1830B", 0, 0, 0, 255},
                                           HexCase{"", 0, 0, 0, 255},
                                           HexCase{"#", 0, 0, 0, 255},
                                           HexCase{"18", 0, 0, 0, 255},
                                           HexCase{"1830B8FF00", 0, 0, 0, 255},
                                           // An inner blank stays and makes seven characters.
                                           HexCase{"#18 30B8", 0, 0, 0, 255},
                                           // The scan stops at the first non-hex character.
                                           HexCase{"ZZZZZZ", 0, 0, 0, 255},
                                           HexCase{"12G456", 0, 0, 0x12, 255}));

TEST(Theme, NamedColoursAndOpacityVariants)
{
    EXPECT_EQ(ui::Color::brand(), QColor(0x18, 0x30, 0xB8));
    EXPECT_EQ(ui::Color::surface(), QColor(Qt::white));
    EXPECT_EQ(ui::Hue::orange(), QColor(0xFF, 0x95, 0x00));
    // rgb() leaves the alpha out, so this compares only the hue of the tint with the brand colour.
    EXPECT_EQ(ui::Color::brandTint().rgb(), ui::Color::brand().rgb());
    // Alpha may be stored in steps of 1/255, so a rounded value can be off by about 0.002; the
    // tolerance of 0.003 allows for that and no full step.
    EXPECT_NEAR(ui::Color::brandWash().alphaF(), 0.05, 0.003);
    EXPECT_NEAR(ui::Color::brandTint().alphaF(), 0.1, 0.003);
    EXPECT_NEAR(ui::Color::brandMuted().alphaF(), 0.55, 0.003);
    EXPECT_NEAR(ui::Color::borderSoft().alphaF(), 0.7, 0.003);
    EXPECT_EQ(ui::Color::cardShadow().rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(ui::Color::cardShadow().alphaF(), 0.06, 0.003);
    // Built once: the same object every time.
    EXPECT_EQ(&ui::Color::brand(), &ui::Color::brand());
}

// The chat draws in its own palette, not in the main window's: every
// constant of it, opaque, at its own value.
TEST(Theme, ChatPaletteHoldsTheChatsOwnColours)
{
    // The name is there only to mark the failing row.
    struct Case {
        const char *name;
        const QColor &colour;
        const char *hex;
    };
    // Some constants share a value, such as fieldFill, panelFill and rowSelected, yet each has its
    // own row, so a change to one of them shows up by itself.
    const Case cases[] = {
        {"brandGreen", ui::WAPalette::brandGreen(), "25D366"},
        {"green", ui::WAPalette::green(), "1DAA61"},
        {"teal", ui::WAPalette::teal(), "008069"},
        {"chipSelectedFill", ui::WAPalette::chipSelectedFill(), "D9FDD3"},
        {"chipSelectedText", ui::WAPalette::chipSelectedText(), "15603E"},
        {"fieldFill", ui::WAPalette::fieldFill(), "F0F2F5"},
        {"textPrimary", ui::WAPalette::textPrimary(), "111B21"},
        {"textSecondary", ui::WAPalette::textSecondary(), "667781"},
        {"textTertiary", ui::WAPalette::textTertiary(), "8696A0"},
        {"divider", ui::WAPalette::divider(), "E9EDEF"},
        {"wallpaper", ui::WAPalette::wallpaper(), "EFEAE2"},
        {"outgoingBubble", ui::WAPalette::outgoingBubble(), "D9FDD3"},
        {"incomingBubble", ui::WAPalette::incomingBubble(), "FFFFFF"},
        {"pillFill", ui::WAPalette::pillFill(), "FFFFFF"},
        {"systemPillFill", ui::WAPalette::systemPillFill(), "FFEECD"},
        {"readTick", ui::WAPalette::readTick(), "53BDEB"},
        {"panelFill", ui::WAPalette::panelFill(), "F0F2F5"},
        {"rowSelected", ui::WAPalette::rowSelected(), "F0F2F5"},
        {"rowHover", ui::WAPalette::rowHover(), "F5F6F6"},
        {"purple", ui::WAPalette::purple(), "7B61C9"},
        {"orange", ui::WAPalette::orange(), "D9822B"},
        // Colours of single chat views.
        {"sheetFill", ui::WAPalette::sheetFill(), "F7F8FA"},
        {"pillText", ui::WAPalette::pillText(), "54656F"},
        {"destructive", ui::WAPalette::destructive(), "EA0038"},
        {"keyCapStroke", ui::WAPalette::keyCapStroke(), "D1D7DB"},
        {"mediaPlaceholder", ui::WAPalette::mediaPlaceholder(), "D1D7DB"},
    };
    for (const Case &c : cases) {
        // HexArgb gives a lower-case "#aarrggbb", so 25D366 must come out as "#ff25d366". The
        // leading ff makes this a check of opacity too.
        EXPECT_EQ(c.colour.name(QColor::HexArgb), QStringLiteral("#ff") + QString::fromLatin1(c.hex).toLower())
            << c.name;
    }
    // The two the main window shares.
    EXPECT_EQ(ui::WAPalette::brandGreen(), ui::Hue::whatsappGreen());
    EXPECT_EQ(ui::WAPalette::readTick(), ui::Hue::readBlue());
    // Compares addresses, not values: repeated calls hand out one object.
    EXPECT_EQ(&ui::WAPalette::textPrimary(), &ui::WAPalette::textPrimary());
}

TEST(Theme, GradientsRunCornerToCornerOrTopToBottom)
{
    const QLinearGradient &brand = ui::Gradient::brand();
    // In object mode the coordinates are fractions of the painted shape, so (1, 1) is its bottom
    // right corner at any size. In another mode the same points would span a single pixel.
    EXPECT_EQ(brand.coordinateMode(), QGradient::ObjectMode);
    EXPECT_EQ(brand.start(), QPointF(0, 0));
    EXPECT_EQ(brand.finalStop(), QPointF(1, 1));
    EXPECT_EQ(brand.stops().first().second, ui::colorFromHex(u"1830B8"));
    EXPECT_EQ(brand.stops().last().second, ui::colorFromHex(u"16BBF3"));
    // The end point keeps x at 0 and puts y at the bottom edge.
    EXPECT_EQ(ui::Gradient::dark().finalStop(), QPointF(0, 1));
    EXPECT_EQ(ui::Gradient::dark().stops().last().second, ui::Hue::midnight());
}

TEST(Theme, PoppinsFaceByWeight)
{
    // Only five faces exist, so lighter weights than Light fall to Light and heavier ones than
    // Bold to Bold. A weight between two faces is covered by 450, which goes to Regular rather
    // than Medium.
    const std::pair<QFont::Weight, const char *> cases[] = {
        {QFont::Thin, "Poppins-Light"},       {QFont::ExtraLight, "Poppins-Light"},
        {QFont::Light, "Poppins-Light"},      {QFont::Normal, "Poppins-Regular"},
        {QFont::Medium, "Poppins-Medium"},    {QFont::DemiBold, "Poppins-SemiBold"},
        {QFont::Bold, "Poppins-Bold"},        {QFont::ExtraBold, "Poppins-Bold"},
        {QFont::Black, "Poppins-Bold"},       {static_cast<QFont::Weight>(450), "Poppins-Regular"},
    };
    for (const auto &[weight, face] : cases)
        EXPECT_EQ(ui::poppinsFaceName(ui::poppinsFace(weight)), QLatin1String(face)) << weight;
}

TEST(Theme, FontsUseLogicalPixelSizes)
{
    // QFont reports -1 as its pixel size when it was set in points, so this also shows that the
    // size was given in pixels.
    EXPECT_EQ(ui::Font::semibold16().pixelSize(), 16);
    EXPECT_EQ(ui::Font::semibold16().family(), QStringLiteral("Poppins"));
    EXPECT_EQ(ui::Font::semibold16().weight(), QFont::DemiBold);
    EXPECT_EQ(ui::Font::light26().weight(), QFont::Light);
    // Black is asked for, but the font carries the weight of the heaviest Poppins face there is,
    // Bold.
    EXPECT_EQ(ui::poppinsFont(QFont::Black, 12).weight(), QFont::Bold);
    // Half sizes round to whole pixels.
    EXPECT_EQ(ui::Font::semibold8_5().pixelSize(), 9);
    EXPECT_EQ(ui::Font::systemMono11_5().pixelSize(), 12);
    EXPECT_EQ(ui::Font::systemLight26().pixelSize(), 26);
    EXPECT_EQ(ui::Font::systemDigits16().pixelSize(), 16);
}

// Where the design says "the system font" the application draws its own
// bundled faces, whatever fonts the desktop brings: Roboto for texts and
// clocks, Roboto Mono where the text is monospaced (the activity log, the
// cards' running times). The faces come out at the weights asked for.
TEST(Theme, SystemFacesAreTheBundledOnesOnAnyDesktop)
{
    // Must come first and must succeed: without the bundled files the checks below would measure
    // whatever the desktop substitutes.
    ASSERT_TRUE(ui::loadBundledFonts());
    struct Case {
        const char *what;
        QFont font;
        QLatin1String family;
        QFont::Weight weight;
    };
    // Covers both families at several weights and at half sizes. Unlike Poppins, the sans family
    // keeps Black as its own weight.
    const Case cases[] = {
        {"systemLight26", ui::Font::systemLight26(), ui::sansFamily, QFont::Light},
        {"systemDigits16", ui::Font::systemDigits16(), ui::sansFamily, QFont::Medium},
        {"regular 13", ui::systemFont(13), ui::sansFamily, QFont::Normal},
        {"semibold 18, the call bar's clock", ui::systemFont(18, QFont::DemiBold), ui::sansFamily, QFont::DemiBold},
        {"bold 10.5", ui::systemFont(10.5, QFont::Bold), ui::sansFamily, QFont::Bold},
        {"black 10, a card's key badge", ui::systemFont(10, QFont::Black), ui::sansFamily, QFont::Black},
        {"systemMono11_5", ui::Font::systemMono11_5(), ui::monoFamily, QFont::Normal},
        {"mono semibold 11, a card's clock", ui::monospaceFont(11, QFont::DemiBold), ui::monoFamily, QFont::DemiBold},
        {"mono bold 9.5, a log badge", ui::monospaceFont(9.5, QFont::Bold), ui::monoFamily, QFont::Bold},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // QFontInfo describes the font that was matched, whereas QFont would only repeat what was
        // asked for.
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family(), c.family);
        EXPECT_EQ(info.weight(), c.weight);
        // The face the glyphs are drawn from.
        const QRawFont raw = QRawFont::fromFont(c.font);
        // A second look at the face itself, so that a match in name with other glyphs behind it
        // does not pass.
        EXPECT_EQ(raw.familyName(), c.family);
        EXPECT_EQ(raw.weight(), c.weight);
        // Has to hold both ways: the mono family is fixed pitch and the sans family is not.
        EXPECT_EQ(info.fixedPitch(), c.family == ui::monoFamily);
        // The floating-point metrics keep fractions of a pixel, so small differences in width are
        // not rounded away.
        const QFontMetricsF fm(c.font);
        if (c.family == ui::monoFamily) {
            // Columns of the log line up: every character as wide as any.
            for (const QString &text : {QStringLiteral("i"), QStringLiteral("W"), QStringLiteral(":"),
                                       QStringLiteral("."), QStringLiteral("m")})
                EXPECT_EQ(fm.horizontalAdvance(text), fm.horizontalAdvance(QStringLiteral("0"))) << text.toStdString();
        }
        // A running time does not wobble as its digits change.
        for (char16_t d = u'1'; d <= u'9'; ++d)
            EXPECT_EQ(fm.horizontalAdvance(QChar(d)), fm.horizontalAdvance(QChar(u'0'))) << char(d);
        // The same for whole clock texts in whole pixels: the narrowest-looking digits must take
        // as much room as wide ones, with the colon and any kerning included.
        EXPECT_EQ(QFontMetrics(c.font).horizontalAdvance(QStringLiteral("11:11")),
                  QFontMetrics(c.font).horizontalAdvance(QStringLiteral("48:08")));
    }
}

} // namespace

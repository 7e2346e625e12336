#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QFontInfo>

namespace {

struct HexCase {
    const char *input;
    int r, g, b, a;
};

class HexColour : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexColour, Parses)
{
    const HexCase &c = GetParam();
    const QColor color = ui::colorFromHex(QString::fromUtf8(c.input));
    EXPECT_EQ(color.red(), c.r) << c.input;
    EXPECT_EQ(color.green(), c.g) << c.input;
    EXPECT_EQ(color.blue(), c.b) << c.input;
    EXPECT_EQ(color.alpha(), c.a) << c.input;
}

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
    EXPECT_EQ(ui::Color::brandTint().rgb(), ui::Color::brand().rgb());
    EXPECT_NEAR(ui::Color::brandWash().alphaF(), 0.05, 0.003);
    EXPECT_NEAR(ui::Color::brandTint().alphaF(), 0.1, 0.003);
    EXPECT_NEAR(ui::Color::brandMuted().alphaF(), 0.55, 0.003);
    EXPECT_NEAR(ui::Color::borderSoft().alphaF(), 0.7, 0.003);
    EXPECT_EQ(ui::Color::cardShadow().rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(ui::Color::cardShadow().alphaF(), 0.06, 0.003);
    // Built once: the same object every time.
    EXPECT_EQ(&ui::Color::brand(), &ui::Color::brand());
}

TEST(Theme, GradientsRunCornerToCornerOrTopToBottom)
{
    const QLinearGradient &brand = ui::Gradient::brand();
    EXPECT_EQ(brand.coordinateMode(), QGradient::ObjectMode);
    EXPECT_EQ(brand.start(), QPointF(0, 0));
    EXPECT_EQ(brand.finalStop(), QPointF(1, 1));
    EXPECT_EQ(brand.stops().first().second, ui::colorFromHex(u"1830B8"));
    EXPECT_EQ(brand.stops().last().second, ui::colorFromHex(u"16BBF3"));
    EXPECT_EQ(ui::Gradient::dark().finalStop(), QPointF(0, 1));
    EXPECT_EQ(ui::Gradient::dark().stops().last().second, ui::Hue::midnight());
}

TEST(Theme, PoppinsFaceByWeight)
{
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
    EXPECT_EQ(ui::Font::semibold16().pixelSize(), 16);
    EXPECT_EQ(ui::Font::semibold16().family(), QStringLiteral("Poppins"));
    EXPECT_EQ(ui::Font::semibold16().weight(), QFont::DemiBold);
    EXPECT_EQ(ui::Font::light26().weight(), QFont::Light);
    EXPECT_EQ(ui::poppinsFont(QFont::Black, 12).weight(), QFont::Bold);
    // Half sizes round to whole pixels.
    EXPECT_EQ(ui::Font::semibold8_5().pixelSize(), 9);
    EXPECT_EQ(ui::Font::systemMono11_5().pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(ui::Font::systemMono11_5()).fixedPitch());
}

} // namespace

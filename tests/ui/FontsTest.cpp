#include "ui/Fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

TEST(Fonts, BundledFacesRegisterEveryWeight)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    // A second call does not register the faces again.
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(ui::loadBundledFonts());
    EXPECT_EQ(QFontDatabase::families(), families);

    struct Case {
        QLatin1String family;
        const char *style;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {ui::poppinsFamily, "Light", QFont::Light},       {ui::poppinsFamily, "Regular", QFont::Normal},
        {ui::poppinsFamily, "Medium", QFont::Medium},     {ui::poppinsFamily, "SemiBold", QFont::DemiBold},
        {ui::poppinsFamily, "Bold", QFont::Bold},         {ui::sansFamily, "Light", QFont::Light},
        {ui::sansFamily, "Regular", QFont::Normal},       {ui::sansFamily, "Medium", QFont::Medium},
        {ui::sansFamily, "SemiBold", QFont::DemiBold},    {ui::sansFamily, "Bold", QFont::Bold},
        {ui::sansFamily, "Black", QFont::Black},          {ui::monoFamily, "Regular", QFont::Normal},
        {ui::monoFamily, "SemiBold", QFont::DemiBold},    {ui::monoFamily, "Bold", QFont::Bold},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(tc.family, QLatin1String(tc.style)).toStdString());
        ASSERT_TRUE(families.contains(tc.family));
        const QStringList styles = QFontDatabase::styles(tc.family);
        EXPECT_TRUE(styles.contains(QLatin1String(tc.style))) << styles.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(QFontDatabase::weight(tc.family, QLatin1String(tc.style)), tc.weight);

        // What a view gets when it asks for the family at that weight.
        QFont font{QString(tc.family)};
        font.setWeight(tc.weight);
        font.setPixelSize(12);
        const QRawFont raw = QRawFont::fromFont(font);
        EXPECT_EQ(raw.familyName(), tc.family);
        EXPECT_EQ(raw.weight(), tc.weight);
    }
}

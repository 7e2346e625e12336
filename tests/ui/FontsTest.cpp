#include "ui/Fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

TEST(Fonts, BundledPoppinsRegistersAllFiveWeights)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    // A second call does not register the faces again.
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(ui::loadBundledFonts());
    EXPECT_EQ(QFontDatabase::families(), families);
    ASSERT_TRUE(families.contains(ui::poppinsFamily));

    struct Case {
        const char *style;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {"Light", QFont::Light},       {"Regular", QFont::Normal}, {"Medium", QFont::Medium},
        {"SemiBold", QFont::DemiBold}, {"Bold", QFont::Bold},
    };
    const QStringList styles = QFontDatabase::styles(ui::poppinsFamily);
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.style);
        EXPECT_TRUE(styles.contains(QLatin1String(tc.style))) << styles.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(QFontDatabase::weight(ui::poppinsFamily, QLatin1String(tc.style)), tc.weight);

        // What a view gets when it asks for the family at that weight.
        QFont font{QString(ui::poppinsFamily)};
        font.setWeight(tc.weight);
        font.setPixelSize(12);
        const QRawFont raw = QRawFont::fromFont(font);
        EXPECT_EQ(raw.familyName(), ui::poppinsFamily);
        EXPECT_EQ(raw.weight(), tc.weight);
    }
}

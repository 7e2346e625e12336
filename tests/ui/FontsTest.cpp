#include "ui/Fonts.h"

#include "support/Pictures.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>

#include <algorithm>

namespace {

// Pixels of clear colour: a box or a one-colour glyph has none.
int colouredPixels(const QImage &picture)
{
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
        }
    }
    return coloured;
}

} // namespace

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

// Emoji that the text faces lack come from the system's colour emoji font
// (fonts-noto-color-emoji in the set-up): without one they draw as empty boxes.
TEST(Fonts, EmojiOutsideTheTextFacesDrawInColour)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    // The voice note, photo and place marks of chat previews, and a face.
    for (const QString &emoji : {QStringLiteral("\U0001F3A4"), QStringLiteral("\U0001F4F7"),
                                 QStringLiteral("\U0001F4CD"), QStringLiteral("\U0001F973")}) {
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        {
            QPainter p(&picture);
            QFont font{QString(ui::poppinsFamily)};
            font.setPixelSize(32);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(picture.rect(), Qt::AlignCenter, emoji);
        }
        EXPECT_GT(colouredPixels(picture), 10) << emoji.toStdString() << " draws without colour";
    }
}

// The texts of a screen are read from its drawing; reading an emoji there
// must not leave the emoji face drawing blanks (an emoji drawn after it for
// the first time went missing from one picture of a pair, not the other).
TEST(Fonts, ReadingTheTextsOfAScreenLeavesLaterEmojiInColour)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    QFont font{QString(ui::sansFamily)};
    // A size no other test draws at: the glyphs below are drawn here first.
    font.setPixelSize(27);
    QLabel read(QStringLiteral("Te mando la ubicaci\u00f3n \U0001F4CD"));
    read.setFont(font);
    read.adjustSize();
    EXPECT_TRUE(pictures::showsText(read, QStringLiteral("Te mando la ubicaci\u00f3n")));

    for (const QString &emoji : {QStringLiteral("\U0001F44D"), QStringLiteral("\U0001F989")}) {
        QLabel later(emoji);
        later.setFont(font);
        later.adjustSize();
        EXPECT_GT(colouredPixels(later.grab().toImage()), 10) << emoji.toStdString() << " draws without colour";
    }
}

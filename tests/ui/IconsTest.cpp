/*
 * Checks the icon lookup and rendering of ui/Icons.h against the bundled files. One test walks the
 * icon table for unique symbols and for the folder each symbol's name implies. Others judge
 * renderings by their pixels, with inspect() counting solid, empty and wrongly coloured ones, or
 * pin down device sizes, cache identity and the null result for requests that cannot be drawn. The
 * table walk that renders also leaves a contact sheet in the artifacts folder.
 */
#include "ui/Icons.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <cstdlib>

namespace {

struct Coverage {
    int opaque = 0;      // alpha above 200
    int transparent = 0; // alpha 0
    int offColour = 0;   // opaque pixels whose colour is not the tint
};

// Counts device pixels, not logical ones. Edge pixels with alpha 1 to 200 fall in neither count,
// because a faint pixel loses colour precision when it is stored premultiplied. The tolerance of 3
// per channel absorbs the rounding that remains on the solid ones.
Coverage inspect(const QPixmap &pixmap, const QColor &tint)
{
    Coverage c;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.alpha() == 0)
                ++c.transparent;
            if (px.alpha() > 200) {
                ++c.opaque;
                if (std::abs(px.red() - tint.red()) > 3 || std::abs(px.green() - tint.green()) > 3
                    || std::abs(px.blue() - tint.blue()) > 3)
                    ++c.offColour;
            }
        }
    }
    return c;
}

} // namespace

TEST(Icons, TableIsUniqueAndFollowsTheWeightRule)
{
    QSet<QString> seen;
    for (const ui::IconEntry &entry : ui::iconTable()) {
        const QString symbol = entry.symbol;
        EXPECT_FALSE(seen.contains(symbol)) << "duplicate " << symbol.toStdString();
        seen.insert(symbol);
        // Both forms count as filled: "phone.fill" by its ending, and a name with ".fill." in its
        // middle. A name that merely contains the letters, without the dots, belongs in regular/.
        const bool fillName = symbol.endsWith(QLatin1String(".fill"))
                              || symbol.contains(QLatin1String(".fill."));
        const QString folder = fillName ? QStringLiteral("fill/") : QStringLiteral("regular/");
        EXPECT_TRUE(QString(entry.file).startsWith(folder)) << symbol.toStdString();
        EXPECT_TRUE(ui::hasIcon(symbol));
    }
    // Without this an empty table would pass, since the loop would check nothing.
    EXPECT_FALSE(seen.isEmpty());
}

TEST(Icons, EveryEntryIsBundledAndDrawsInTheTint)
{
    const QColor tint(0x18, 0x30, 0xB8);
    // A contact sheet of the whole table, kept for a look at the mapping.
    const auto table = ui::iconTable();
    // Eight cells of 48 to a row, rows rounded up, then doubled for ratio 2. Nine entries give (9
    // + 7) / 8 = 2 rows, so 384x96 logical and 768x192 device pixels.
    QImage sheet(QSize(48 * 8, 48 * int((table.size() + 7) / 8)) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2.0);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int index = 0;
    for (const ui::IconEntry &entry : table) {
        const QString symbol = entry.symbol;
        SCOPED_TRACE(symbol.toStdString());
        EXPECT_TRUE(QFile::exists(ui::iconResourcePath(symbol)));
        const QPixmap pixmap = ui::icon(symbol, tint, 32, 2.0);
        ASSERT_FALSE(pixmap.isNull());
        const Coverage c = inspect(pixmap, tint);
        EXPECT_GT(c.opaque, 20);
        EXPECT_GT(c.transparent, 20);
        EXPECT_EQ(c.offColour, 0);
        // The 32-pixel icon is centred in its 48-pixel cell by the offset of 8. Index 9 lands in
        // column 1, row 1, at (56, 56).
        painter.drawPixmap(QPoint(48 * (index % 8) + 8, 48 * (index / 8) + 8), pixmap);
        ++index;
    }
    // The painter must let go of the image before it is saved.
    painter.end();
    QDir().mkpath(testpaths::artifactsDir());
    sheet.save(testpaths::artifactsDir() + QStringLiteral("/icon-table.png"));
}

TEST(Icons, TintColourAndAlphaAreApplied)
{
    struct Case {
        QColor color;
    };
    const Case cases[] = {
        {QColor(0xE7, 0x4C, 0x3C)},
        {QColor(0x00, 0xB8, 0x94)},
        {QColor(Qt::white)},
        {QColor(0, 0, 0, 128)},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.color.name(QColor::HexArgb).toStdString());
        // A filled disc: its middle is solid, its corner empty.
        const QImage disc = ui::icon(QStringLiteral("circle.fill"), tc.color, 40).toImage();
        const QColor middle = disc.pixelColor(20, 20);
        // pixelColor() gives straight, not premultiplied, channels, so the half-transparent black
        // is compared as alpha 128 with colour 0.
        EXPECT_NEAR(middle.alpha(), tc.color.alpha(), 2);
        EXPECT_NEAR(middle.red(), tc.color.red(), 3);
        EXPECT_NEAR(middle.green(), tc.color.green(), 3);
        EXPECT_NEAR(middle.blue(), tc.color.blue(), 3);
        EXPECT_EQ(disc.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(Icons, SizeAndRatioGiveTheDevicePixels)
{
    struct Case {
        int logical;
        qreal ratio;
        int device;
    };
    // 11 at 1.25 is 13.75 and must round to 14; truncating would give 13.
    const Case cases[] = {{16, 1.0, 16}, {16, 2.0, 32}, {20, 1.5, 30}, {11, 1.25, 14}};
    for (const Case &tc : cases) {
        const QPixmap p = ui::icon(QStringLiteral("phone.fill"), Qt::black, tc.logical, tc.ratio);
        EXPECT_EQ(p.size(), QSize(tc.device, tc.device)) << tc.logical << "@" << tc.ratio;
        EXPECT_DOUBLE_EQ(p.devicePixelRatio(), tc.ratio);
    }
}

TEST(Icons, CacheKeepsOneRenderingPerKey)
{
    const QString symbol = QStringLiteral("magnifyingglass");
    const QColor grey(0xB2, 0xBE, 0xC3);
    const QPixmap base = ui::icon(symbol, grey, 12, 1.0);
    ASSERT_FALSE(base.isNull());
    // Equal cache keys mean the two pixmaps share the same data. The colour is built anew to show
    // that its value counts, not the object.
    EXPECT_EQ(ui::icon(symbol, QColor(0xB2, 0xBE, 0xC3), 12, 1.0).cacheKey(), base.cacheKey());

    struct Case {
        const char *what;
        QPixmap other;
    };
    // Each variant changes one part of the request and keeps the rest, so a part left out of the
    // key shows up under its own name. The colour differs by a single step of blue.
    const Case variants[] = {
        {"colour", ui::icon(symbol, QColor(0xB2, 0xBE, 0xC4), 12, 1.0)},
        {"alpha", ui::icon(symbol, QColor(0xB2, 0xBE, 0xC3, 200), 12, 1.0)},
        {"size", ui::icon(symbol, grey, 13, 1.0)},
        {"ratio", ui::icon(symbol, grey, 12, 2.0)},
        {"symbol", ui::icon(QStringLiteral("trash"), grey, 12, 1.0)},
    };
    for (const Case &tc : variants) {
        ASSERT_FALSE(tc.other.isNull()) << tc.what;
        EXPECT_NE(tc.other.cacheKey(), base.cacheKey()) << tc.what;
    }
}

TEST(Icons, UnusableRequestsGiveNullAndUnknownNamesWarnOnce)
{
    struct Case {
        QString symbol;
        QColor color;
        int size;
        qreal ratio;
    };
    // In turn: zero and negative size, zero ratio, an invalid colour, a known name in the wrong
    // case, and an empty name.
    const Case nulls[] = {
        {QStringLiteral("phone.fill"), Qt::black, 0, 1.0},
        {QStringLiteral("phone.fill"), Qt::black, -4, 1.0},
        {QStringLiteral("phone.fill"), Qt::black, 16, 0.0},
        {QStringLiteral("phone.fill"), QColor(), 16, 1.0},
        {QStringLiteral("Phone.Fill"), Qt::black, 16, 1.0},
        {QString(), Qt::black, 16, 1.0},
    };
    for (const Case &tc : nulls)
        EXPECT_TRUE(ui::icon(tc.symbol, tc.color, tc.size, tc.ratio).isNull())
            << tc.symbol.toStdString() << " " << tc.size << "@" << tc.ratio;
    EXPECT_FALSE(ui::hasIcon(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(ui::iconResourcePath(QStringLiteral("no.such.symbol")).isEmpty());
    EXPECT_TRUE(ui::iconSet(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());

    testing::internal::CaptureStdout();
    // Colour and size differ between the two calls, so the single warning has to go by name, not
    // by the whole request. No other test here asks for this name, which keeps its first warning
    // inside the capture.
    ui::icon(QStringLiteral("made.up.symbol"), Qt::black, 16);
    ui::icon(QStringLiteral("made.up.symbol"), Qt::red, 24);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out.count(QLatin1String("made.up.symbol")), 1) << out.toStdString();
}

TEST(Icons, IconSetCarriesBothRatios)
{
    const QIcon set = ui::iconSet(QStringLiteral("xmark.circle.fill"), Qt::red, 16);
    ASSERT_FALSE(set.isNull());
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap p = set.pixmap(QSize(16, 16), ratio);
        EXPECT_EQ(p.size(), QSize(16, 16) * ratio) << ratio;
    }
}

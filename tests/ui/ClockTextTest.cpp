/*
 * Compares the clock text drawing with Qt's own text path by painting both into images of the same
 * size and checking the pixels, then the measured widths. Times such as 12:34 have to be covered
 * by the prepared glyphs and come out nearly identical for several fonts, alignments and scales.
 * Text the glyphs do not cover has to match the usual path with no differing pixel.
 */
#include "ui/ClockText.h"
#include "ui/Fonts.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <functional>

namespace {

QImage render(qreal dpr, const std::function<void(QPainter &)> &paint)
{
    // The image is sized in device pixels, 280 by 80 at scale 2, and the ratio is set before the
    // painter opens, so callers paint in the same 140 by 40 coordinates at either scale.
    QImage image(QSize(140, 40) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(Qt::white);
    paint(p);
    return image;
}

// Pixels whose colour differs by more than a rounding step.
int differingPixels(const QImage &a, const QImage &b)
{
    // Both images must be the same size, as the loops follow the first one. A channel at 100
    // against 102 counts as equal, against 103 as different.
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (std::abs(qRed(pa) - qRed(pb)) > 2 || std::abs(qGreen(pa) - qGreen(pb)) > 2
                || std::abs(qBlue(pa) - qBlue(pb)) > 2)
                ++n;
        }
    }
    return n;
}

// The device pixels the text inked.
QRect inkBounds(const QImage &image)
{
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel; an image
    // without ink therefore returns a null rectangle. The grey threshold of 64 leaves out the
    // faintest smoothed edges, which would otherwise widen the bounds.
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 64)
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

QList<QFont> clockFonts()
{
    // Registers the bundled faces before any font below is built and measured.
    ui::loadBundledFonts();
    return {ui::withTabularDigits(ui::systemFont(ui::FontSize::f18, QFont::DemiBold)),
            ui::withTabularDigits(ui::systemFont(ui::FontSize::f11, QFont::DemiBold)),
            ui::poppinsFont(QFont::Bold, ui::FontSize::f13)};
}

} // namespace

// The clocks draw from glyphs laid out once; what they show must be what
// the usual text path shows, where it stands, at both scales.
TEST(ClockText, TimesLookAndMeasureAsTheUsualTextPathDrawsThem)
{
    // Ends at 134 by 34, inside the 140 by 40 image, which leaves a margin where ink straying from
    // the box still shows up in the comparison.
    const QRectF box(6, 4, 128, 30);
    for (const QFont &font : clockFonts()) {
        for (const QString &time : {QStringLiteral("0:00"), QStringLiteral("12:34"), QStringLiteral("1:02:09"),
                                    QStringLiteral("59:59"), QStringLiteral("10:00:00")}) {
            for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
                for (const qreal dpr : {1.0, 2.0}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 px, \"%3\", align %4, scale %5")
                                     .arg(font.family())
                                     .arg(font.pixelSize())
                                     .arg(time)
                                     .arg(int(align))
                                     .arg(dpr)
                                     .toStdString());
                    // Without this, a time the glyphs do not cover could be drawn by the usual
                    // path and the comparison would pass without testing them.
                    ASSERT_TRUE(ui::ClockGlyphs::of(font).covers(time));
                    const QImage usual = render(dpr, [&](QPainter &p) {
                        p.setFont(font);
                        p.drawText(box, int(align | Qt::AlignVCenter), time);
                    });
                    // Only the horizontal alignment is passed, so matching the picture above also
                    // shows that the clock text centres itself vertically.
                    const QImage glyphs = render(dpr, [&](QPainter &p) { ui::drawClockText(p, font, box, align, time); });
                    if (align & Qt::AlignHCenter) {
                        // The centre may fall between pixels, where the two
                        // paths round the glyphs apart: the same place then.
                        const QRect a = inkBounds(usual), b = inkBounds(glyphs);
                        // One device pixel of sideways drift is accepted on either edge, while the
                        // top and bottom rows must agree exactly.
                        EXPECT_LE(std::abs(a.left() - b.left()), 1);
                        EXPECT_LE(std::abs(a.right() - b.right()), 1);
                        EXPECT_EQ(a.top(), b.top());
                        EXPECT_EQ(a.bottom(), b.bottom());
                    } else {
                        EXPECT_LE(differingPixels(usual, glyphs), 2);
                    }
                    // The width is compared exactly, so a layout can use either measurement
                    // without shifting.
                    EXPECT_EQ(ui::clockTextWidth(font, time), QFontMetrics(font).horizontalAdvance(time));
                }
            }
        }
    }
}

TEST(ClockText, AnyOtherTextTakesTheUsualPath)
{
    const QFont font = clockFonts().front();
    const QRectF box(6, 4, 128, 30);
    // The last case is written in Arabic-Indic digits, which Unicode also classes as decimal
    // digits; a check for digits in general would wrongly accept it.
    for (const QString &text : {QString(), QStringLiteral("—"), QStringLiteral("1 min"), QStringLiteral("-0:05"),
                                QStringLiteral("٣:٠٥")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(ui::ClockGlyphs::of(font).covers(text));
        const QImage usual = render(1, [&](QPainter &p) {
            p.setFont(font);
            p.drawText(box, int(Qt::AlignRight | Qt::AlignVCenter) | Qt::TextSingleLine, text);
        });
        const QImage drawn = render(1, [&](QPainter &p) { ui::drawClockText(p, font, box, Qt::AlignRight, text); });
        EXPECT_EQ(differingPixels(usual, drawn), 0);
        EXPECT_EQ(ui::clockTextWidth(font, text), QFontMetrics(font).horizontalAdvance(text));
    }
}

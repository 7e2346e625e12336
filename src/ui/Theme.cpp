/*
 * Supplies the application's colours, gradients, fonts and palette, and paints its soft shadows
 * and cards. The named values are built on first use and then returned by reference, so one may be
 * derived from another wherever that is defined. Colours start from hex text through colorFromHex,
 * and fonts from helpers that round sizes to whole pixels. Shadows are rendered once into a cached
 * image and drawn from there; paintCard lays its fill and outline over one.
 */
#include "ui/Theme.h"

#include "ui/Fonts.h"
#include "ui/Metrics.h"

#include <QCache>
#include <QCoreApplication>
#include <QVariant>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace ui {

namespace {

// Accepts ASCII digits and letters in either case, and gives -1 for anything else, which is what
// ends the scan in scanHex.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads hex digits from the start (an optional 0x prefix included, as the
// platform's hex scanner does); stops at the first other character.
quint64 scanHex(QStringView s)
{
    qsizetype i = 0;
    // The prefix is skipped only when a hex digit follows: "0x1F" is read from the 1, while "0xZZ"
    // is read as a plain 0 and stops at the x.
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X') && hexDigit(s[2]) >= 0)
        i = 2;
    quint64 value = 0;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        if (d < 0)
            break;
        // Another digit would push bits out at the top, so the result stays at the largest value
        // instead of wrapping. Sixteen digits still fit.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        // Each digit moves the value up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        value = (value << 4) | static_cast<quint64>(d);
    }
    return value;
}

// For the literals below, which are plain ASCII. They pass through the same parser as any other
// colour text.
QColor make(const char *hex, qreal opacity = 1.0)
{
    return colorFromHex(QString::fromLatin1(hex), opacity);
}

QLinearGradient gradient(const QColor &a, const QColor &b, QPointF from, QPointF to)
{
    QLinearGradient g(from, to);
    // The points are fractions of the painted shape's bounding box, so {0, 0} to {1, 1} runs from
    // its top left to its bottom right corner at any size.
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

int pixels(qreal size)
{
    // Qt refuses a pixel size of 0 or less, hence the floor of 1. Halves round up here: 11.5
    // becomes 12.
    return std::max(1, qRound(size));
}

QFont built(QFont::Weight weight, qreal size)
{
    return poppinsFont(weight, size);
}

} // namespace

// Reads a colour from text whose length, once the marks around it are stripped, decides the
// layout: eight characters are alpha, red, green, blue; six are red, green, blue; three are one
// digit per channel. Any other length gives opaque black.
QColor colorFromHex(QStringView hex)
{
    qsizetype begin = 0;
    qsizetype end = hex.size();
    // Strips such things as "#", quotes and spaces at both ends, so "#1830B8" counts as six
    // characters.
    while (begin < end && !hex[begin].isLetterOrNumber())
        ++begin;
    while (end > begin && !hex[end - 1].isLetterOrNumber())
        --end;
    const QStringView trimmed = hex.sliced(begin, end - begin);
    const quint64 v = scanHex(trimmed);

    quint64 a = 255, r = 0, g = 0, b = 0;
    switch (trimmed.size()) {
    case 8:
        // With eight characters the alpha comes first: "801830B8" has alpha 0x80 = 128 over red
        // 0x18, green 0x30 and blue 0xB8.
        a = (v >> 24) & 0xFF;
        r = (v >> 16) & 0xFF;
        g = (v >> 8) & 0xFF;
        b = v & 0xFF;
        break;
    case 6:
        // The scan stops at the first character that isn't hex, so the digits read land in the low
        // bits: "12ZZZZ" gives red 0, green 0 and blue 18.
        r = (v >> 16) & 0xFF;
        g = (v >> 8) & 0xFF;
        b = v & 0xFF;
        break;
    case 3:
        // Multiplying by 17 doubles the digit, as 0xF * 17 = 0xFF. "F80" therefore gives 255, 136
        // and 0, the same as "FF8800".
        r = ((v >> 8) & 0xF) * 17;
        g = ((v & 0xFF) >> 4) * 17;
        b = (v & 0xF) * 17;
        break;
    default:
        break;
    }
    return QColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a));
}

QColor colorFromHex(QStringView hex, qreal opacity)
{
    QColor c = colorFromHex(hex);
    // The opacity scales the alpha that the text itself carries: "80FFFFFF" at 0.5 ends near 0.25.
    // The function withOpacity replaces the alpha instead.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor c = color;
    // The colour's earlier alpha is dropped, so applying this twice doesn't add up: 0.5 followed
    // by 0.1 gives 0.1.
    c.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return c;
}

// Each accessor keeps its colour in a function-local static, built on the first call. That is why
// noticeSuccess can use Hue::navy, which is defined further down. The references must not form a
// circle, because a static can't be asked for while it is still being built.
#define CORVALTO_COLOR(ns, name, ...)                                                                            \
    const QColor &ns::name()                                                                                   \
    {                                                                                                          \
        static const QColor c = __VA_ARGS__;                                                                   \
        return c;                                                                                              \
    }

// Colours defined through another one follow it: a new brand value also changes brandWash,
// brandTint, brandMuted, Hue::blue and the brand gradient. For black and white overlays the
// opacity is written as a fraction and rounded to a byte, so 0.06 * 255 = 15.3 is stored as 15.
CORVALTO_COLOR(Color, brand, make("1830B8"))
CORVALTO_COLOR(Color, accent, make("16BBF3"))
CORVALTO_COLOR(Color, brandDark, make("0E1F7A"))
CORVALTO_COLOR(Color, coral, make("E17055"))
CORVALTO_COLOR(Color, success, make("00B894"))
CORVALTO_COLOR(Color, warning, make("F39C12"))
CORVALTO_COLOR(Color, alert, make("E74C3C"))
CORVALTO_COLOR(Color, sky, make("74B9FF"))
CORVALTO_COLOR(Color, appBackground, make("F8F9FE"))
CORVALTO_COLOR(Color, tvBackground, make("10162F"))
CORVALTO_COLOR(Color, surface, QColor(255, 255, 255))
CORVALTO_COLOR(Color, surfaceMuted, make("F1F3F8"))
CORVALTO_COLOR(Color, textPrimary, make("2D3436"))
CORVALTO_COLOR(Color, textSecondary, make("636E72"))
CORVALTO_COLOR(Color, textTertiary, make("B2BEC3"))
CORVALTO_COLOR(Color, border, make("DFE6E9"))
CORVALTO_COLOR(Color, divider, make("EAEEF3"))
CORVALTO_COLOR(Color, brandWash, withOpacity(Color::brand(), 0.05))
CORVALTO_COLOR(Color, brandTint, withOpacity(Color::brand(), 0.1))
CORVALTO_COLOR(Color, brandMuted, withOpacity(Color::brand(), 0.55))
CORVALTO_COLOR(Color, borderSoft, withOpacity(Color::border(), 0.7))
CORVALTO_COLOR(Color, cardShadow, QColor(0, 0, 0, qRound(0.06 * 255)))
CORVALTO_COLOR(Color, noticeSuccess, Hue::navy())

// Hues the named colours already carry refer to them: each value is written once.
CORVALTO_COLOR(Hue, blue, Color::brand())
CORVALTO_COLOR(Hue, cyan, Color::accent())
CORVALTO_COLOR(Hue, coral, Color::coral())
CORVALTO_COLOR(Hue, whatsappGreen, make("25D366"))
CORVALTO_COLOR(Hue, readBlue, make("53BDEB"))
CORVALTO_COLOR(Hue, purple, make("6C5CE7"))
CORVALTO_COLOR(Hue, steelBlue, make("4A90D9"))
CORVALTO_COLOR(Hue, orange, make("FF9500"))
CORVALTO_COLOR(Hue, navy, make("1E2A5A"))
CORVALTO_COLOR(Hue, graphite, Color::textPrimary())
CORVALTO_COLOR(Hue, midnight, make("1A1A2E"))
CORVALTO_COLOR(Hue, pine, make("0E6B56"))
CORVALTO_COLOR(Hue, teal, make("00CEC9"))
CORVALTO_COLOR(Hue, pink, make("FD79A8"))

CORVALTO_COLOR(Avatar, jade, make("25A884"))
CORVALTO_COLOR(Avatar, cerulean, make("1F8FBF"))
CORVALTO_COLOR(Avatar, violet, make("7B61C9"))
CORVALTO_COLOR(Avatar, amber, make("D9822B"))
CORVALTO_COLOR(Avatar, rose, make("C2477A"))
CORVALTO_COLOR(Avatar, leaf, make("3E9E4D"))
CORVALTO_COLOR(Avatar, indigo, make("5A6ACF"))
CORVALTO_COLOR(Avatar, rust, make("B5542E"))


CORVALTO_COLOR(WAPalette, brandGreen, Hue::whatsappGreen())
CORVALTO_COLOR(WAPalette, green, make("1DAA61"))
CORVALTO_COLOR(WAPalette, teal, make("008069"))
CORVALTO_COLOR(WAPalette, chipSelectedFill, make("D9FDD3"))
CORVALTO_COLOR(WAPalette, chipSelectedText, make("15603E"))
CORVALTO_COLOR(WAPalette, fieldFill, make("F0F2F5"))
CORVALTO_COLOR(WAPalette, textPrimary, make("111B21"))
CORVALTO_COLOR(WAPalette, textSecondary, make("667781"))
CORVALTO_COLOR(WAPalette, textTertiary, make("8696A0"))
CORVALTO_COLOR(WAPalette, divider, make("E9EDEF"))
CORVALTO_COLOR(WAPalette, wallpaper, make("EFEAE2"))
CORVALTO_COLOR(WAPalette, outgoingBubble, make("D9FDD3"))
CORVALTO_COLOR(WAPalette, incomingBubble, QColor(Qt::white))
CORVALTO_COLOR(WAPalette, pillFill, make("FFFFFF"))
CORVALTO_COLOR(WAPalette, systemPillFill, make("FFEECD"))
CORVALTO_COLOR(WAPalette, readTick, Hue::readBlue())
CORVALTO_COLOR(WAPalette, panelFill, make("F0F2F5"))
CORVALTO_COLOR(WAPalette, rowSelected, make("F0F2F5"))
CORVALTO_COLOR(WAPalette, rowHover, make("F5F6F6"))
CORVALTO_COLOR(WAPalette, purple, Avatar::violet())
CORVALTO_COLOR(WAPalette, orange, Avatar::amber())
CORVALTO_COLOR(WAPalette, sheetFill, make("F7F8FA"))
CORVALTO_COLOR(WAPalette, pillText, make("54656F"))
CORVALTO_COLOR(WAPalette, destructive, make("EA0038"))
CORVALTO_COLOR(WAPalette, keyCapStroke, make("D1D7DB"))
CORVALTO_COLOR(WAPalette, mediaPlaceholder, make("D1D7DB"))
CORVALTO_COLOR(WAPalette, avatarGrey, make("DFE5E7"))
CORVALTO_COLOR(WAPalette, wallpaperSymbol, withOpacity(make("C8BFB4"), 0.5))
CORVALTO_COLOR(WAPalette, errorWash, withOpacity(Color::alert(), 0.08))
CORVALTO_COLOR(WAPalette, windowAmber, make("B57D13"))
CORVALTO_COLOR(WAPalette, windowWash, make("FFF7E0"))
CORVALTO_COLOR(WAPalette, translationWash, make("E7F6F2"))
CORVALTO_COLOR(WAPalette, smsMark, make("34C759"))
CORVALTO_COLOR(WAPalette, pdfBadge, make("E5252A"))
CORVALTO_COLOR(WAPalette, documentBadge, make("3D7AB8"))
CORVALTO_COLOR(WAPalette, toastFill, QColor(0, 0, 0, qRound(0.78 * 255)))
CORVALTO_COLOR(WAPalette, photoBackdrop, QColor(0, 0, 0, qRound(0.92 * 255)))
CORVALTO_COLOR(WAPalette, cardShadow, QColor(0, 0, 0, qRound(0.18 * 255)))
CORVALTO_COLOR(WAPalette, cardStroke, QColor(0, 0, 0, qRound(0.06 * 255)))
CORVALTO_COLOR(WAPalette, bubbleShadow, QColor(0, 0, 0, qRound(0.13 * 255)))
CORVALTO_COLOR(WAPalette, pillShadow, QColor(0, 0, 0, qRound(0.08 * 255)))
CORVALTO_COLOR(WAPalette, mediaScrim, QColor(0, 0, 0, qRound(0.45 * 255)))
CORVALTO_COLOR(WAPalette, unreadBand, QColor(255, 255, 255, qRound(0.55 * 255)))
CORVALTO_COLOR(WAPalette, documentCard, QColor(0, 0, 0, qRound(0.04 * 255)))
CORVALTO_COLOR(WAPalette, mediaBadge, QColor(0, 0, 0, qRound(0.5 * 255)))
CORVALTO_COLOR(WAPalette, faintShadow, QColor(0, 0, 0, qRound(0.15 * 255)))
CORVALTO_COLOR(WAPalette, lockShadow, QColor(0, 0, 0, 84))
CORVALTO_COLOR(WAPalette, voicePlayed, make("34B7F1"))
CORVALTO_COLOR(WAPalette, recordingTimer, make("3B4A54"))
CORVALTO_COLOR(WAPalette, recordingDot, make("FF3B30"))

#undef CORVALTO_COLOR

const QList<QColor> &Avatar::palette()
{
    // The order matters to code that picks by index: moving or inserting a colour changes what the
    // same index yields.
    static const QList<QColor> colors{Avatar::jade(), Avatar::cerulean(), Avatar::violet(), Avatar::amber(),
                                      Avatar::rose(), Avatar::leaf(), Avatar::indigo(), Avatar::rust()};
    return colors;
}

// Works like the colour macro: built on first use and shared by reference from then on.
#define CORVALTO_GRADIENT(name, ...)                                                                           \
    const QLinearGradient &Gradient::name()                                                                    \
    {                                                                                                          \
        static const QLinearGradient g = __VA_ARGS__;                                                          \
        return g;                                                                                              \
    }

// The first three run diagonally across the shape; dark runs straight down, since its x stays 0.
CORVALTO_GRADIENT(brand, gradient(Color::brand(), Color::accent(), {0, 0}, {1, 1}))
CORVALTO_GRADIENT(success, gradient(Color::success(), Hue::teal(), {0, 0}, {1, 1}))
CORVALTO_GRADIENT(alert, gradient(Color::alert(), Hue::pink(), {0, 0}, {1, 1}))
CORVALTO_GRADIENT(dark, gradient(Hue::graphite(), Hue::midnight(), {0, 0}, {0, 1}))

#undef CORVALTO_GRADIENT

PoppinsFace poppinsFace(QFont::Weight weight)
{
    // Folds Qt's nine named weights into five faces: Thin and ExtraLight become light, ExtraBold
    // and Black become bold. Normal goes to regular through the default, and so does a numeric
    // weight between the named ones.
    switch (weight) {
    case QFont::Thin:
    case QFont::ExtraLight:
    case QFont::Light:
        return PoppinsFace::light;
    case QFont::Medium:
        return PoppinsFace::medium;
    case QFont::DemiBold:
        return PoppinsFace::semibold;
    case QFont::Bold:
    case QFont::ExtraBold:
    case QFont::Black:
        return PoppinsFace::bold;
    default:
        return PoppinsFace::regular;
    }
}

QString poppinsFaceName(PoppinsFace face)
{
    // The return after the switch is reached only by a number cast from outside the enum.
    switch (face) {
    case PoppinsFace::light:
        return QStringLiteral("Poppins-Light");
    case PoppinsFace::regular:
        return QStringLiteral("Poppins-Regular");
    case PoppinsFace::medium:
        return QStringLiteral("Poppins-Medium");
    case PoppinsFace::semibold:
        return QStringLiteral("Poppins-SemiBold");
    case PoppinsFace::bold:
        return QStringLiteral("Poppins-Bold");
    }
    return QStringLiteral("Poppins-Regular");
}

QFont poppinsFont(QFont::Weight weight, qreal size)
{
    // Indexed by the numeric value of PoppinsFace, so the order here must follow that enum's. A
    // face added there without a weight here would read past the end.
    static constexpr QFont::Weight kFaceWeights[] = {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold,
                                                     QFont::Bold};
    QFont font(QStringLiteral("Poppins"));
    font.setStyleHint(QFont::SansSerif);
    // The weight takes the detour through the face, so a font asked for as Black is set to Bold
    // and one asked for as Thin to Light.
    font.setWeight(kFaceWeights[static_cast<int>(poppinsFace(weight))]);
    font.setPixelSize(pixels(size));
    return font;
}

// The desktop's own faces vary from machine to machine (its "monospace" may
// even be proportional): these are the bundled ones, the same everywhere.
QFont systemFont(qreal size, QFont::Weight weight)
{
    // The weight is passed on as given, without the folding that poppinsFont does. The style hint
    // guides Qt's choice if the family can't be found.
    QFont font{QString(sansFamily)};
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(weight);
    font.setPixelSize(pixels(size));
    return font;
}

QFont monospaceFont(qreal size, QFont::Weight weight)
{
    QFont font{QString(monoFamily)};
    // The hint and the fixed pitch matter when the family can't be found: they steer Qt towards a
    // substitute whose columns still line up.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setWeight(weight);
    font.setPixelSize(pixels(size));
    return font;
}

QFont withTabularDigits(QFont font)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // The "tnum" feature gives all digits one width, so a running number doesn't shift sideways,
    // provided the font has it. The call exists from Qt 6.7 on; with an older Qt the font comes
    // back unchanged.
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return font;
}

// The shared fonts are returned as const references, so a caller that needs a variant changes a
// copy of its own.
#define CORVALTO_FONT(name, ...)                                                                               \
    const QFont &Font::name()                                                                                  \
    {                                                                                                          \
        static const QFont f = __VA_ARGS__;                                                                    \
        return f;                                                                                              \
    }

// The FontSize values go through the whole-pixel rounding, so two sizes less than a pixel apart
// may come out the same.
CORVALTO_FONT(semibold18, built(QFont::DemiBold, FontSize::f18))
CORVALTO_FONT(semibold16, built(QFont::DemiBold, FontSize::f16))
CORVALTO_FONT(semibold14, built(QFont::DemiBold, FontSize::f14))
CORVALTO_FONT(regular14, built(QFont::Normal, FontSize::f14))
CORVALTO_FONT(medium14, built(QFont::Medium, FontSize::f14))
CORVALTO_FONT(regular13, built(QFont::Normal, FontSize::f13))
CORVALTO_FONT(medium13, built(QFont::Medium, FontSize::f13))
CORVALTO_FONT(regular12, built(QFont::Normal, FontSize::f12))
CORVALTO_FONT(regular11, built(QFont::Normal, FontSize::f11))
CORVALTO_FONT(regular10, built(QFont::Normal, FontSize::f10))
CORVALTO_FONT(semibold11, built(QFont::DemiBold, FontSize::f11))
CORVALTO_FONT(light26, built(QFont::Light, FontSize::f26))
CORVALTO_FONT(semibold8_5, built(QFont::DemiBold, FontSize::f8_5))
CORVALTO_FONT(systemLight26, systemFont(FontSize::f26, QFont::Light))
CORVALTO_FONT(systemDigits16, withTabularDigits(systemFont(FontSize::f16, QFont::Medium)))
CORVALTO_FONT(systemMono11_5, monospaceFont(FontSize::f11_5))

#undef CORVALTO_FONT

namespace {

// Three box passes approximate a gaussian; alpha only.
void boxBlur(QImage &img, int radius)
{
    // Expects an image with one byte per pixel, as the rows and columns are read byte by byte. A
    // radius below 1 leaves the image sharp.
    if (radius < 1)
        return;
    const int w = img.width();
    const int h = img.height();
    // One buffer for both directions, as long as the longer side. Results wait in it because the
    // running sum still needs the old pixels of the same row or column.
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    const int window = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar *row = img.scanLine(y);
            int sum = 0;
            // Fills the window for the first pixel. Positions outside the row take the value of
            // the nearest edge pixel.
            for (int i = -radius; i <= radius; ++i)
                sum += row[std::clamp(i, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                line[static_cast<size_t>(x)] = sum / window;
                // Moves the window one pixel on by adding the one that enters and taking off the
                // one that leaves, so the cost doesn't grow with the radius. With radius 1, the
                // row 0 0 255 0 0 becomes 0 85 85 85 0.
                sum += row[std::min(x + radius + 1, w - 1)] - row[std::max(x - radius, 0)];
            }
            for (int x = 0; x < w; ++x)
                row[x] = static_cast<uchar>(line[static_cast<size_t>(x)]);
        }
        // Rows may be padded to a word boundary, so stepping down a column takes the stride and
        // not the width.
        const qsizetype stride = img.bytesPerLine();
        uchar *base = img.bits();
        // The same running sum down each column, over the rows just blurred. A box blur can be
        // split this way: both directions together equal a square window.
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += base[std::clamp(i, 0, h - 1) * stride + x];
            for (int y = 0; y < h; ++y) {
                line[static_cast<size_t>(y)] = sum / window;
                sum += base[std::min(y + radius + 1, h - 1) * stride + x] - base[std::max(y - radius, 0) * stride + x];
            }
            for (int y = 0; y < h; ++y)
                base[y * stride + x] = static_cast<uchar>(line[static_cast<size_t>(y)]);
        }
    }
}

} // namespace

// Paints a blurred rounded rectangle without painting the rectangle itself. The blurred image is
// kept under a key of pixel size, radius, blur, scale and colour, so repaints cost only one image
// draw. The position isn't in the key, which lets equal shadows in different places share one
// image.
void paintSoftShadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal blur,
                     QPointF offset)
{
    if (rect.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The image has room for the blur on each side, in device pixels: a 200x100 rectangle with
    // blur 12 on a screen of scale 2 needs 224x124 * 2 = 448x248.
    const QSize px((rect.size() + QSizeF(2 * blur, 2 * blur)).toSize() * dpr);
    const QString key = QStringLiteral("%1x%2/%3/%4/%5/%6")
                            .arg(px.width())
                            .arg(px.height())
                            .arg(radius)
                            .arg(blur)
                            .arg(dpr)
                            .arg(color.rgba(), 0, 16);
    // Each entry costs 1, so this holds 64 images whatever their size. The cache is shared by all
    // callers without a lock, so painting has to stay on one thread.
    static QCache<QString, QImage> cache(64);
    QImage *cached = cache.object(key);
    if (!cached) {
        QImage mask(px, QImage::Format_Alpha8);
        // A new QImage has undefined contents, which the blur would spread into the shadow.
        mask.fill(0);
        {
            // The inner block ends the painter before the blur writes to the same pixels.
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawRoundedRect(QRectF(QPointF(blur, blur), rect.size()), radius, radius);
        }
        // Three passes each spread the edge by the radius, so a third of the blur fills the margin
        // exactly: blur 12 at scale 2 gives radius 8, and 3 * 8 = 24 device pixels equal the 12
        // left around the shape.
        boxBlur(mask, qRound(blur * dpr / 3.0));
        auto *out = new QImage(px, QImage::Format_ARGB32_Premultiplied);
        out->fill(Qt::transparent);
        {
            QPainter p(out);
            p.drawImage(0, 0, mask);
            // SourceIn keeps the new colour only where the mask has alpha and multiplies the two,
            // so the shadow takes on the colour's own opacity too.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(out->rect(), color);
        }
        // Set only after the painting above, which counts in device pixels; from here on the image
        // draws at its logical size.
        out->setDevicePixelRatio(dpr);
        // The cache now owns the image. With a cost of 1 it can't be rejected, so the pointer
        // stays good for the draw below.
        cache.insert(key, out);
        cached = out;
    }
    // Steps back by the margin, so the shape inside the image lies on `rect` before the offset
    // moves it.
    painter.drawImage(rect.topLeft() + offset - QPointF(blur, blur), *cached);
}

void paintCard(QPainter &painter, const QRectF &rect, qreal radius)
{
    // Pen, brush and render hints are changed below and must not leak into the caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn first, so the card covers the middle of the shadow and only its soft edge shows.
    paintSoftShadow(painter, rect, radius, Color::cardShadow(), CardMetrics::shadowBlur,
                    QPointF(0, CardMetrics::shadowOffsetY));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::surface());
    painter.drawRoundedRect(rect, radius, radius);
    // A 0.5 stroke inside the edge.
    QPen pen(Color::borderSoft(), 0.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half of the 0.5 width, 0.25, is taken off each side to keep
    // the outline within `rect`. The radius shrinks by the same amount to keep the corners
    // parallel.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    painter.restore();
}

QPalette appPalette()
{
    QPalette p;
    // Without a group, setColor writes the active, inactive and disabled colours alike. The
    // disabled ones further down must therefore come after these lines, or they would be
    // overwritten.
    p.setColor(QPalette::Window, Color::appBackground());
    p.setColor(QPalette::WindowText, Color::textPrimary());
    p.setColor(QPalette::Base, Color::surface());
    p.setColor(QPalette::AlternateBase, Color::surfaceMuted());
    p.setColor(QPalette::Text, Color::textPrimary());
    p.setColor(QPalette::Button, Color::surfaceMuted());
    p.setColor(QPalette::ButtonText, Color::textPrimary());
    p.setColor(QPalette::ToolTipBase, Color::surface());
    p.setColor(QPalette::ToolTipText, Color::textPrimary());
    p.setColor(QPalette::PlaceholderText, Color::textTertiary());
    p.setColor(QPalette::Highlight, Color::brand());
    p.setColor(QPalette::HighlightedText, Color::surface());
    p.setColor(QPalette::Link, Color::brand());
    p.setColor(QPalette::BrightText, Color::surface());
    p.setColor(QPalette::Light, Color::surface());
    p.setColor(QPalette::Midlight, Color::divider());
    p.setColor(QPalette::Mid, Color::border());
    p.setColor(QPalette::Dark, Color::textTertiary());
    p.setColor(QPalette::Shadow, Color::textSecondary());
    // Disabled items: tertiary ink on the muted surface, so a greyed menu
    // item or button reads as unavailable at a glance.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(QPalette::Disabled, role, Color::textTertiary());
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, withOpacity(Color::textTertiary(), 0.6));
    p.setColor(QPalette::Disabled, QPalette::Base, Color::surfaceMuted());
    p.setColor(QPalette::Disabled, QPalette::Button, Color::divider());
    p.setColor(QPalette::Disabled, QPalette::Highlight, Color::border());
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, Color::textSecondary());
    p.setColor(QPalette::Disabled, QPalette::Light, Color::surfaceMuted());
    // Fusion draws a disabled label's emboss in Light; keep it flat.
    return p;
}

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QString appBuild()
{
    // There may be no application object yet, and asking it for a property would then crash.
    const QVariant build = QCoreApplication::instance() ? QCoreApplication::instance()->property(appBuildProperty)
                                                        : QVariant();
    // Only a property stored as a QString counts: a build number set as the integer 42 is passed
    // over and the result is "1".
    const QString text = build.typeId() == QMetaType::QString ? build.toString() : QString();
    return text.isEmpty() ? QStringLiteral("1") : text;
}

} // namespace ui

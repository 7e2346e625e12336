/*
 * Checks how the kit's controls draw their symbols and how they look when disabled, and pins the
 * palette, version strings and application icon. The pixel tests put controls in a host widget,
 * show it and grab images, which difference() compares either with a reference from glyphOnFill()
 * or with an earlier grab. Scale-dependent checks run once directly and once inside
 * pictures::atScaleTwo(). The version test changes application-wide state.
 */
#include "ScreenTest.h"

#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/FilterPill.h"
#include "ui/views/PillButton.h"
#include "ui/views/SearchField.h"
#include "ui/views/SegmentedPills.h"
#include "ui/views/SymbolView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// Mean absolute difference of two same-sized images, per channel.
double difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // 255 is the largest difference two images can have, so a size mismatch fails the checks that
    // ask for a small difference.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Alpha is left out, hence three channels. Two images that differ by 30 in red alone, over
    // their whole area, score 10. The images must not be empty.
    return sum / (3.0 * x.width() * x.height());
}

// The glyph as the button should draw it: the symbol at `ratio` on the pill's
// own fill, in device pixels of the screen's ratio.
QImage glyphOnFill(const QString &symbol, const QColor &fill, const QColor &ink, int size, qreal ratio, qreal screenRatio)
{
    // A 13-pixel glyph at screen ratio 2 gives a 26x26 image, the same size as the piece cut from
    // the grab.
    const int px = qRound(size * screenRatio);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(screenRatio);
    image.fill(fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is in logical units and the empty source rectangle stands for the whole pixmap.
    // With ratio 1 and screen ratio 2 the 13-pixel rendering is therefore stretched to 26, which
    // makes the blurred reference.
    p.drawPixmap(QRectF(0, 0, size, size), ui::icon(symbol, ink, size, ratio), QRectF());
    return image;
}

} // namespace

class KitIconsTest : public ScreenTest {};

// Pills paint their symbol before the title and make room for it; the glyph
// is drawn at the screen's pixel ratio, so at scale 2 it is the 2x rendering,
// not the 1x one blown up.
TEST_F(KitIconsTest, PillsPaintTheirSymbolAtTheScreensRatio)
{
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    // Buttons start without a parent; adding them to the layout hands them to the host, which
    // deletes them at the end of the test.
    auto *bare = new PillButton(QStringLiteral("Marcar"), ui::Color::brand(), true);
    auto *dial = new PillButton(QStringLiteral("Marcar"), ui::Color::brand(), true);
    dial->setSymbol(QStringLiteral("phone.fill"));
    auto *iconOnly = new PillButton(QString(), ui::Color::brand(), true);
    iconOnly->setSymbol(QStringLiteral("phone.fill"));
    auto *retry = new PillButton(QStringLiteral("Reintentar"), ui::Color::brand(), false);
    retry->setSymbol(QStringLiteral("arrow.clockwise"));
    auto *withQIcon = new PillButton(QStringLiteral("Generar nuevo código"), ui::Color::brand(), true);
    withQIcon->setIcon(ui::iconSet(QStringLiteral("arrow.clockwise"), Qt::white, 13));
    auto *disabled = new PillButton(QStringLiteral("Guardar"), ui::Color::brand(), true);
    disabled->setSymbol(QStringLiteral("checkmark"));
    disabled->setEnabled(false);
    for (PillButton *b : {bare, dial, iconOnly, retry, withQIcon, disabled})
        row->addWidget(b);
    show(host, {760, 60});
    snapshot(host, QStringLiteral("pills-with-symbols"));

    // The symbol adds its own side of 13 and a gap of 6 before the title. With no title, as in the
    // next check, the gap goes too and 13 + 24 remains.
    EXPECT_EQ(dial->sizeHint().width(), bare->sizeHint().width() + 13 + 6);
    EXPECT_EQ(iconOnly->sizeHint().width(), 13 + 24);
    // Compared with an unnamed pill of the same title and style but no icon.
    EXPECT_GT(withQIcon->sizeHint().width(), PillButton(withQIcon->text(), ui::Color::brand(), true).sizeHint().width());
    EXPECT_NE(dial->grab().toImage().copy(0, 0, 30, 30), bare->grab().toImage().copy(0, 0, 30, 30));

    // Where the glyph sits: centred with the title as one group.
    const auto glyphAt = [&](qreal ratio) {
        SCOPED_TRACE(ratio);
        // Confirms that the screen really has the ratio asked for; otherwise the scale 2 run could
        // pass on a plain 1x picture.
        EXPECT_EQ(dial->devicePixelRatioF(), ratio);
        const int textWidth = QFontMetrics(ui::poppinsFont(QFont::DemiBold, 12)).horizontalAdvance(dial->text());
        const qreal group = 13 + 6 + textWidth;
        // Half the group is taken back from the middle. In a pill 100 wide with a 50-wide title
        // the group is 69, so x is 50 - 34.5 = 15.5, rounded to 16. The same is done for y with
        // half of 13.
        const int x = qRound(dial->width() / 2.0 - group / 2);
        const int y = qRound(dial->height() / 2.0 - 6.5);
        const QImage shot = dial->grab().toImage();
        // The grab is in device pixels, so the logical box is multiplied by the ratio before it is
        // cut out.
        const QImage glyph =
            shot.copy(QRect(qRound(x * ratio), qRound(y * ratio), qRound(13 * ratio), qRound(13 * ratio)));
        const QImage crisp = glyphOnFill(QStringLiteral("phone.fill"), ui::Color::brand(), Qt::white, 13, ratio, ratio);
        const double sharpError = difference(glyph, crisp);
        EXPECT_LT(sharpError, 6.0) << "the glyph is the symbol drawn at ratio " << ratio;
        // At ratio 1 both references would be the same image, so sharp and blurred can be told
        // apart only above it. The sharp one has to match at least twice as well.
        if (ratio > 1) {
            const QImage blurred =
                glyphOnFill(QStringLiteral("phone.fill"), ui::Color::brand(), Qt::white, 13, 1.0, ratio);
            EXPECT_LT(sharpError * 2, difference(glyph, blurred)) << "not the 1x glyph scaled up";
        }
    };
    glyphAt(1.0);
    // The check has to run inside the callback, where the host is at scale 2.
    pictures::atScaleTwo(host, [&] { glyphAt(2.0); });
}

// Symbols outside buttons (logo, clocks, warnings) follow the ratio too.
TEST_F(KitIconsTest, SymbolViewDrawsAtTheScreensRatio)
{
    SymbolView view(QStringLiteral("clock"), ui::Color::textTertiary(), 11);
    EXPECT_EQ(view.sizeHint(), QSize(11, 11));
    show(view, {11, 11});
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.width(), 11);
    pictures::atScaleTwo(view, [&] { EXPECT_EQ(view.grab().toImage().width(), 22); });
    // The picture from before this call is kept in shot, so a new colour that did not reach the
    // painting would leave the two equal.
    view.setColor(ui::Color::alert());
    EXPECT_NE(view.grab().toImage(), shot);
}

// Every self-painted control of the kit fades when disabled, so a control
// that cannot be used does not look like one that can.
TEST_F(KitIconsTest, SelfPaintedControlsLookDisabled)
{
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    QList<QWidget *> controls{
        new PillButton(QStringLiteral("Guardar"), ui::Color::brand(), true),
        new PillButton(QStringLiteral("Volver a vincular…"), ui::Color::brand()),
        new CircleIconButton(QStringLiteral("trash"), ui::Color::alert(), 28),
        new FilterPill(QStringLiteral("Todas"), 3),
        new SearchField(QStringLiteral("Buscar…")),
        new SegmentedPills({{1, QStringLiteral("Uno")}, {2, QStringLiteral("Dos")}}, 1),
    };
    for (QWidget *w : controls)
        row->addWidget(w);
    show(host, {900, 60});
    QList<QImage> enabled;
    // The enabled pictures are taken before anything is disabled, in list order, because the loop
    // below pairs them by index.
    for (QWidget *w : controls)
        enabled.append(w->grab().toImage());
    for (QWidget *w : controls)
        w->setEnabled(false);
    snapshot(host, QStringLiteral("kit-disabled"));
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QImage off = controls[i]->grab().toImage();
        // The difference is averaged over the whole control, empty parts included, so even a clear
        // fade of thin text yields a small number.
        EXPECT_GT(difference(off, enabled[i]), 1.0) << controls[i]->metaObject()->className();
    }
}

// The light palette's disabled group is visibly fainter than the enabled one
// for text, buttons and menus.
TEST(KitPalette, DisabledItemsLookDisabled)
{
    const QPalette p = ui::appPalette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        const QColor on = p.color(QPalette::Active, role);
        const QColor off = p.color(QPalette::Disabled, role);
        EXPECT_NE(on, off) << role;
        // Lighter by a clear margin on the light surfaces.
        EXPECT_GT(off.lightness() - on.lightness(), 60) << role;
    }
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::Button), p.color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), ui::Color::appBackground());
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), ui::Color::brand());
}

TEST(KitVersion, VersionAndBuildFromTheApplication)
{
    // The version belongs to the whole application, so it is saved here and put back at the end
    // for the tests that follow.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // Setting an invalid QVariant removes the dynamic property, which gives the case of a build
    // number that was not set.
    qApp->setProperty(ui::appBuildProperty, QVariant());
    EXPECT_EQ(ui::appVersion(), QStringLiteral("1.0"));
    EXPECT_EQ(ui::appBuild(), QStringLiteral("1"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    qApp->setProperty(ui::appBuildProperty, QStringLiteral("7"));
    EXPECT_EQ(ui::appVersion(), QStringLiteral("0.1.0"));
    EXPECT_EQ(ui::appBuild(), QStringLiteral("7"));
    // A property that is present but empty must fall back to "1" just like a missing one. It is
    // also how the test leaves the property.
    qApp->setProperty(ui::appBuildProperty, QString());
    EXPECT_EQ(ui::appBuild(), QStringLiteral("1"));
    QCoreApplication::setApplicationVersion(version);
}

TEST(KitAppIcon, EverySizeFromTheBundledSvg)
{
    const QIcon icon = ui::appIcon();
    ASSERT_FALSE(icon.isNull());
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int size : {16, 32, 48, 256}) {
            const QPixmap pm = icon.pixmap(QSize(size, size), ratio);
            EXPECT_EQ(pm.size(), QSize(size, size) * ratio) << size << " at " << ratio;
            const QImage img = pm.toImage();
            // The brand tile in the middle, transparent corners.
            EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
            // The sample lies a fifth of the way in from the left at half height: for 48 at ratio
            // 2, pixel (19, 48) of 96x96.
            EXPECT_GT(qAlpha(img.pixel(qRound(size * ratio / 5), qRound(size * ratio / 2))), 200);
        }
    }
}

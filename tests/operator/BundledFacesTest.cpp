// The faces the console's cards and call bar draw in are the application's
// own, whatever fonts the desktop has: a card's texts in Roboto (its running
// time in Roboto Mono), the call bar's clock in Roboto beside its Poppins
// name, and never a desktop face standing in for either.
#include "operator/CardSamples.h"
#include "operator/views/callbar/CallBarIdentity.h"
#include "operator/views/cards/ExtensionCardLook.h"
#include "platform/Clock.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

using Style = ExtensionCardInputs::Style;

namespace {

// A running time as the card and the bar show it ("0:03", "1:02:05").
bool isClock(const QString &text)
{
    static const QRegularExpression clock(QStringLiteral("^\\d+:\\d\\d(:\\d\\d)?$"));
    return clock.match(text).hasMatch();
}

QString familyDrawn(const pictures::DrawnText &t)
{
    return QFontInfo(t.font).family();
}

} // namespace

TEST(BundledFaces, ACardDrawsItsTextsInRobotoAndItsRunningTimeInItsMonoCut)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int clocks = 0;
    for (const cardsamples::Sample &s : cardsamples::all(now)) {
        for (const Style style : {Style::tile, Style::person}) {
            for (const PanelDensity density : {PanelDensity::comfortable, PanelDensity::compact}) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                                 .arg(QString::fromUtf8(s.caption), style == Style::tile ? u"tile" : u"person",
                                      density == PanelDensity::compact ? u"compact" : u"comfortable")
                                 .toStdString());
                ExtensionCardInputs in = s.in;
                in.style = style;
                in.density = density;
                const QSize size(240, extcard::height(in, 240));
                const extcard::Geometry g = extcard::layout(in, false, QSizeF(size));
                extcard::PaintState state;
                state.now = now;
                state.dropTargeted = s.dropHint;
                const QList<pictures::DrawnText> texts =
                    pictures::paintedTexts(size, [&](QPainter &p) { extcard::paint(p, in, g, state); });
                ASSERT_FALSE(texts.isEmpty());
                for (const pictures::DrawnText &t : texts) {
                    SCOPED_TRACE(t.text.toStdString());
                    // The only text of another family: the hint over a card
                    // a call is dragged onto, in the kit's Poppins.
                    const QString expected = isClock(t.text) ? QString(ui::monoFamily)
                        : t.font.family() == ui::poppinsFamily && s.dropHint ? QString(ui::poppinsFamily)
                                                                              : QString(ui::sansFamily);
                    EXPECT_EQ(familyDrawn(t), expected);
                    clocks += isClock(t.text) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(clocks, 0) << "the samples hold calls with running times";
}

// The bar's clock is the sans face with digits of equal width: it does not
// wobble as the seconds turn.
TEST(BundledFaces, TheCallBarsClockIsRobotoBesideThePoppinsName)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    ManualClock clock;
    OwnCall call;
    call.phase = OwnCall::Phase::active;
    call.peerName = QStringLiteral("Transportes Ebro");
    call.peerNumber = QStringLiteral("612345678");
    call.startedAt = clock.now().addSecs(-75);
    QWidget bar;
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, ui::Color::brandDark());
    bar.setPalette(palette);
    bar.setAutoFillBackground(true);
    auto *column = new QVBoxLayout(&bar);
    auto *identity = new CallBarIdentity({call, std::nullopt, false, true}, {}, clock, {}, &bar);
    column->addWidget(identity);
    bar.resize(420, 80);
    bar.show();
    QCoreApplication::processEvents();

    const QString time = QStringLiteral("1:15");
    const QList<pictures::DrawnText> texts = pictures::drawnTexts(bar);
    EXPECT_TRUE(pictures::showsText(texts, time));
    EXPECT_TRUE(pictures::showsText(texts, call.peerName));
    QFont clockFont;
    for (const pictures::DrawnText &t : texts) {
        SCOPED_TRACE(t.text.toStdString());
        EXPECT_TRUE(t.font.family() == ui::sansFamily || t.font.family() == ui::poppinsFamily);
        EXPECT_EQ(familyDrawn(t), t.font.family()) << "no desktop face stands in";
        if (t.text == call.peerName) {
            EXPECT_EQ(familyDrawn(t), ui::poppinsFamily);
        }
        if (t.text == time) {
            EXPECT_EQ(familyDrawn(t), ui::sansFamily);
            clockFont = t.font;
        }
    }
    const QFontMetrics fm(clockFont);
    for (const QString &other : {QStringLiteral("0:00"), QStringLiteral("8:48"), QStringLiteral("1:11")})
        EXPECT_EQ(fm.horizontalAdvance(other), fm.horizontalAdvance(time)) << other.toStdString();
    pictures::keep(bar, QStringLiteral("operator"), QStringLiteral("call-bar-clock-face"), {});
}

// The avatar's initials, colours and channel mark; the toast that clears
// itself after 2.8 s on the clock it is given; the new-message banner's
// click, close button, hover hold and timeout. Pictures at both scales.
#include "chat/data/WAChatDisplay.h"
#include "chat/views/sheets/WAAvatar.h"
#include "chat/views/sheets/WAInAppBanner.h"
#include "chat/views/sheets/WAToast.h"
#include "platform/Clock.h"
#include "support/Pictures.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Folder name given to each pictures::keep call in this file, so the avatar, toast and banner
// pictures land together.
const QString folder = u"chat-sheets"_s;

// Paints through the static WAAvatar::paint, with no widget or window. The image is 8 px larger
// than the disc each way because the channel mark hangs over the bottom-right corner. The white
// fill matters: a new QImage holds undefined pixels, and the tests read colours from it.
QImage avatarPicture(const QString &name, ConversationChannel channel, int size)
{
    QImage image(size + 8, size + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    WAAvatar::paint(p, QRectF(0, 0, size, size), name, channel);
    return image;
}

// Compares red, green and blue one by one and ignores alpha. With the default tolerance a channel
// of 52 matches 60 but not 61, which leaves room for antialiasing and rounding; a tolerance of 0
// asks for the same colour exactly.
bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Sends the hover event straight to the widget, so the tests depend neither on the real pointer
// nor on where the window sits. sendEvent returns after the widget has handled it, so its effect
// can be checked on the next line.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(w, &e);
}

// Counterpart of enter(). Qt has no event class of its own for leaving, so a plain QEvent with the
// Leave type does.
void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The conversation is 2 for every banner built here, and the id is left as WABanner sets it.
// Without an icon argument the optional stays empty, which is the case for a plain text preview.
WABanner banner(const QString &title, const QString &preview, ConversationChannel channel,
                std::optional<QString> icon = std::nullopt)
{
    WABanner b;
    b.conversationId = 2;
    b.title = title;
    b.preview = preview;
    b.channel = channel;
    b.icon = std::move(icon);
    return b;
}

// A window of the size of the main window's content, for the pieces that float over it.
struct Host {
    QWidget window;
    // Only sizes and colours the window. It stays hidden until present(), so a test can add its
    // children first, or let time pass before anything is on screen.
    Host()
    {
        window.resize(520, 260);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, ui::colorFromHex(u"F0F2F5"));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
    }
    // Processing the events here lets the show, layout and paint work finish before the test
    // measures or clicks.
    void present()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
};

} // namespace

// The rules behind the table: the first characters of the first two words, in capitals, and
// nothing from a third word on. A digit may be the second initial, as in J3, but if the first word
// does not start with a letter the whole result is empty, even when a later word does, as with the
// emoji before Ana.
TEST(Avatar, InitialsTable)
{
    const std::pair<QString, QString> cases[] = {
        {u"juan pérez"_s, u"JP"_s},
        {u"  Ana   López  "_s, u"AL"_s},
        {u"María José García Ruiz"_s, u"MJ"_s},
        {u"Juan 3"_s, u"J3"_s},
        {u"Lucía"_s, u"L"_s},
        {u"ángel ruiz"_s, u"ÁR"_s},
        {u"+34 600 111 222"_s, QString()},
        {u"600 111 222"_s, QString()},
        {u"😀 Ana"_s, QString()},
        {QString(), QString()},
        {u"   "_s, QString()},
        // Only U+0020 splits: a tab stays inside the word.
        {u"Ana\tLópez"_s, u"A"_s},
        // A letter with a combining accent is one character.
        {u"e\u0301lodie martin"_s, u"E\u0301M"_s},
    };
    // Comparing with QString() accepts a null and an empty string alike, since Qt treats them as
    // equal.
    for (const auto &[name, initials] : cases)
        EXPECT_EQ(WAAvatar::initials(name), initials) << name.toStdString();
}

TEST(Avatar, DiscColourComesFromTheWholeNameAndTheMarkFromTheChannel)
{
    const int size = 46;
    const QImage named = avatarPicture(u"juan pérez"_s, ConversationChannel::whatsapp, size);
    // Left of the centred letters: the disc's colour.
    EXPECT_TRUE(near(named.pixelColor(6, size / 2), wa::avatarColor(u"juan pérez"_s)));
    // A check on the test data itself. If the full name and its initials gave the same colour, the
    // check above could not tell which of the two the disc was coloured from.
    EXPECT_FALSE(near(wa::avatarColor(u"juan pérez"_s), wa::avatarColor(u"JP"_s), 0)
                 && wa::avatarColor(u"juan pérez"_s) == wa::avatarColor(u"JP"_s))
        << "pick names whose colours differ";
    // A phone number gives no initials, and the disc then takes the neutral grey instead of a
    // colour drawn from the name.
    const QImage blank = avatarPicture(u"+34 600"_s, ConversationChannel::whatsapp, size);
    EXPECT_TRUE(near(blank.pixelColor(6, size / 2), ui::colorFromHex(u"DFE5E7")));

    // The mark sits over the bottom-right corner from 36 up, never at 32, never for WhatsApp.
    // Inside the mark's disc, left of its white symbol.
    const auto markAt = [](const QImage &image, int s) {
        // The mark's centre lies 19 % in from the edge, then 2 px outwards, and the sample is
        // taken 14 % of the size to its left. For 38 that is 38 - 7.22 + 2 = 32.78, so the pixel
        // read is (27, 32); for 46 the centre is 39.26 and the pixel is (32, 39).
        const qreal centre = s - s * 0.19 + 2;
        return image.pixelColor(int(centre - s * 0.14), int(centre));
    };
    const QColor green = ui::colorFromHex(u"34C759");
    const QColor blue = ui::colorFromHex(u"16BBF3");
    EXPECT_TRUE(near(markAt(avatarPicture(u"Rosa"_s, ConversationChannel::sms, 38), 38), green));
    EXPECT_TRUE(near(markAt(avatarPicture(u"Rosa"_s, ConversationChannel::webchat, 38), 38), blue));
    EXPECT_TRUE(near(markAt(avatarPicture(u"Rosa"_s, ConversationChannel::voice, 46), 46), blue));
    // The rule asked directly: 32 is too small for a mark and 36 is enough, while WhatsApp has
    // none even at 96, so the size alone does not decide.
    EXPECT_FALSE(WAAvatar::showsChannelMark(ConversationChannel::sms, 32));
    EXPECT_FALSE(WAAvatar::showsChannelMark(ConversationChannel::whatsapp, 96));
    EXPECT_TRUE(WAAvatar::showsChannelMark(ConversationChannel::voice, 36));
    // The same limit checked on painted pixels, so that paint() and showsChannelMark() cannot
    // drift apart.
    const QImage small = avatarPicture(u"Rosa"_s, ConversationChannel::sms, 32);
    EXPECT_FALSE(near(markAt(small, 32), green));
}

TEST(Avatar, Pictures)
{
    QWidget row;
    QPalette pal = row.palette();
    pal.setColor(QPalette::Window, Qt::white);
    row.setPalette(pal);
    row.setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(&row);
    // The avatars are children of the row, which lives on the stack and deletes them when the test
    // ends. Together they cover four channels, four sizes, a name of one word and a number without
    // initials.
    layout->addWidget(new WAAvatar(u"Marta Iglesias"_s, ConversationChannel::whatsapp, 46, &row));
    layout->addWidget(new WAAvatar(u"Carlos Ruiz"_s, ConversationChannel::sms, 46, &row));
    layout->addWidget(new WAAvatar(u"Visitante web"_s, ConversationChannel::webchat, 38, &row));
    layout->addWidget(new WAAvatar(u"+34 610 558 903"_s, ConversationChannel::voice, 96, &row));
    layout->addWidget(new WAAvatar(u"Diego"_s, ConversationChannel::sms, 32, &row));
    row.show();
    QCoreApplication::processEvents();
    const pictures::Shots shots = pictures::keep(row, folder, u"avatars"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::drawnAtFullResolution(shots.two));
    // The letters to look for are the computed initials, MI for Marta Iglesias and CR for Carlos
    // Ruiz, not the names handed to the widgets.
    EXPECT_TRUE(pictures::showsText(row, u"MI"_s));
    EXPECT_TRUE(pictures::showsText(row, u"CR"_s));
}

// The order of the members matters. They are destroyed from last to first, so the host goes with
// its toasts while the clock they point to still exists.
class Toast : public ::testing::Test {
protected:
    // The tests read visibility right after a change, so no animation may delay it.
    void SetUp() override { ui::setAnimationsEnabled(false); }
    ManualClock clock;
    Host host;
};

TEST_F(Toast, ClearsItsTextTwoPointEightSecondsAfterShowingIt)
{
    auto *toast = new WAToast(&host.window);
    toast->setClock(&clock);
    host.present();
    QSignalSpy changed(toast, &WAToast::textChanged);
    toast->setText(u"No se pudieron cargar las plantillas"_s);
    // No layout places the toast in this test, so it has to be given its size by hand before its
    // text can be looked for in the window.
    toast->resize(toast->sizeHint());
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(pictures::showsText(host.window, u"No se pudieron cargar las plantillas"_s));
    clock.advance(std::chrono::milliseconds(2799));
    EXPECT_EQ(toast->text(), u"No se pudieron cargar las plantillas"_s);
    // The same text again does not stretch its time.
    toast->setText(u"No se pudieron cargar las plantillas"_s);
    // This completes 2799 + 1 = 2800 ms since the first setText. Had the repeated text restarted
    // the wait, the toast would stay until 5599 ms and the next checks would fail.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(toast->text().has_value());
    EXPECT_FALSE(toast->isVisible());
    // One signal for the text appearing and one for it clearing; setting the same text again emits
    // none. The last one carries the empty optional.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.last().first().value<std::optional<QString>>().has_value());
    EXPECT_TRUE(pictures::showsNoText(host.window, u"No se pudieron cargar las plantillas"_s));
}

TEST_F(Toast, AnotherTextGetsItsOwnTimeAndAnAbsentTextRunsNothing)
{
    auto *toast = new WAToast(&host.window);
    toast->setClock(&clock);
    host.present();
    EXPECT_FALSE(toast->isVisible());
    EXPECT_EQ(clock.pendingCount(), 0) << "no text, no wait";
    toast->setText(u"Primero"_s);
    clock.advance(std::chrono::milliseconds(2000));
    toast->setText(u"Segundo"_s);
    // Now at 4000 ms. The first text's wait would have ended at 2800, so this shows that it no
    // longer counts. The second text began at 2000 and is due at 4800, which the 800 ms below
    // reach.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(toast->text(), u"Segundo"_s);
    clock.advance(std::chrono::milliseconds(800));
    EXPECT_FALSE(toast->text().has_value());
    // The host clears it early: nothing stays waiting.
    toast->setText(u"Tercero"_s);
    toast->setText(std::nullopt);
    EXPECT_FALSE(toast->isCounting());
}

TEST_F(Toast, WaitsWhileItsHostIsHidden)
{
    auto *toast = new WAToast(&host.window);
    toast->setClock(&clock);
    toast->setText(u"Copiado"_s);
    // Ten seconds is well past the lifetime, so the text survives only because the wait has not
    // begun. Once the host is shown, the toast gets its full lifetime.
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(toast->text(), u"Copiado"_s) << "not on screen yet";
    host.present();
    clock.advance(WAToast::lifetime);
    EXPECT_FALSE(toast->text().has_value());
}

TEST_F(Toast, Pictures)
{
    auto *layout = new QVBoxLayout(&host.window);
    // The stretch pushes the toast to the bottom of the window, and the centred alignment lets it
    // keep its own width instead of filling the row.
    layout->addStretch(1);
    auto *toast = new WAToast(&host.window);
    toast->setClock(&clock);
    layout->addWidget(toast, 0, Qt::AlignHCenter);
    host.present();
    toast->setText(u"Mensaje copiado"_s);
    QCoreApplication::processEvents();
    pictures::Shots shots = pictures::keep(host.window, folder, u"toast"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(host.window));
    const QRect area = pictures::areaOf(host.window, *toast);
    // Looks at a strip about 8 px wide in the middle of the toast, 2 px in from its top and
    // bottom. For a toast 200 px wide the strip begins 96 px from its left edge. The dark
    // background must outweigh the letters that cross it.
    EXPECT_TRUE(pictures::dominantIs(shots.one, area.adjusted(area.width() / 2 - 4, 2, -area.width() / 2 + 4, -2),
                                     QColor(0x38, 0x39, 0x3A), 20));
    toast->setText(u"La ventana de 24 h está cerrada: envía una plantilla aprobada para volver a escribir a este "
                   u"cliente"_s);
    QCoreApplication::processEvents();
    pictures::keep(host.window, folder, u"toast-long"_s);
    EXPECT_TRUE(pictures::readable(host.window));
    // The window is 520 px wide, so a long text has to wrap at this limit instead of running out
    // to the edges.
    EXPECT_LE(toast->width(), 460);
}

// The card reports through two callbacks, which only count here. Nothing removes the card after a
// dismissal, so the tests can go on using it. The clock is declared before the host and so
// outlives the card.
class Banner : public ::testing::Test {
protected:
    void SetUp() override { ui::setAnimationsEnabled(false); }
    // Call this before present(): Qt does not show a child added to a window that is already
    // visible. The card sits in the top-right corner and belongs to the host window, so the
    // pointer returned must not be deleted.
    WAInAppBanner *make(const WABanner &b)
    {
        auto *card = new WAInAppBanner(b, [this] { ++taps; }, [this] { ++dismissals; }, &host.window);
        card->setClock(&clock);
        card->move(host.window.width() - card->width(), 0);
        return card;
    }
    ManualClock clock;
    Host host;
    int taps = 0;
    int dismissals = 0;
};

TEST_F(Banner, AClickOpensTheChatAndTheCloseButtonOnlyDismisses)
{
    WAInAppBanner *card = make(banner(u"Marta Iglesias"_s, u"¿Tendríais hueco el jueves?"_s,
                                      ConversationChannel::whatsapp));
    host.present();
    EXPECT_EQ(card->toolTip(), u"Abrir el chat"_s);
    EXPECT_FALSE(card->closeButton()->isVisible()) << "only while the pointer is over it";
    // The press lands on the body of the card, halfway across and a third of the way down, while
    // the close button is still hidden.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 3));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(dismissals, 0);

    enter(card);
    ASSERT_TRUE(card->closeButton()->isVisible());
    EXPECT_EQ(card->closeButton()->toolTip(), u"Cerrar"_s);
    card->closeButton()->click();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(taps, 1) << "the close button is not a click on the card";
    leave(card);
    EXPECT_FALSE(card->closeButton()->isVisible());
}

TEST_F(Banner, GoesAfterFiveSecondsButNotWhileHovered)
{
    WAInAppBanner *card = make(banner(u"Marta Iglesias"_s, u"Hola"_s, ConversationChannel::whatsapp));
    host.present();
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(dismissals, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(dismissals, 1);
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(dismissals, 1) << "once";

    // Another announcement: a full 5 s of its own, held while hovered.
    card->setBanner(banner(u"Javier Ortega"_s, u"Gracias"_s, ConversationChannel::sms));
    // The new banner's time starts at zero here. Its 5 s are up after the 1000 ms that follow
    // enter(), so from then on only the hover keeps it.
    clock.advance(std::chrono::milliseconds(4000));
    enter(card);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(dismissals, 1);
    clock.advance(std::chrono::seconds(20));
    EXPECT_EQ(dismissals, 1) << "held while the pointer rests on it";
    leave(card);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(dismissals, 2) << "within half a second of leaving";
}

TEST_F(Banner, ANewerBannerRestartsTheWait)
{
    WAInAppBanner *card = make(banner(u"Marta Iglesias"_s, u"Hola"_s, ConversationChannel::whatsapp));
    host.present();
    clock.advance(std::chrono::milliseconds(4000));
    WABanner newer = banner(u"Marta Iglesias"_s, u"¿Sigues ahí?"_s, ConversationChannel::whatsapp);
    card->setBanner(newer);
    // Eight seconds since the first banner but only four since the second, so nothing is due. The
    // last 1000 ms complete the second one's five.
    clock.advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(card->banner().id, newer.id);
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(dismissals, 1);
}

TEST_F(Banner, LeavingTheScreenEarlyDismissesIt)
{
    WAInAppBanner *card = make(banner(u"Marta Iglesias"_s, u"Hola"_s, ConversationChannel::whatsapp));
    host.present();
    // Hiding the card counts as a dismissal and also ends its countdown: the ten seconds below
    // bring no second call.
    card->hide();
    EXPECT_EQ(dismissals, 1);
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(dismissals, 1);
}

TEST_F(Banner, Pictures)
{
    WAInAppBanner *card = make(banner(u"Carmen Ruiz"_s, u"Foto"_s, ConversationChannel::whatsapp,
                                      u"camera.fill"_s));
    host.present();
    pictures::Shots shots = pictures::keep(host.window, folder, u"banner"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(host.window));
    // Besides the title and preview, the card writes the time as "ahora" and draws the initials of
    // its title in the avatar.
    for (const QString &t : {u"Carmen Ruiz"_s, u"Foto"_s, u"ahora"_s, u"CR"_s})
        EXPECT_TRUE(pictures::showsText(host.window, t)) << t.toStdString();

    card->setBanner(banner(u"Visitante web con un nombre larguísimo que no cabe"_s,
                           u"Quería saber si el menú degustación del sábado incluye maridaje y si se puede pedir "
                           u"una versión vegetariana para dos de los comensales, gracias de antemano"_s,
                           ConversationChannel::webchat));
    // Hovering brings out the close button, so the picture shows it together with a title that is
    // too long.
    enter(card);
    QCoreApplication::processEvents();
    pictures::keep(host.window, folder, u"banner-long-hover"_s);
    EXPECT_TRUE(card->closeButton()->isVisible());
    // Must stay the same text as the preview given to setBanner above, although the literals are
    // split at another place. It is passed to readable() with the title as one of the texts that
    // do not fit whole.
    const QString longPreview = u"Quería saber si el menú degustación del sábado incluye maridaje y si se puede "
                                u"pedir una versión vegetariana para dos de los comensales, gracias de antemano"_s;
    EXPECT_TRUE(pictures::readable(host.window, {},
                                   {u"Visitante web con un nombre larguísimo que no cabe"_s, longPreview}));
    EXPECT_TRUE(pictures::showsNoText(host.window, u"gracias de antemano"_s)) << "cut after two lines";
}

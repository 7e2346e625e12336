/*
 * Checks when an avatar view swaps its initials for a downloaded picture and when it has to keep
 * them. Each test has its own HTTPS media server and one image loader, passed to the views by
 * pointer so that they share its results. Replies arrive through the event loop, which qWaitFor
 * keeps running, and the server's hit counts then show how many requests were really made.
 */
#include "ScreenTest.h"

#include "platform/Clock.h"
#include "support/MediaServer.h"
#include "ui/RemoteImages.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace {

RemoteImages::Options trusting(const MediaServer &server)
{
    RemoteImages::Options options;
    options.tls = server.sslConfiguration();
    options.clock = &Clock::system();
    return options;
}

class AvatarRemoteTest : public ScreenTest {
protected:
    MediaServer server;
    QNetworkAccessManager network;
    // Has to stay below the other two: members are built in declaration order, and this
    // initialiser uses both.
    RemoteImages images{network, trusting(server)};

    void SetUp() override
    {
        ScreenTest::SetUp();
        server.serve(QStringLiteral("/foto.png"), {200, pngBytes(80, 60, QColor(0xE1, 0x70, 0x55))});
    }

    QString url(const char *path) const { return server.url(QLatin1String(path)).toString(); }
};

TEST_F(AvatarRemoteTest, LoadedPictureReplacesInitialsAndIsFetchedOnce)
{
    AvatarView first(QStringLiteral("Lucía Pérez"), url("/foto.png"), 48, ui::Color::brand(), &images);
    // Built before the first view has its picture, so the single hit below also covers two views
    // waiting on one address.
    AvatarView second(QStringLiteral("Lucía Pérez"), url("/foto.png"), 48, ui::Color::brand(), &images);
    show(first, {48, 48});
    EXPECT_FALSE(first.showsPicture()); // initials while it loads
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.showsPicture(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.showsPicture(); }));
    EXPECT_EQ(server.hits(QStringLiteral("/foto.png")), 1);
    const QImage img = snapshot(first, QStringLiteral("avatar-picture"));
    // Clipped to the circle: the corner shows the window, the middle the picture.
    const QColor picture(0xE1, 0x70, 0x55);
    // With a radius of 24, this pixel is about 32 from the centre, outside the circle.
    EXPECT_NE(img.pixelColor(1, 1).rgb(), picture.rgb());
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2).rgb(), picture.rgb());
}

TEST_F(AvatarRemoteTest, FailedOrUnusableAddressesKeepTheInitials)
{
    bool failedDone = false;
    images.load(QUrl(url("/rota.png")), &network, [&](const QImage &i) {
        // A failed load hands over a null image; a real picture would leave the flag false and the
        // wait would time out.
        failedDone = i.isNull();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return failedDone; }));
    AvatarView broken(QStringLiteral("ana"), url("/rota.png"), 40, ui::Color::success(), &images);
    EXPECT_FALSE(broken.showsPicture());
    EXPECT_EQ(broken.shownText(), QStringLiteral("A"));
    EXPECT_EQ(server.totalHits(), 1); // the failure is remembered

    // Addresses from the backend are fetched over https only.
    const QString plain = url("/foto.png").replace(QStringLiteral("https:"), QStringLiteral("http:"));
    const QString unusable[] = {QStringLiteral("no es una url"), QStringLiteral("ftp://127.0.0.1/x.png"),
                                QStringLiteral("file:///etc/passwd"), QStringLiteral("https://"), QString(), plain};
    for (const QString &u : unusable) {
        AvatarView v(QStringLiteral("x y"), u, 40, ui::Color::brand(), &images);
        EXPECT_FALSE(v.hasLoadableURL()) << u.toStdString();
        EXPECT_FALSE(v.showsPicture()) << u.toStdString();
    }
    // Still the one request for /rota.png, so none of the six addresses reached the server.
    EXPECT_EQ(server.totalHits(), 1);
}

} // namespace

#include "ScreenTest.h"

#include "ui/RemoteImages.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QTest>

namespace {

class AvatarRemoteTest : public ScreenTest {
protected:
    QHttpServer server;
    quint16 port = 0;
    int hits = 0;
    QNetworkAccessManager network;
    RemoteImages images{network};

    void SetUp() override
    {
        ScreenTest::SetUp();
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(QColor(0xE1, 0x70, 0x55));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        server.route(QStringLiteral("/foto.png"), [this, png] {
            ++hits;
            return QHttpServerResponse(QByteArrayLiteral("image/png"), png);
        });
        server.route(QStringLiteral("/rota.png"), [this] {
            ++hits;
            return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        });
        port = server.listen(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
    }

    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)); }
};

TEST_F(AvatarRemoteTest, LoadedPictureReplacesInitialsAndIsFetchedOnce)
{
    AvatarView first(QStringLiteral("Lucía Pérez"), url("/foto.png"), 48, ui::Color::brand(), &images);
    AvatarView second(QStringLiteral("Lucía Pérez"), url("/foto.png"), 48, ui::Color::brand(), &images);
    show(first, {48, 48});
    EXPECT_FALSE(first.showsPicture()); // initials while it loads
    QTRY_VERIFY(first.showsPicture());
    QTRY_VERIFY(second.showsPicture());
    EXPECT_EQ(hits, 1);
    const QImage img = snapshot(first, QStringLiteral("avatar-picture"));
    // Clipped to the circle: the corner shows the window, the middle the picture.
    const QColor picture(0xE1, 0x70, 0x55);
    EXPECT_NE(img.pixelColor(1, 1).rgb(), picture.rgb());
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2).rgb(), picture.rgb());
}

TEST_F(AvatarRemoteTest, FailedOrUnusableAddressesKeepTheInitials)
{
    bool failedDone = false;
    images.load(QUrl(url("/rota.png")), &network, [&](const QImage &i) {
        failedDone = i.isNull();
    });
    QTRY_VERIFY(failedDone);
    AvatarView broken(QStringLiteral("ana"), url("/rota.png"), 40, ui::Color::success(), &images);
    EXPECT_FALSE(broken.showsPicture());
    EXPECT_EQ(broken.shownText(), QStringLiteral("A"));
    EXPECT_EQ(hits, 1); // the failure is remembered

    const char *unusable[] = {"no es una url", "ftp://127.0.0.1/x.png", "file:///etc/passwd", "https://", ""};
    for (const char *u : unusable) {
        AvatarView v(QStringLiteral("x y"), QString::fromUtf8(u), 40, ui::Color::brand(), &images);
        EXPECT_FALSE(v.hasLoadableURL()) << u;
        EXPECT_FALSE(v.showsPicture()) << u;
    }
    EXPECT_EQ(hits, 1);
}

} // namespace

// The shared loader of pictures and media by address against a loopback
// HTTPS server: its cache, its caps, what it refuses and what it remembers.
#include "platform/Clock.h"
#include "support/BackendServer.h"
#include "support/MediaServer.h"
#include "ui/RemoteImages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Each test gets its own server, network manager and clock. The loaders are locals of the tests,
// so they are gone before the members they point to.
class RemoteImagesTest : public ::testing::Test {
protected:
    MediaServer server;
    QNetworkAccessManager network;
    ManualClock clock;

    // Trusts the test server's TLS setup and passes the manual clock by address, so a test can
    // move the loader's time without waiting.
    RemoteImages::Options options()
    {
        RemoteImages::Options o;
        o.tls = server.sslConfiguration();
        o.clock = &clock;
        return o;
    }

    // The picture the loader hands over; null for a failure.
    static QImage loaded(RemoteImages &images, const QUrl &url)
    {
        // Optional, to tell "no answer yet" from a null picture, which is a valid answer. It is
        // declared before the context and so outlives it.
        std::optional<QImage> result;
        QObject context;
        images.load(url, &context, [&](const QImage &image) { result = image; });
        // Runs the event loop until the callback fires. Without an answer in 15 s the check fails
        // here, and the null picture returned afterwards is not mistaken for a quiet failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15'000)) << url.toString().toStdString();
        return result.value_or(QImage());
    }
};

TEST_F(RemoteImagesTest, CacheKeepsPicturesWithinItsBound)
{
    // Each picture decodes to 200 x 200 x 4 bytes; the cache holds two of them.
    RemoteImages::Options o = options();
    // Room for 320,100 bytes: two pictures of 160,000 fit, a third does not.
    o.cacheBytes = 2 * 200 * 200 * 4 + 100;
    RemoteImages images(network, o);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i)
        server.serve(QStringLiteral("/p%1.png").arg(i), {200, pngBytes(200, 200, colours[i])});

    const QImage first = loaded(images, server.url(QStringLiteral("/p0.png")));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_TRUE(images.isCached(server.url(QStringLiteral("/p0.png"))));
    // A second ask is answered from memory.
    EXPECT_FALSE(loaded(images, server.url(QStringLiteral("/p0.png"))).isNull());
    // Still one request, so the second picture did not come from the server.
    EXPECT_EQ(server.hits(QStringLiteral("/p0.png")), 1);

    loaded(images, server.url(QStringLiteral("/p1.png")));
    loaded(images, server.url(QStringLiteral("/p2.png")));
    EXPECT_LE(images.cachedBytes(), o.cacheBytes);
    EXPECT_FALSE(images.isCached(server.url(QStringLiteral("/p0.png")))); // the oldest made room
    EXPECT_TRUE(images.isCached(server.url(QStringLiteral("/p2.png"))));
    // The evicted picture has to be fetched again, which the second hit proves.
    loaded(images, server.url(QStringLiteral("/p0.png")));
    EXPECT_EQ(server.hits(QStringLiteral("/p0.png")), 2);
}

TEST_F(RemoteImagesTest, LargePicturesAreCutOffAndShrunk)
{
    RemoteImages images(network, options());
    // More bytes than the cap, whatever the picture: the transfer stops.
    QByteArray oversized = pngBytes(10, 10, Qt::red);
    // The front of the body is a small valid PNG, so its dimensions give no reason to refuse it;
    // the padding alone takes the body past the cap.
    oversized.append(QByteArray(RemoteImages::maxBytes, '\0'));
    server.serve(QStringLiteral("/enorme.png"), {200, oversized});
    EXPECT_TRUE(loaded(images, server.url(QStringLiteral("/enorme.png"))).isNull());

    // A picture within the cap but past the largest edge is decoded smaller.
    server.serve(QStringLiteral("/ancha.png"), {200, pngBytes(3000, 1500, Qt::blue)});
    const QImage wide = loaded(images, server.url(QStringLiteral("/ancha.png")));
    // Both edges shrink by the same factor: 3000 x 1500 is 2:1, so the height is half the largest
    // edge.
    EXPECT_EQ(wide.size(), QSize(RemoteImages::maxEdge, RemoteImages::maxEdge / 2));
}

TEST_F(RemoteImagesTest, FailuresAreRememberedForAWhileThenAskedAgain)
{
    RemoteImages images(network, options());
    server.serve(QStringLiteral("/texto"), {200, QByteArrayLiteral("no soy una imagen"), "text/plain"});
    const QUrl broken = server.url(QStringLiteral("/rota.png"));
    const QUrl text = server.url(QStringLiteral("/texto"));
    EXPECT_TRUE(loaded(images, broken).isNull()); // 404 with an HTML body
    EXPECT_TRUE(loaded(images, text).isNull());   // 200 that is no picture
    EXPECT_TRUE(loaded(images, broken).isNull());
    // Three loads but two requests: the second ask for the broken address was answered from the
    // remembered failure.
    EXPECT_EQ(server.totalHits(), 2);

    // 299 s after the failure it is still remembered; the 2 s added below make 301 s, and the
    // address is asked again.
    clock.advance(std::chrono::seconds(299));
    EXPECT_TRUE(loaded(images, broken).isNull());
    EXPECT_EQ(server.totalHits(), 2);
    clock.advance(std::chrono::seconds(2));
    // The address starts to work only now, so a picture can come only from a new request.
    server.serve(QStringLiteral("/rota.png"), {200, pngBytes(4, 4, Qt::red)});
    EXPECT_FALSE(loaded(images, broken).isNull());
    EXPECT_EQ(server.hits(QStringLiteral("/rota.png")), 2);
}

TEST_F(RemoteImagesTest, DataFetchesAreUncachedHttpsOnlyAndBounded)
{
    RemoteImages images(network, options());
    server.serve(QStringLiteral("/nota.mp3"), {200, QByteArray(2000, 'a'), "audio/mpeg; charset=binary"});
    // The task is kept in a named variable so that it lives while waitFor runs the event loop
    // until it finishes.
    const auto fetch = [&](const QUrl &url, qint64 limit) {
        auto task = images.fetch(url, limit);
        return QCoro::waitFor(task);
    };
    // The limit is inclusive: 2000 bytes pass with a limit of 2000, and the same body fails below
    // with 1999.
    const auto ok = fetch(server.url(QStringLiteral("/nota.mp3")), 2000);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->body.size(), 2000);
    // Only the type itself is kept; the charset parameter after the semicolon is dropped.
    EXPECT_EQ(ok->mimeType, QStringLiteral("audio/mpeg"));
    EXPECT_TRUE(fetch(server.url(QStringLiteral("/nota.mp3")), 2000).has_value());
    EXPECT_EQ(server.hits(QStringLiteral("/nota.mp3")), 2); // nothing kept

    // One failing fetch with the reason it must report.
    struct Case {
        QUrl url;
        qint64 limit;
        RemoteFetchError error;
    };
    // Same host, port and path as the address that works; only the scheme differs, so the refusal
    // can come only from that.
    QUrl plain = server.url(QStringLiteral("/nota.mp3"));
    plain.setScheme(QStringLiteral("http"));
    const Case cases[] = {
        {server.url(QStringLiteral("/nota.mp3")), 1999, RemoteFetchError::tooLarge},
        {server.url(QStringLiteral("/falta.mp3")), 2000, RemoteFetchError::httpStatus},
        {plain, 2000, RemoteFetchError::refused},
        {QUrl(QStringLiteral("file:///etc/hostname")), 2000, RemoteFetchError::refused},
        {QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(closedLoopbackPort())), 2000, RemoteFetchError::transport},
    };
    for (const Case &c : cases) {
        const auto result = fetch(c.url, c.limit);
        ASSERT_FALSE(result.has_value()) << c.url.toString().toStdString();
        EXPECT_EQ(result.error(), c.error) << c.url.toString().toStdString();
    }
    // Two good fetches and the one that was too large make three.
    EXPECT_EQ(server.hits(QStringLiteral("/nota.mp3")), 3); // the http address never reached it
}

TEST_F(RemoteImagesTest, SilentServerEndsInFailureAfterTheTimeout)
{
    SilentServer silent;
    RemoteImages::Options o = options();
    // Far below the 15 s that loaded() waits, so the null picture must come from the loader's own
    // timeout.
    o.timeout = std::chrono::milliseconds(500);
    RemoteImages images(network, o);
    EXPECT_TRUE(loaded(images, QUrl(QStringLiteral("https://127.0.0.1:%1/x.png").arg(silent.port()))).isNull());
}

} // namespace

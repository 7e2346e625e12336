// A picture shown by address, through the shared loader over HTTPS or from
// the chat's private folder; and remote bytes for the voice-note player.
#include "chat/WATempFiles.h"
#include "chat/platform/WARemoteData.h"
#include "chat/views/WARemoteImage.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"
#include "support/MediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts the requests it is asked for, as they are made.
class CountingNetwork final : public QNetworkAccessManager {
public:
    // Goes up when a request is created, not when it is answered, so a test can read it at once
    // and without running the event loop.
    int made = 0;

protected:
    // QNetworkAccessManager passes get, head, post and the rest through this one virtual, so
    // counting here catches them whatever call the loader uses. The base class still makes the
    // real reply.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++made;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// The loader is handed the network by reference and the clock by pointer. It is declared after
// both, so it is destroyed before them; keep that order.
class RemoteImage : public ::testing::Test {
protected:
    MediaServer server;
    CountingNetwork network;
    ManualClock clock;
    std::unique_ptr<RemoteImages> loader;

    void SetUp() override
    {
        // The two pictures differ in size and colour, so a size alone tells which one a view
        // shows: 60x40 is foto, 30x30 is otra.
        server.serve(u"/foto.png"_s, {200, pngBytes(60, 40, QColor(0x25, 0xD3, 0x66))});
        server.serve(u"/otra.png"_s, {200, pngBytes(30, 30, QColor(0x53, 0xBD, 0xEB))});
        // Answers 200 with a body that is no picture, so the load gets past the status check and
        // can fail only on the content.
        server.serve(u"/texto"_s, {200, "no soy una imagen", "text/plain"});
        // A new loader for each test, so nothing remembered in one can answer for another.
        loader = std::make_unique<RemoteImages>(network, options());
    }

    // The default time-out of 60 s is far longer than the 15 s settles() waits. A load that stalls
    // therefore fails the test's wait instead of passing for an expected failure.
    RemoteImages::Options options(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        RemoteImages::Options o;
        o.tls = server.sslConfiguration();
        o.clock = &clock;
        o.timeout = timeout;
        return o;
    }

    // Named views, so a test sees which one is shown; the content carries
    // the picture it was built for.
    static WARemoteImage::Views views()
    {
        WARemoteImage::Views v;
        v.placeholder = [] { return named(u"cargando"_s); };
        v.failure = [] { return named(u"fallo"_s); };
        v.content = [](const QImage &picture) {
            QLabel *label = named(u"imagen"_s);
            label->setPixmap(QPixmap::fromImage(picture));
            return label;
        };
        return v;
    }
    // The label is made without a parent; the view has to adopt it, which shown() checks.
    static QLabel *named(const QString &name)
    {
        auto *label = new QLabel;
        label->setObjectName(name);
        return label;
    }
    // Gives an empty name when there is no view or when it is not a direct child of the widget, so
    // a view that was built but never placed does not count as shown.
    static QString shown(const WARemoteImage &view)
    {
        const QWidget *w = view.shownView();
        return w && w->parentWidget() == &view ? w->objectName() : QString();
    }

    // Runs the event loop until the state leaves loading, for better or worse, so callers still
    // check which state was reached. A hidden view stays in loading, so show it first.
    static bool settles(const WARemoteImage &view)
    {
        return QTest::qWaitFor([&] { return view.state() != WARemoteImage::State::loading; }, 15'000);
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
    // closed, and so written out, when the function returns.
    static QString privateFile(const QString &name, const QByteArray &bytes)
    {
        const QString folder = wa::privateFolder(u"wa-demo"_s);
        EXPECT_FALSE(folder.isEmpty());
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
};

} // namespace

TEST_F(RemoteImage, ShowsThePictureAtAnHttpsAddress)
{
    WARemoteImage view(*loader, views());
    view.show();
    EXPECT_EQ(view.state(), WARemoteImage::State::loading);
    EXPECT_EQ(shown(view), u"cargando"_s);
    view.setUrl(server.url(u"/foto.png"_s));
    EXPECT_EQ(view.state(), WARemoteImage::State::loading);
    EXPECT_EQ(shown(view), u"cargando"_s);
    ASSERT_TRUE(settles(view));
    EXPECT_EQ(view.state(), WARemoteImage::State::loaded);
    EXPECT_EQ(shown(view), u"imagen"_s);
    EXPECT_EQ(static_cast<QLabel *>(view.shownView())->pixmap().size(), QSize(60, 40));
    EXPECT_EQ(view.findChildren<QLabel *>().size(), 1) << "one view at a time";
    EXPECT_EQ(view.image().size(), QSize(60, 40));
    EXPECT_EQ(view.image().pixelColor(1, 1), QColor(0x25, 0xD3, 0x66));

    // Shown again: the shared loader answers from memory.
    WARemoteImage again(*loader, views());
    again.show();
    again.setUrl(server.url(u"/foto.png"_s));
    // No event loop has run since setUrl, so the picture was delivered inside that call; the hit
    // count stays at 1.
    EXPECT_EQ(again.state(), WARemoteImage::State::loaded);
    EXPECT_EQ(server.hits(u"/foto.png"_s), 1);
}

TEST_F(RemoteImage, FailuresShowTheFailureState)
{
    // The same path works over HTTPS, so only the scheme can be the cause of this failure.
    QUrl plain = server.url(u"/foto.png"_s);
    plain.setScheme(u"http"_s);
    QTemporaryDir outside;
    QFile foreign(outside.filePath(u"ajena.png"_s));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // A real picture, so the refusal has to come from where the file lies and not from what it
    // holds.
    foreign.write(pngBytes(4, 4, Qt::red));
    foreign.close();
    // A link inside the private folder that leads outside it.
    const QString link = wa::privateFolder(u"wa-demo"_s) + u"/enlace.png"_s;
    // QFile::link does not replace an existing name, so a link left by an earlier run has to go
    // first.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(foreign.fileName(), link));

    struct Case {
        const char *what;
        QUrl url;
        // True where the failure must be there as soon as setUrl returns, without a turn of the
        // event loop; the cases that need an answer from the server are false.
        bool atOnce;
    };
    const Case cases[] = {
        {"404 with an HTML body", server.url(u"/rota.png"_s), false},
        {"200 that is no picture", server.url(u"/texto"_s), false},
        {"an http address", plain, true},
        {"a file outside the private folder", QUrl::fromLocalFile(foreign.fileName()), true},
        {"a link out of the private folder", QUrl::fromLocalFile(link), true},
        {"a missing file", QUrl::fromLocalFile(wa::privateFolder(u"wa-demo"_s) + u"/no-existe.png"_s), true},
    };
    for (const Case &c : cases) {
        WARemoteImage view(*loader, views());
        view.show();
        view.setUrl(c.url);
        if (c.atOnce) {
            EXPECT_EQ(view.state(), WARemoteImage::State::failed) << c.what;
        }
        ASSERT_TRUE(settles(view)) << c.what;
        EXPECT_EQ(view.state(), WARemoteImage::State::failed) << c.what;
        EXPECT_EQ(shown(view), u"fallo"_s) << c.what;
        EXPECT_TRUE(view.image().isNull()) << c.what;
    }
    EXPECT_EQ(server.totalHits(), 2); // neither http nor files reached the network
}

TEST_F(RemoteImage, LoadsWhenShownAndDropsWhatCameAfterItWasHidden)
{
    WARemoteImage view(*loader, views());
    view.setUrl(server.url(u"/foto.png"_s));
    EXPECT_EQ(network.made, 0) << "nothing before it is shown";
    view.show();
    ASSERT_TRUE(settles(view));
    EXPECT_EQ(shown(view), u"imagen"_s);
    EXPECT_EQ(server.hits(u"/foto.png"_s), 1);

    // A new address while hidden waits for the next showing, as a placeholder.
    view.hide();
    // The loaded picture gives way to the placeholder at once, though the view is hidden. The
    // request count stays at 1, the one made for the first address.
    view.setUrl(server.url(u"/otra.png"_s));
    EXPECT_EQ(view.state(), WARemoteImage::State::loading);
    EXPECT_EQ(shown(view), u"cargando"_s);
    EXPECT_EQ(network.made, 1);
    view.show();
    ASSERT_TRUE(settles(view));
    EXPECT_EQ(view.image().size(), QSize(30, 30));
}

TEST_F(RemoteImage, PrivateFilesAreReadInPlace)
{
    // The name ends in .jpg but the bytes come from pngBytes, and the picture is still expected to
    // load.
    const QString path = privateFile(u"foto-Carmen.jpg"_s, pngBytes(20, 10, Qt::blue));
    WARemoteImage view(*loader, views());
    view.show();
    view.setUrl(QUrl::fromLocalFile(path));
    ASSERT_TRUE(settles(view));
    EXPECT_EQ(view.state(), WARemoteImage::State::loaded);
    EXPECT_EQ(view.image().size(), QSize(20, 10));
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(RemoteImage, ANewAddressNeverShowsTheOldAnswer)
{
    SilentServer silent;
    // The loader is replaced before the view is built, because the view is tied to the loader it
    // is given. With 800 ms the stalled load ends well inside the waits below.
    loader = std::make_unique<RemoteImages>(network, options(std::chrono::milliseconds(800)));
    const QUrl stalled(u"https://127.0.0.1:%1/lenta.png"_s.arg(silent.port()));
    WARemoteImage view(*loader, views());
    view.show();
    view.setUrl(stalled);
    // Follows with no event loop in between, so the first load is still pending when the address
    // changes.
    view.setUrl(server.url(u"/otra.png"_s));
    EXPECT_EQ(view.state(), WARemoteImage::State::loading);
    ASSERT_TRUE(settles(view));
    EXPECT_EQ(view.state(), WARemoteImage::State::loaded);
    EXPECT_EQ(view.image().size(), QSize(30, 30));

    // The stalled load ends by its time-out; its failure is not shown.
    bool ended = false;
    QObject context;
    // Loads the stalled address again only to have a callback to wait for. The picture is ignored,
    // so a failure sets the flag too.
    loader->load(stalled, &context, [&](const QImage &) { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 15'000));
    EXPECT_EQ(view.state(), WARemoteImage::State::loaded);
    EXPECT_EQ(view.image().size(), QSize(30, 30));

    // The same view on the stalled address fails once it times out.
    view.setUrl(stalled);
    EXPECT_EQ(view.state(), WARemoteImage::State::failed); // remembered as failed
}

TEST_F(RemoteImage, RemoteDataForThePlayer)
{
    // The body is no real audio: the fetch has to hand over bytes and type as served, without
    // decoding them.
    server.serve(u"/nota.ogg"_s, {200, QByteArray(3000, 'o'), "audio/ogg"});
    auto ok = fetchRemoteData(*loader, server.url(u"/nota.ogg"_s));
    const auto fetched = QCoro::waitFor(ok);
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->body.size(), 3000);
    EXPECT_EQ(fetched->mimeType, u"audio/ogg"_s);

    auto missing = fetchRemoteData(*loader, server.url(u"/no-existe.ogg"_s));
    const auto notThere = QCoro::waitFor(missing);
    ASSERT_FALSE(notThere.has_value());
    EXPECT_EQ(notThere.error(), RemoteFetchError::httpStatus);

    QUrl plain = server.url(u"/nota.ogg"_s);
    plain.setScheme(u"http"_s);
    auto refused = fetchRemoteData(*loader, plain);
    EXPECT_EQ(QCoro::waitFor(refused).error(), RemoteFetchError::refused);
    // Still the one hit of the first fetch, so the http address was turned down before any request
    // reached the server.
    EXPECT_EQ(server.hits(u"/nota.ogg"_s), 1);
}

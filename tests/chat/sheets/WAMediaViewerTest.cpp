// The photo viewer: pictures from the message's own bytes, from the chat's
// private folder (read off the UI thread, regular files up to 16 MiB only),
// from an https address through the loader, and what "Abrir" and "Copiar"
// do; files outside the folder and plain http are never read or opened.
#include "SheetsFixture.h"

#include "chat/WATempFiles.h"
#include "chat/views/WARemoteImage.h"
#include "chat/views/sheets/WAMediaViewer.h"
#include "support/MediaServer.h"
#include "ui/views/PillButton.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace sheetstest;

namespace {

// Adds to the shared fixture an https server with one picture, a loader that accepts its
// certificate, and a list of the addresses the viewer asked to open. The loader is declared after
// the server and is therefore destroyed before it.
class Viewer : public SheetsTest {
protected:
    // The base SetUp has to run by explicit call, since this one overrides it.
    void SetUp() override
    {
        SheetsTest::SetUp();
        m_media.serve(u"/foto.png"_s, {200, pngBytes(320, 200, QColor(0x25, 0xD3, 0x66))});
        RemoteImages::Options o;
        // The test server's own TLS settings let the loader accept its certificate. The loader in
        // services() is not given them here, so a test that needs this server must pass
        // m_mediaImages.
        o.tls = m_media.sslConfiguration();
        o.clock = &m_clock;
        m_mediaImages = std::make_unique<RemoteImages>(m_network, o);
    }

    // The opener is replaced before the viewer is shown, so no test starts a real application.
    // Returning true tells the viewer that the address was opened. The opener keeps a pointer to
    // the fixture, so the viewer must not outlive the test.
    std::unique_ptr<WAMediaViewer> viewer(const ConversationMessage &m, RemoteImages *images = nullptr)
    {
        WAChatScreenServices s = services();
        if (images)
            s.images = images;
        auto made = std::make_unique<WAMediaViewer>(m, s);
        made->setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
        present(*made);
        return made;
    }
    // Waits until the viewer has decided what to show, as files are read off the UI thread. For a
    // remote picture this is only the first step: the image may still be loading, and its own
    // state has to be awaited too.
    static bool settled(WAMediaViewer &v)
    {
        return eventwaits::runUntil([&] { return v.shown() != WAMediaViewer::Shown::loading; });
    }
    // A photo message with a sender, a caption and the present time, but no bytes of its own. The
    // tests change just the part they are about.
    static ConversationMessage message(std::optional<QString> url = std::nullopt)
    {
        ConversationMessage m;
        m.id = 73;
        m.conversationId = 7;
        m.messageType = ConversationMessageType::image;
        m.senderName = u"Carmen Ruiz"_s;
        m.content = u"Así quedó la mesa del fondo"_s;
        m.mediaURL = std::move(url);
        m.createdAt = QDateTime::currentDateTime();
        return m;
    }
    // Writes a file where the viewer is allowed to read and returns its path. The file is closed
    // as the function returns, so the bytes are on disk before a viewer looks for them. It uses
    // EXPECT because the ASSERT macros need a function that returns nothing.
    static QString privateFile(const QString &name, const QByteArray &bytes)
    {
        const QString folder = wa::privateFolder(u"wa-demo"_s);
        EXPECT_FALSE(folder.isEmpty());
        // Whatever an earlier test left under that name (a link) goes first.
        QFile::remove(folder + u'/' + name);
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // Accepts null, so a button that was not created counts as not visible.
    static bool visible(QWidget *w) { return w && w->isVisible(); }

    MediaServer m_media;
    std::unique_ptr<RemoteImages> m_mediaImages;
    QList<QUrl> m_opened;
};

} // namespace

TEST_F(Viewer, LocalBytesShowWithCopiarAndWithoutAbrir)
{
    ConversationMessage m = message();
    m.senderName.reset();
    m.content = u""_s;
    m.localMediaData = pngBytes(400, 300, QColor(0x53, 0xBD, 0xEB));
    auto v = viewer(m);
    ASSERT_TRUE(settled(*v));
    EXPECT_EQ(v->shown(), WAMediaViewer::Shown::localImage);
    EXPECT_EQ(v->localImage().size(), QSize(400, 300));
    EXPECT_TRUE(visible(v->copyButton()));
    EXPECT_FALSE(visible(v->openButton()));
    EXPECT_TRUE(pictures::showsText(*v, u"Foto"_s)) << "no sender: titled Foto";
    EXPECT_EQ(v->findChild<QWidget *>(u"caption"_s), nullptr) << "an empty caption has no line";
    EXPECT_EQ(v->timeLine(), u"Hoy · "_s + m.createdAt.toLocalTime().toString(u"HH:mm"_s));
    EXPECT_TRUE(pictures::showsText(*v, v->timeLine()));

    // Puts text on the clipboard first. If copying only added the picture, or did nothing, the
    // checks below would still find that text.
    QGuiApplication::clipboard()->setText(u"antes"_s);
    v->copyButton()->click();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasImage());
    EXPECT_FALSE(data->hasText()) << "the picture is the only item";
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(400, 300));
    // A photo that exists only as bytes in the message has no address to hand over, so the call
    // reports failure and the opener is not reached.
    EXPECT_FALSE(v->openExternally());
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(Viewer, PrivatePictureOpensAndCopies)
{
    const QString path = privateFile(u"foto-mesa.png"_s, pngBytes(640, 480, QColor(0xD9, 0x82, 0x2B)));
    auto v = viewer(message(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(settled(*v));
    EXPECT_EQ(v->shown(), WAMediaViewer::Shown::localImage);
    EXPECT_TRUE(visible(v->copyButton()));
    ASSERT_TRUE(visible(v->openButton()));
    v->openButton()->click();
    ASSERT_EQ(m_opened.size(), 1);
    // The address handed over is that of the original file, not of a copy.
    EXPECT_EQ(m_opened.first(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(pictures::showsText(*v, u"Así quedó la mesa del fondo"_s));
    pictures::Shots shots = pictures::keep(*v, picturesFolder, u"photo-viewer"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(*v));
    // The inset of 300 px at the sides and 100 px above and below keeps to the middle of the photo
    // area, away from the empty bands that a 4:3 picture can leave around it.
    EXPECT_TRUE(pictures::dominantIs(shots.one, pictures::areaOf(*v, *v->findChild<QWidget *>(u"photo"_s))
                                                    .adjusted(300, 100, -300, -100),
                                     QColor(0xD9, 0x82, 0x2B)));
}

TEST_F(Viewer, AbrirWithNothingOnTheDesktopToTakeThePhotoSaysSo)
{
    const QString path = privateFile(u"foto-barra.png"_s, pngBytes(640, 480, QColor(0x2B, 0x6C, 0xD9)));
    auto v = viewer(message(QUrl::fromLocalFile(path).toString()));
    // Takes the place of the opener set in viewer(). It still records the address but answers
    // false, as a desktop with no suitable application would.
    v->setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return false;
    });
    ASSERT_TRUE(settled(*v));
    QSignalSpy failed(v.get(), &WAMediaViewer::openFailed);
    // The notice must be absent before the click, otherwise finding it afterwards would prove
    // nothing.
    EXPECT_TRUE(pictures::showsNoText(*v, u"Ninguna aplicación de este equipo abre la foto. Con «Copiar» puedes pegarla en otro programa."_s));
    QTest::mouseClick(v->openButton(), Qt::LeftButton);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toUrl(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(pictures::showsText(*v, u"Ninguna aplicación de este equipo abre la foto. Con «Copiar» puedes pegarla en otro programa."_s));
    // At the smallest size the notice has the least room, so this is where it would be cut off
    // first.
    v->resize(v->minimumSize());
    pictures::Shots shots = pictures::keep(*v, picturesFolder, u"photo-viewer-no-application"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(*v));
    EXPECT_EQ(v->shown(), WAMediaViewer::Shown::localImage) << "the photo itself stays on show";
}

TEST_F(Viewer, FilesOutsideThePrivateFolderAndHttpAreNeverReadNorOpened)
{
    QTemporaryDir outside;
    const QString picture = outside.filePath(u"foto.png"_s);
    {
        // The inner block closes the file, so the picture is complete on disk. It is a valid
        // image, which means that only its location can be the reason for refusing it.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(50, 50, Qt::red));
    }
    // Used for its path: the empty file is removed at once so that a link can take its name. The
    // link's own path lies inside the private folder, so the viewer has to judge where it leads.
    const QString inside = privateFile(u"enlace.png"_s, {});
    QFile::remove(inside);
    ASSERT_TRUE(QFile::link(picture, inside)) << "a link inside that leads outside";
    // Each address must end in the same state: no image, no buttons, nothing opened. /dev/zero has
    // no end, so a viewer that began to read it whole would not settle.
    for (const QString &url : {QUrl::fromLocalFile(picture).toString(), u"file:///dev/zero"_s,
                               u"file:///etc/passwd"_s, QUrl::fromLocalFile(inside).toString(),
                               u"http://example.com/foto.png"_s}) {
        auto v = viewer(message(url));
        ASSERT_TRUE(settled(*v)) << url.toStdString();
        EXPECT_EQ(v->shown(), WAMediaViewer::Shown::unavailable) << url.toStdString();
        EXPECT_TRUE(v->localImage().isNull());
        EXPECT_FALSE(visible(v->openButton())) << url.toStdString();
        EXPECT_FALSE(visible(v->copyButton()));
        EXPECT_FALSE(v->openExternally());
        EXPECT_TRUE(pictures::showsText(*v, u"Foto no disponible"_s));
    }
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(Viewer, SpecialAndOversizedFilesInThePrivateFolderAreRefusedWithoutBlocking)
{
    const QString folder = wa::privateFolder(u"wa-demo"_s);
    const QString fifo = folder + u"/tubo.png"_s;
    // mkfifo fails if the name is taken, so a pipe left by an earlier run has to go first.
    QFile::remove(fifo);
    // Reading a FIFO nobody writes to would block for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto pipe = viewer(message(QUrl::fromLocalFile(fifo).toString()));
    ASSERT_TRUE(settled(*pipe));
    EXPECT_EQ(pipe->shown(), WAMediaViewer::Shown::unavailable);

    const QString big = folder + u"/enorme.png"_s;
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(10, 10, Qt::blue));
        // Grows a valid 10 by 10 picture to one byte over the limit. The image data at its start
        // is intact, so the refusal comes from the size alone.
        ASSERT_TRUE(f.resize(WAMediaViewer::maxLocalBytes + 1));
    }
    auto huge = viewer(message(QUrl::fromLocalFile(big).toString()));
    ASSERT_TRUE(settled(*huge));
    EXPECT_EQ(huge->shown(), WAMediaViewer::Shown::unavailable);
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(Viewer, RemotePictureGoesThroughTheLoaderWithAbrirOnly)
{
    const QUrl url = m_media.url(u"/foto.png"_s);
    auto v = viewer(message(url.toString()), m_mediaImages.get());
    ASSERT_TRUE(settled(*v));
    EXPECT_EQ(v->shown(), WAMediaViewer::Shown::remote);
    ASSERT_TRUE(v->remoteImage());
    // Shown::remote says only that the loader is in charge. The size can be checked once the image
    // itself reports loaded, and the buttons after the posted updates have been delivered.
    ASSERT_TRUE(eventwaits::runUntil([&] { return v->remoteImage()->state() == WARemoteImage::State::loaded; }));
    EXPECT_EQ(v->remoteImage()->image().size(), QSize(320, 200));
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_TRUE(visible(v->openButton()));
    EXPECT_FALSE(visible(v->copyButton())) << "remote pictures offer no Copiar";
    v->openButton()->click();
    EXPECT_EQ(m_opened, QList<QUrl>{url});
    pictures::keep(*v, picturesFolder, u"photo-viewer-remote"_s);
    EXPECT_TRUE(pictures::readable(*v));
}

TEST_F(Viewer, RelativePathUsesTheBackendAndAFailedLoadSaysSo)
{
    // No loader is passed, so the one from services() is used. The path has no host, and the
    // viewer completes it with the backend's base address.
    auto v = viewer(message(u"/media/foto-73.jpg"_s));
    ASSERT_TRUE(settled(*v));
    ASSERT_EQ(v->shown(), WAMediaViewer::Shown::remote);
    EXPECT_EQ(v->remoteURL(), QUrl(m_server.baseURL() + u"/media/foto-73.jpg"_s));
    // The backend answers without a picture (no token is sent to the loader).
    ASSERT_TRUE(eventwaits::runUntil([&] { return v->remoteImage()->state() == WARemoteImage::State::failed; }));
    ASSERT_TRUE(eventwaits::deliverPosted());
    EXPECT_TRUE(pictures::showsText(*v, u"No se pudo cargar la foto"_s));
    // The address is still a valid one after the failed load, so Abrir stays on offer, while there
    // is no picture to copy.
    EXPECT_TRUE(visible(v->openButton()));
    EXPECT_FALSE(visible(v->copyButton()));
    pictures::Shots shots = pictures::keep(*v, picturesFolder, u"photo-viewer-failed"_s);
    EXPECT_TRUE(pictures::sameAtBothScales(shots));
    EXPECT_TRUE(pictures::readable(*v));
}

TEST_F(Viewer, ProviderMediaWithoutLocalDataIsUnavailableAndEscapeCloses)
{
    // An https address, which would otherwise go to the loader. The provider's domain alone makes
    // it unavailable when the message brings no bytes of its own.
    auto v = viewer(message(u"https://"_s + ConversationMessage::providerMediaDomain() + u"/m/1.jpg"_s));
    ASSERT_TRUE(settled(*v));
    EXPECT_EQ(v->shown(), WAMediaViewer::Shown::unavailable);
    EXPECT_FALSE(visible(v->openButton()));
    pictures::Shots shots = pictures::keep(*v, picturesFolder, u"photo-viewer-unavailable"_s);
    EXPECT_TRUE(pictures::readable(*v));
    QSignalSpy rejected(v.get(), &QDialog::rejected);
    // Escape takes QDialog's usual path: the dialog is rejected once and hidden. The object still
    // belongs to the test, so its state can be read afterwards.
    pressKey(v.get(), Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(v->isVisible());
}

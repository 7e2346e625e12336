// Files made ready for a chat: pictures as reduced JPEG, videos under the
// size limit with FFmpeg's libraries, anything else as it is.
#include "chat/WAOggOpus.h"
#include "chat/platform/WAOutgoingAttachment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstring>
#include <numbers>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A Matroska file of uncompressed 640 × 480 video (a moving gradient) with a
// 16-bit PCM tone: big, but quick to write and to read.
bool writeRawVideo(const QString &path, int frames, int fps = 25)
{
    AVFormatContext *out = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", name.constData()) < 0)
        return false;
    const auto freeOut = qScopeGuard([&out] {
        avio_closep(&out->pb);
        avformat_free_context(out);
    });
    AVStream *video = avformat_new_stream(out, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    video->codecpar->format = AV_PIX_FMT_YUV420P;
    video->codecpar->codec_tag = MKTAG('I', '4', '2', '0');
    video->codecpar->width = 640;
    video->codecpar->height = 480;
    video->time_base = {1, fps};
    AVStream *audio = avformat_new_stream(out, nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->format = AV_SAMPLE_FMT_S16;
    audio->codecpar->sample_rate = 48000;
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
    audio->time_base = {1, 48000};
    if (avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (const int r = avformat_write_header(out, nullptr); r < 0) {
        char text[256];
        av_strerror(r, text, sizeof text);
        ADD_FAILURE() << "header: " << text;
        return false;
    }

    const int frameBytes = 640 * 480 * 3 / 2;
    const int samplesPerFrame = 48000 / fps;
    AVPacket *packet = av_packet_alloc();
    const auto freePacket = qScopeGuard([&packet] { av_packet_free(&packet); });
    for (int f = 0; f < frames; ++f) {
        if (av_new_packet(packet, frameBytes) < 0)
            return false;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                packet->data[y * 640 + x] = uint8_t((x + y + f * 4) & 0xFF);
        std::memset(packet->data + 640 * 480, 128, frameBytes - 640 * 480);
        packet->stream_index = video->index;
        packet->pts = packet->dts = av_rescale_q(f, {1, fps}, video->time_base);
        packet->duration = av_rescale_q(1, {1, fps}, video->time_base);
        if (const int r = av_interleaved_write_frame(out, packet); r < 0) {
            char text[256];
            av_strerror(r, text, sizeof text);
            ADD_FAILURE() << "video frame: " << text;
            return false;
        }
        if (av_new_packet(packet, samplesPerFrame * 2) < 0)
            return false;
        auto *samples = reinterpret_cast<int16_t *>(packet->data);
        for (int i = 0; i < samplesPerFrame; ++i) {
            const double t = double(f * samplesPerFrame + i) / 48000;
            samples[i] = int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * t));
        }
        packet->stream_index = audio->index;
        packet->pts = packet->dts = av_rescale_q(qint64(f) * samplesPerFrame, {1, 48000}, audio->time_base);
        packet->duration = samplesPerFrame;
        if (av_interleaved_write_frame(out, packet) < 0)
            return false;
    }
    return av_write_trailer(out) >= 0;
}

struct StreamsSeen {
    bool video = false;
    bool audio = false;
    int width = 0;
    int height = 0;
    double seconds = 0;
};

StreamsSeen probe(const QString &path)
{
    StreamsSeen seen;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return seen;
    if (avformat_find_stream_info(in, nullptr) >= 0) {
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            const AVCodecParameters *p = in->streams[i]->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->codec_id == AV_CODEC_ID_H264) {
                seen.video = true;
                seen.width = p->width;
                seen.height = p->height;
            }
            if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id == AV_CODEC_ID_AAC)
                seen.audio = true;
        }
        seen.seconds = double(in->duration) / AV_TIME_BASE;
    }
    avformat_close_input(&in);
    return seen;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

class OutgoingAttachment : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        limits.folder = dir.path();
    }
    QStringList leftovers() const { return QDir(dir.path()).entryList({u"wa-out-*"_s}, QDir::Files); }

    QTemporaryDir dir;
    wa::OutgoingLimits limits;
};

// A 48 MB video comes out as an MP4 under 16 MiB, picture and sound, with
// progress along the way; the work runs off the calling thread.
TEST_F(OutgoingAttachment, VideoIsBroughtUnderTheLimit)
{
    const QString path = dir.filePath(u"Grabación de pantalla.mkv"_s);
    ASSERT_TRUE(writeRawVideo(path, 100));
    ASSERT_GT(QFileInfo(path).size(), 16 * 1024 * 1024);

    QFutureWatcher<PreparedAttachment> watcher;
    QList<int> progress;
    QObject::connect(&watcher, &QFutureWatcher<PreparedAttachment>::progressValueChanged,
                     [&](int value) { progress.append(value); });
    QSignalSpy done(&watcher, &QFutureWatcher<PreparedAttachment>::finished);
    watcher.setFuture(prepareOutgoingAttachment(path, limits));
    ASSERT_TRUE(done.wait(120'000));
    const PreparedAttachment result = watcher.result();

    ASSERT_EQ(result.kind, PreparedAttachment::Kind::ready);
    EXPECT_EQ(result.fileName, u"Grabación de pantalla.mp4"_s);
    EXPECT_EQ(result.mimeType, u"video/mp4"_s);
    EXPECT_LE(result.data.size(), 16 * 1024 * 1024);
    EXPECT_EQ(result.data.mid(4, 4), QByteArray("ftyp"));
    // Network-ready: the index comes before the media.
    EXPECT_LT(result.data.indexOf("moov"), result.data.indexOf("mdat"));
    const StreamsSeen seen = probe(writeFile(dir, u"salida.mp4"_s, result.data));
    EXPECT_TRUE(seen.video);
    EXPECT_TRUE(seen.audio);
    EXPECT_EQ(seen.width, 640);
    EXPECT_EQ(seen.height, 480);
    EXPECT_NEAR(seen.seconds, 4.0, 0.2);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(leftovers().isEmpty());
}

// What cannot be brought under the limit is refused, before the work when
// the estimate says so, after it when the result is still too big; no
// temporary file stays behind either way.
TEST_F(OutgoingAttachment, VideoThatCannotFitIsRefused)
{
    const QString path = dir.filePath(u"clip.mkv"_s);
    ASSERT_TRUE(writeRawVideo(path, 25));

    wa::OutgoingLimits estimate = limits;
    estimate.maxVideoEstimate = 64 * 1024; // 1 s at 1.1 Mbit/s is about 137 KB
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(path, estimate).kind, PreparedAttachment::Kind::tooLarge);

    wa::OutgoingLimits result = limits;
    result.maxResult = 4 * 1024;
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(path, result).kind, PreparedAttachment::Kind::tooLarge);

    // Not a video at all, though named one.
    const QString fake = writeFile(dir, u"falso.mov"_s, QByteArray(4096, 'x'));
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(fake, limits).kind, PreparedAttachment::Kind::unreadable);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(OutgoingAttachment, SmallMp4GoesAsItIs)
{
    // The bytes are not even looked at: an MP4 within the limit is sent unchanged.
    const QByteArray bytes(10 * 1024, 'v');
    const QString path = writeFile(dir, u"Video.MP4"_s, bytes);
    const PreparedAttachment result = wa::prepareOutgoingAttachmentNow(path, limits);
    ASSERT_EQ(result.kind, PreparedAttachment::Kind::ready);
    EXPECT_EQ(result.data, bytes);
    EXPECT_EQ(result.fileName, u"Video.mp4"_s);
    // An empty one takes the export path, and fails there.
    const QString empty = writeFile(dir, u"vacio.mp4"_s, {});
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(empty, limits).kind, PreparedAttachment::Kind::unreadable);
}

TEST_F(OutgoingAttachment, PicturesAreReducedAndUpright)
{
    QImage big(4000, 3000, QImage::Format_ARGB32);
    big.fill(QColor(0x25, 0xD3, 0x66, 128));
    ASSERT_TRUE(big.save(dir.filePath(u"foto.png"_s)));
    const PreparedAttachment result = wa::prepareOutgoingAttachmentNow(dir.filePath(u"foto.png"_s), limits);
    ASSERT_EQ(result.kind, PreparedAttachment::Kind::ready);
    EXPECT_EQ(result.fileName, u"foto.jpg"_s);
    EXPECT_EQ(result.mimeType, u"image/jpeg"_s);
    const QImage jpeg = QImage::fromData(result.data, "JPEG");
    EXPECT_EQ(jpeg.size(), QSize(2048, 1536));
    // Transparency shows over white, not black.
    EXPECT_GT(qGray(jpeg.pixel(100, 100)), 150);

    // A JPEG whose orientation tag says "rotate 90°" comes out upright (portrait).
    QImage wide(80, 40, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "JPEG");
    // Insert an EXIF APP1 with Orientation = 6 after the SOI marker.
    const QByteArray exif = QByteArray::fromHex("FFE10022457869660000"    // APP1, "Exif"
                                                "4D4D002A00000008"        // big-endian TIFF
                                                "0001011200030000000100060000" // one entry: Orientation 6
                                                "00000000");
    QByteArray rotated = plain.left(2) + exif + plain.mid(2);
    const QString rotatedPath = writeFile(dir, u"girada.jpg"_s, rotated);
    const PreparedAttachment upright = wa::prepareOutgoingAttachmentNow(rotatedPath, limits);
    ASSERT_EQ(upright.kind, PreparedAttachment::Kind::ready);
    EXPECT_EQ(QImage::fromData(upright.data, "JPEG").size(), QSize(40, 80));

    // Pasted picture bytes alone.
    EXPECT_TRUE(wa::downscaledJPEG(plain).has_value());
    EXPECT_FALSE(wa::downscaledJPEG(QByteArray("no es una imagen")).has_value());
}

TEST_F(OutgoingAttachment, OtherFilesGoUnchangedUnderTheLimit)
{
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(2 * 1024 * 1024, ' ');
    const QString pdfPath = writeFile(dir, u"factura.pdf"_s, pdf);
    const PreparedAttachment small = wa::prepareOutgoingAttachmentNow(pdfPath, limits);
    ASSERT_EQ(small.kind, PreparedAttachment::Kind::ready);
    EXPECT_EQ(small.fileName, u"factura.pdf"_s);
    EXPECT_EQ(small.mimeType, u"application/pdf"_s);
    EXPECT_EQ(small.data, pdf);

    const QString large =
        writeFile(dir, u"grande.pdf"_s, QByteArray("%PDF-1.4\n") + QByteArray(20 * 1024 * 1024, ' '));
    const PreparedAttachment refused = wa::prepareOutgoingAttachmentNow(large, limits);
    EXPECT_EQ(refused.kind, PreparedAttachment::Kind::tooLarge);
    EXPECT_EQ(refused.refusalText(u"grande.pdf"_s), u"«grande.pdf» supera los 16 MB que permite WhatsApp"_s);
    EXPECT_EQ(PreparedAttachment::unreadable().refusalText(u"x.mov"_s), u"No se pudo leer «x.mov»"_s);
    EXPECT_FALSE(small.refusalText(u"factura.pdf"_s).has_value());

    // Exactly the limit is accepted; one byte more is not.
    const QString exact = writeFile(dir, u"exacto.bin"_s, QByteArray(16 * 1024 * 1024, 'a'));
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(exact, limits).kind, PreparedAttachment::Kind::ready);
    const QString over = writeFile(dir, u"excede.bin"_s, QByteArray(16 * 1024 * 1024 + 1, 'a'));
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(over, limits).kind, PreparedAttachment::Kind::tooLarge);

    // Our own voice note is audio/ogg whatever its name.
    PcmBuffer pcm;
    pcm.channelData.push_back(std::vector<float>(9600, 0.1f));
    const QString note = writeFile(dir, u"nota.dat"_s, WAOggOpus::encode(pcm, 24000).value());
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(note, limits).mimeType, u"audio/ogg"_s);

    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(dir.path(), limits).kind, PreparedAttachment::Kind::unreadable);
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(dir.filePath(u"no-existe.pdf"_s), limits).kind,
              PreparedAttachment::Kind::unreadable);
}

// What has no end is not a file to send: a named pipe (which would keep a
// worker waiting for a writer for ever), a device such as /dev/zero (which
// would fill memory), a link to one. Each is refused at once, with a text
// that says why; and a file whose reported size is smaller than what it
// holds (as the kernel's own files report none) is held to the limit by
// what is read.
TEST_F(OutgoingAttachment, OnlyRegularFilesAreRead)
{
    const QString fifo = dir.filePath(u"tuberia.pdf"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath(u"ceros.bin"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, link));
    const struct {
        QString path;
        QString name;
    } cases[] = {{fifo, u"tuberia.pdf"_s}, {u"/dev/zero"_s, u"zero"_s}, {u"/dev/urandom"_s, u"urandom"_s},
                 {link, u"ceros.bin"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Off this thread, as the chat runs it: what would block must not.
        QFutureWatcher<PreparedAttachment> watcher;
        QSignalSpy done(&watcher, &QFutureWatcher<PreparedAttachment>::finished);
        watcher.setFuture(prepareOutgoingAttachment(c.path, limits));
        ASSERT_TRUE(done.wait(10'000));
        const PreparedAttachment result = watcher.result();
        EXPECT_EQ(result.kind, PreparedAttachment::Kind::notAFile);
        EXPECT_TRUE(result.data.isEmpty());
        EXPECT_EQ(result.refusalText(c.name),
                  u"No se puede enviar «"_s + c.name
                      + u"»: no es un archivo normal, sino una tubería, un socket o un dispositivo del sistema"_s);
    }

    wa::OutgoingLimits small = limits;
    small.maxResult = 64;
    const QString kernel = u"/proc/self/status"_s;
    ASSERT_EQ(QFileInfo(kernel).size(), 0);
    EXPECT_EQ(wa::prepareOutgoingAttachmentNow(kernel, small).kind, PreparedAttachment::Kind::tooLarge);
    small.maxResult = 1024 * 1024;
    const PreparedAttachment whole = wa::prepareOutgoingAttachmentNow(kernel, small);
    ASSERT_EQ(whole.kind, PreparedAttachment::Kind::ready);
    EXPECT_TRUE(whole.data.startsWith("Name:"));
}

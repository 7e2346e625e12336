/*
 * Exercises the Ogg Opus voice-note code from several sides: the page writer, the demuxer, the
 * decoder and the cached WAV files made for playback. Written bytes are parsed by a separate page
 * reader here, fed back through the demuxer and decoder, and handed to the external tools opusinfo
 * and opusdec. Hand-built pages supply streams the encoder does not produce, such as interleaved
 * serials, absent granules and short headers. Expected numbers follow from 48 kHz audio,
 * 960-sample packets (20 ms) and a 312-sample pre-skip.
 */
#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "demo/DemoMedia.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {

// One parsed page. The body holds the page's packets back to back, and only the lacing bytes tell
// where each one ends, so the two must be read together. Both checksums are kept so that a test
// can compare them and name the page that differs.
struct Page {
    quint8 flags = 0;
    qint64 granule = 0;
    quint32 serial = 0;
    quint32 sequence = 0;
    quint32 storedCrc = 0;
    quint32 computedCrc = 0;
    QByteArray lacing;
    QByteArray body;
};

// An independent reading of the page layout, so the writer is not checked
// against itself.
QList<Page> pagesOf(const QByteArray &bytes)
{
    QList<Page> pages;
    qsizetype p = 0;
    // 27 bytes is the fixed part of a page header. Since p moves forward by at least that much on
    // each turn, the loop ends even on malformed input, where the capture-pattern check fails
    // without stopping the test.
    while (p + 27 <= bytes.size()) {
        EXPECT_EQ(bytes.mid(p, 4), QByteArray("OggS")) << "at " << p;
        Page page;
        page.flags = quint8(bytes[p + 5]);
        page.granule = qFromLittleEndian<qint64>(bytes.constData() + p + 6);
        page.serial = qFromLittleEndian<quint32>(bytes.constData() + p + 14);
        page.sequence = qFromLittleEndian<quint32>(bytes.constData() + p + 18);
        page.storedCrc = qFromLittleEndian<quint32>(bytes.constData() + p + 22);
        // The segment count is one byte, so a page has at most 255 lacing values. It must be read
        // unsigned, or counts from 128 up would turn negative where char is signed.
        const int segments = quint8(bytes[p + 26]);
        page.lacing = bytes.mid(p + 27, segments);
        qsizetype bodySize = 0;
        for (const char c : page.lacing)
            bodySize += quint8(c);
        // A page's length is not stored anywhere: it is 27, plus one byte per segment, plus the
        // sum of the lacing values. A 100-byte packet alone gives 27 + 1 + 100 = 128.
        const qsizetype end = p + 27 + segments + bodySize;
        page.body = bytes.mid(p + 27 + segments, bodySize);
        // The checksum covers the whole page with its own four bytes at offset 22 taken as zero,
        // so they are cleared in a copy and the caller's bytes stay as they were.
        QByteArray zeroed = bytes.mid(p, end - p);
        qToLittleEndian<quint32>(0, zeroed.data() + 22);
        // Bitwise CRC-32 (poly 0x04C11DB7, no reflection, init 0).
        quint32 crc = 0;
        for (const char c : zeroed) {
            // Without reflection, each byte enters at the top of the register and bits leave from
            // the left. The reflected CRC-32 used by zlib would give other values.
            crc ^= quint32(quint8(c)) << 24;
            for (int k = 0; k < 8; ++k)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        page.computedCrc = crc;
        pages.append(page);
        p = end;
    }
    // Catches both a tail too short to be a header and a last page whose lacing promises more
    // bytes than there are: mid() clips the body, but p still lands past the end.
    EXPECT_EQ(p, bytes.size());
    return pages;
}

PcmBuffer voicePcm()
{
    PcmBuffer pcm;
    pcm.channelData.push_back(DemoMedia::voiceNoteSamples());
    return pcm;
}

// Loudness over the half-open range [from, to). The range must not be empty, as its length is the
// divisor, and both ends must lie within the samples.
double rms(const std::vector<float> &samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

// Packets for tests that look only at framing. They go through mux and the page reader, not
// through the decoder.
QList<QByteArray> dummyPackets(int count, int size = 10)
{
    QList<QByteArray> packets;
    for (int i = 0; i < count; ++i)
        packets.append(QByteArray(size, char(0x08)));
    return packets;
}

// Writes one page with a fresh stream state, so the caller chooses serial, sequence and granule
// freely and can join pages in any order or mix streams. Nothing carries over between calls:
// sequence numbers must be passed in by hand.
QByteArray rawPage(const QList<QByteArray> &packets, qint64 granule, quint32 serial, quint32 sequence, quint8 flags = 0)
{
    WAOggOpus::OggStreamState state;
    state.serial = serial;
    state.pageSequence = sequence;
    WAOggOpus::writePage(packets, granule, flags, state);
    return state.output;
}

} // namespace

TEST(WAOggOpus, EncodedNoteHasTheFramingARealPlayerExpects)
{
    const auto bytes = WAOggOpus::encode(voicePcm(), 24000);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().description().toStdString();
    const QList<Page> pages = pagesOf(*bytes);
    // Guards the direct indexing of pages 0, 1 and 2 below. At fifty packets a page, 361 packets
    // make eight audio pages after the two header pages.
    ASSERT_GE(pages.size(), 4);

    const Page &head = pages[0];
    EXPECT_EQ(head.flags, 0x02);
    EXPECT_EQ(head.sequence, 0u);
    EXPECT_EQ(head.granule, 0);
    ASSERT_EQ(head.body.size(), 19);
    EXPECT_TRUE(head.body.startsWith("OpusHead"));
    EXPECT_EQ(quint8(head.body[8]), 1);
    EXPECT_EQ(quint8(head.body[9]), 1);
    // The header's numbers are little-endian. The pre-skip here is the 312 that the final granule
    // includes, so a change to one must show up in the other.
    EXPECT_EQ(qFromLittleEndian<quint16>(head.body.constData() + 10), 312);
    EXPECT_EQ(qFromLittleEndian<quint32>(head.body.constData() + 12), 48000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(head.body.constData() + 16), 0);
    EXPECT_EQ(quint8(head.body[18]), 0);

    const Page &tags = pages[1];
    EXPECT_EQ(tags.flags, 0x00);
    EXPECT_EQ(tags.sequence, 1u);
    EXPECT_EQ(tags.granule, 0);
    // The explicit length of 24 keeps the zero bytes, at which a plain C string would stop: 8 for
    // the magic, 4 for the vendor length, 8 for the vendor, 4 for an empty comment list. The
    // literal is split so that the C of the name is not read as another hex digit of \x00.
    EXPECT_EQ(tags.body, QByteArray("OpusTags\x08\x00\x00\x00" "Corvalto\x00\x00\x00\x00", 24));

    // 345,600 samples + 312 pre-skip need 361 packets of 960.
    qint64 packets = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page &page = pages[i];
        EXPECT_EQ(page.serial, pages[0].serial);
        EXPECT_NE(page.serial, 0u);
        EXPECT_EQ(page.sequence, quint32(i));
        EXPECT_EQ(page.storedCrc, page.computedCrc) << "page " << i;
        if (i < 2)
            continue;
        // A lacing value below 255 ends a packet, while 255 means that it goes on. Counting the
        // small values therefore counts finished packets, whatever their size.
        for (const char lace : page.lacing)
            packets += quint8(lace) < 255 ? 1 : 0;
        const bool last = i == pages.size() - 1;
        EXPECT_EQ(page.flags, last ? 0x04 : 0x00);
        // A middle page's granule is the running total of decoded samples, pre-skip included. The
        // last one gives the true end instead: 345,600 + 312 = 345,912, not 361 × 960 = 346,560,
        // which is how a player knows to drop the final padding of 648 samples.
        EXPECT_EQ(page.granule, last ? 345'912 : packets * 960);
    }
    EXPECT_EQ(packets, 361);
    EXPECT_EQ(pages[2].granule, 48'000);
}

TEST(WAOggOpus, OurDemuxerAndDecoderReadTheNoteBack)
{
    const PcmBuffer input = voicePcm();
    const auto bytes = WAOggOpus::encode(input, 24000);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(WAOggOpus::isOggOpus(*bytes));

    const auto stream = OggOpusDemuxer::demux(*bytes);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->channels, 1);
    EXPECT_EQ(stream->preSkip, 312);
    EXPECT_EQ(stream->finalGranule, 345'912);
    EXPECT_EQ(stream->packets.size(), 361);

    const auto pcm = WAOggOpus::decode(*bytes);
    ASSERT_TRUE(pcm.has_value()) << pcm.error().description().toStdString();
    ASSERT_EQ(pcm->channelCount(), 1);
    // The decoder has to cut at both ends to get here: of 346,560 decoded samples the first 312 go
    // as pre-skip, and what lies past the final granule goes as padding.
    ASSERT_EQ(pcm->frameLength(), 345'600);
    // Lossy, but the loud and the quiet stretches stay where they were.
    const auto &in = input.channelData[0];
    const auto &out = pcm->channelData[0];
    // The first 96,000 samples are two seconds at 48 kHz. Comparing levels over fixed stretches,
    // rather than sample by sample, allows for the codec's changes to the waveform but still
    // notices audio that was lost or shifted into the pause.
    const double loudIn = rms(in, 0, 96'000), loudOut = rms(out, 0, 96'000);
    EXPECT_NEAR(loudOut, loudIn, loudIn * 0.35);
    EXPECT_LT(rms(out, 100'000, 113'000), loudOut * 0.3);  // 2.08–2.35 s: the pause
}

// Needs opusinfo and opusdec on the PATH. They are an outside opinion on the format, which our own
// writer and demuxer could otherwise agree on and both get wrong.
TEST(WAOggOpus, OpusToolsAcceptTheNote)
{
    const auto bytes = WAOggOpus::encode(voicePcm(), 24000);
    ASSERT_TRUE(bytes.has_value());
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("note.opus"));
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    // Closing flushes the buffered bytes, so opusinfo, which runs as another process, finds the
    // complete file.
    file.close();

    QProcess info;
    info.start(QStringLiteral("opusinfo"), {note});
    // This is also false when the program could not be started, so a machine without the tools
    // fails here and not on the empty report.
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString report = QString::fromUtf8(info.readAllStandardOutput() + info.readAllStandardError());
    EXPECT_EQ(info.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Pre-skip: 312"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Encoded with Corvalto"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Channels: 1"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("ERROR"), Qt::CaseInsensitive)) << report.toStdString();

    const QString wav = dir.filePath(QStringLiteral("note.wav"));
    QProcess dec;
    // Asking for 48 kHz keeps the tool from choosing another output rate, so the frame count can
    // be compared directly with the input.
    dec.start(QStringLiteral("opusdec"), {QStringLiteral("--quiet"), QStringLiteral("--rate"), QStringLiteral("48000"), note, wav});
    ASSERT_TRUE(dec.waitForFinished(20000));
    EXPECT_EQ(dec.exitCode(), 0) << dec.readAllStandardError().toStdString();
    QFile decoded(wav);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    const auto pcm = WAOggOpus::readWav(decoded.readAll());
    ASSERT_TRUE(pcm.has_value());
    // opusdec drops the pre-skip and trims to the final granule: exactly the input.
    EXPECT_EQ(pcm->frameLength(), 345'600);
}

// A packet's length is written as as many 255s as fit, then the remainder, which must be below 255
// to mark the end. Exact multiples therefore need a closing zero: 510 becomes 255, 255, 0, and an
// empty packet is a single 0.
TEST(WAOggOpus, LacingOfOnePacket)
{
    struct Case {
        int size;
        QByteArray lacing;
    };
    const Case cases[] = {
        {0, QByteArray("\x00", 1)},
        {100, QByteArray("\x64", 1)},
        {254, QByteArray("\xFE", 1)},
        {255, QByteArray("\xFF\x00", 2)},
        {510, QByteArray("\xFF\xFF\x00", 3)},
    };
    for (const Case &c : cases) {
        const auto bytes = WAOggOpus::mux({QByteArray(c.size, 'x')}, 1, 312, 100);
        ASSERT_TRUE(bytes.has_value());
        const QList<Page> pages = pagesOf(*bytes);
        ASSERT_EQ(pages.size(), 3);
        EXPECT_EQ(pages[2].lacing, c.lacing) << "packet of " << c.size;
        EXPECT_EQ(pages[2].body.size(), c.size);
    }
}

// The final granule is the smaller of samples plus pre-skip and what the packets can hold. 95,500
// + 312 = 95,812 fits in 100 packets, but 96,000 + 312 = 96,312 is held to 100 × 960 = 96,000.
// With 51 packets the first page closes at 50 × 960 = 48,000 and the second carries only one.
TEST(WAOggOpus, PagesCloseAtFiftyPacketsAndTheLastGranuleMarksTheEnd)
{
    struct Case {
        int packets;
        qint64 samples;
        QList<qint64> audioGranules;
    };
    const Case cases[] = {
        {100, 95'500, {48'000, 95'812}},
        {100, 96'000, {48'000, 96'000}},
        {51, 48'000, {48'000, 48'312}},
        {1, 100, {412}},
    };
    for (const Case &c : cases) {
        const auto bytes = WAOggOpus::mux(dummyPackets(c.packets), 1, 312, c.samples, 77);
        ASSERT_TRUE(bytes.has_value());
        const QList<Page> pages = pagesOf(*bytes);
        QList<qint64> granules;
        // Starts at 2 because the first two pages are the headers, whose granules are not audio
        // positions.
        for (qsizetype i = 2; i < pages.size(); ++i)
            granules.append(pages[i].granule);
        EXPECT_EQ(granules, c.audioGranules) << c.packets << " packets, " << c.samples << " samples";
        EXPECT_EQ(pages.last().flags, 0x04);
        EXPECT_EQ(pages.first().serial, 77u);
    }
    // 300-byte packets take two lacing values each; no page exceeds 255.
    const auto big = WAOggOpus::mux(dummyPackets(200, 300), 1, 312, 192'000, 5);
    ASSERT_TRUE(big.has_value());
    for (const Page &page : pagesOf(*big))
        EXPECT_LE(page.lacing.size(), 255);
    // 65,025 is 255 × 255, so this packet would need 255 full lacing values and a closing zero:
    // 256, one more than a page can hold. The muxer refuses it and does not split it over two
    // pages.
    EXPECT_FALSE(WAOggOpus::mux({QByteArray(65'025, 'x')}, 1, 312, 960).has_value());
}

TEST(WAOggOpus, RecognisesOggOpusByItsFirstBytes)
{
    // Builds a buffer with the two markers at chosen places and zeros elsewhere. With 36 bytes the
    // second marker still fits whole, at 28 to 35, yet the answer is no: at least 37 bytes are
    // required.
    const auto make = [](qsizetype size, qsizetype headAt) {
        QByteArray bytes(size, '\0');
        bytes.replace(0, 4, "OggS");
        bytes.replace(headAt, 8, "OpusHead");
        return bytes.left(size);
    };
    struct Case {
        QByteArray bytes;
        bool expected;
    };
    const Case cases[] = {
        {make(37, 28), true},
        {make(36, 28), false},
        {make(100, 72), true},   // ends at byte 80
        {make(100, 73), false},  // starts after byte 72
        {QByteArray(100, 'x'), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WAOggOpus::isOggOpus(c.bytes), c.expected) << c.bytes.size();
}

// The first page of the Opus stream fixes the serial to follow. Packets of serial 22 are left out,
// and so is its granule of 5,000, which would otherwise replace 1,920 as the final position. The
// leading text ends in a near miss of the capture pattern, so the search must compare all four
// bytes.
TEST(WAOggOpus, DemuxerSkipsGarbageAndForeignStreams)
{
    const QByteArray head = WAOggOpus::opusHead(2, 100);
    const QByteArray tags = WAOggOpus::opusTags();
    QByteArray bytes = QByteArray("garbage before the stream OggX");
    bytes += rawPage({head}, 0, 11, 0, 0x02);
    bytes += rawPage({QByteArray("foreign")}, 999, 22, 0, 0x02);
    bytes += rawPage({tags}, 0, 11, 1);
    bytes += rawPage({QByteArray("a"), QByteArray("bb")}, 1920, 11, 2);
    bytes += rawPage({QByteArray("other"), QByteArray("stream")}, 5000, 22, 1);
    bytes += rawPage({QByteArray("ccc")}, -1, 11, 3, 0x04);

    const auto stream = OggOpusDemuxer::demux(bytes);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->channels, 2);
    EXPECT_EQ(stream->preSkip, 100);
    EXPECT_EQ(stream->packets, (QList<QByteArray>{"a", "bb", "ccc"}));
    EXPECT_EQ(stream->finalGranule, 1920);  // -1 leaves it unchanged

    // A packet continued across two pages is joined.
    QByteArray joined = rawPage({head}, 0, 3, 0, 0x02) + rawPage({tags}, 0, 3, 1);
    // Lacing [255] alone: the packet goes on on the next page.
    const QByteArray whole = rawPage({QByteArray(255, 'p')}, -1, 3, 2);
    // The writer would end a 255-byte packet with a zero lace. Here the header is kept up to the
    // segment count at byte 26, and the count and table are replaced by one single 255, which
    // leaves the packet open. The stored checksum still belongs to the page as first written, so
    // this case relies on the demuxer not rejecting pages by checksum.
    const QByteArray first = whole.left(26) + char(1) + char(255) + QByteArray(255, 'p');
    joined += first + rawPage({QByteArray("q")}, 960, 3, 3);
    const auto continued = OggOpusDemuxer::demux(joined);
    ASSERT_TRUE(continued.has_value());
    ASSERT_EQ(continued->packets.size(), 1);
    EXPECT_EQ(continued->packets[0], QByteArray(255, 'p') + "q");
}

TEST(WAOggOpus, StreamsThatAreNotOggOpus)
{
    const QByteArray head = WAOggOpus::opusHead(1, 312);
    // In order: nothing at all, one byte less than a page header, a head with no tags packet after
    // it, a head of 8 bytes where 19 are written normally, and a first packet of the right length
    // without the magic.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray(26, 'O'),
        rawPage({head}, 0, 1, 0, 0x02),                                        // one packet only
        rawPage({QByteArray("OpusHead")}, 0, 1, 0) + rawPage({QByteArray("t")}, 0, 1, 1),  // head too short
        rawPage({QByteArray(19, 'x')}, 0, 1, 0) + rawPage({QByteArray("t")}, 0, 1, 1),
    };
    for (const QByteArray &bytes : cases) {
        const auto stream = OggOpusDemuxer::demux(bytes);
        ASSERT_FALSE(stream.has_value());
        EXPECT_EQ(stream.error().kind, WAOggOpus::CodecError::Kind::notOggOpus);
        EXPECT_EQ(stream.error().description(), QStringLiteral("El audio no es Ogg Opus"));
    }
    // A stream of the two header packets only decodes to nothing.
    const auto empty = WAOggOpus::decode(rawPage({head}, 0, 1, 0, 0x02) + rawPage({WAOggOpus::opusTags()}, 0, 1, 1));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->frameLength(), 0);
}

// The limit counts samples over all channels: 86,400,000 is 30 minutes of mono at 48 kHz, and
// stereo reaches it at half the granule, 43,200,000. Each stream holds just one tiny packet, so
// the refusal rests on the claimed position and not on the amount of data.
TEST(WAOggOpus, FinalGranuleBeyondTheLimitsIsRefused)
{
    struct Case {
        int channels;
        qint64 granule;
        bool refused;
    };
    const Case cases[] = {
        {1, 86'400'001, true},
        {1, 86'400'000, false},
        {2, 43'200'001, true},
        {2, 43'200'000, false},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = rawPage({WAOggOpus::opusHead(c.channels, 312)}, 0, 9, 0, 0x02)
            + rawPage({WAOggOpus::opusTags()}, 0, 9, 1) + rawPage({QByteArray("\xF8\xFF\xFE", 3)}, c.granule, 9, 2, 0x04);
        const auto pcm = WAOggOpus::decode(bytes);
        EXPECT_EQ(!pcm.has_value(), c.refused) << c.channels << " " << c.granule;
        if (!pcm) {
            EXPECT_EQ(pcm.error().description(),
                      QStringLiteral("No se pudo decodificar el audio: audio demasiado largo"));
        }
    }
}

// Thousands of empty packets and no granule position: the old estimate of
// 5,760 frames per packet reserved the 30-minute maximum for a few KB.
TEST(WAOggOpus, CraftedNoteWithoutGranuleReservesOnlyWhatItsPacketsHold)
{
    QByteArray bytes = rawPage({WAOggOpus::opusHead(1, 312)}, 0, 4, 0, 0x02) + rawPage({WAOggOpus::opusTags()}, 0, 4, 1);
    quint32 sequence = 2;
    for (int page = 0; page < 100; ++page)
        bytes += rawPage(QList<QByteArray>(255, QByteArray()), -1, 4, sequence++);
    bytes += rawPage({QByteArray("\xF8\xFF\xFE", 3)}, -1, 4, sequence++, 0x04);  // one real 20 ms frame
    ASSERT_LT(bytes.size(), 40'000);

    const auto stream = OggOpusDemuxer::demux(bytes);
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->packets.size(), 25'501);
    EXPECT_EQ(stream->finalGranule, 0);
    // The empty packets add nothing to the capacity; only the 20 ms frame counts, with 960
    // samples. The pre-skip is not taken off here but after decoding.
    EXPECT_EQ(WAOggOpus::decodeCapacity(*stream), 960);

    const auto pcm = WAOggOpus::decode(bytes);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->frameLength(), 960 - 312);
}

TEST(WAOggOpus, PreSkipLongerThanTheAudioGivesAnEmptyBuffer)
{
    PcmBuffer pcm;
    pcm.channelData.push_back(std::vector<float>(960, 0.1f));
    const auto encoded = WAOggOpus::encode(pcm, 24000);
    ASSERT_TRUE(encoded.has_value());
    auto stream = OggOpusDemuxer::demux(*encoded);
    ASSERT_TRUE(stream.has_value());
    // Reuses real encoded packets so that decoding itself succeeds. 65,535 is the largest pre-skip
    // its 16-bit field can hold, far more than the two packets' 1,920 samples, so the cut must
    // stop at the end of the audio.
    const auto remuxed = WAOggOpus::mux(stream->packets, 1, 65535, 960);
    ASSERT_TRUE(remuxed.has_value());
    const auto decoded = WAOggOpus::decode(*remuxed);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->frameLength(), 0);
}

TEST(WAOggOpus, EncodeRefusesNothingToEncodeAndResamplesOtherFormats)
{
    const auto nothing = WAOggOpus::encode(PcmBuffer{}, 24000);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().description(), QStringLiteral("No se pudo codificar el audio: sin paquetes"));

    PcmBuffer stereo;
    stereo.sampleRate = 16000;
    stereo.channelData = {std::vector<float>(16000, 0.2f), std::vector<float>(16000, -0.2f)};
    // One second stays one second: 16,000 frames at 16 kHz become 48,000 at 48 kHz, with the two
    // channels reduced to one. The encoder does this conversion itself, as the granule of the
    // stereo input shows below.
    const PcmBuffer voice = WAOggOpus::resampleToVoiceFormat(stereo);
    EXPECT_EQ(voice.channelCount(), 1);
    EXPECT_EQ(voice.sampleRate, 48000);
    EXPECT_EQ(voice.frameLength(), 48000);
    const auto encoded = WAOggOpus::encode(stereo, 24000);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(OggOpusDemuxer::demux(*encoded)->finalGranule, 312 + 48000);
}

TEST(WAOggOpus, PlayableFileIsDecodedOnceAndRewrittenWhenDamaged)
{
    QTemporaryDir dir;
    const auto bytes = WAOggOpus::encode(voicePcm(), 24000);
    ASSERT_TRUE(bytes.has_value());
    // Long and with a slash, so it could not serve as a file name directly. The stem has 64
    // characters whatever the key's length.
    const QString key = QString(200, QLatin1Char('a')) + QStringLiteral("nota/1");

    const auto first = WAOggOpus::playableFilePath(*bytes, key, dir.path());
    ASSERT_TRUE(first.has_value()) << first.error().description().toStdString();
    EXPECT_EQ(QFileInfo(*first).fileName(), wa::keyFileStem(key) + QStringLiteral(".wav"));
    EXPECT_EQ(QFileInfo(*first).fileName().size(), 64 + 4);
    // The mask covers Qt's group and other bits, so the decoded audio may be open to its owner
    // only.
    EXPECT_EQ(QFile::permissions(*first) & 0x0077, 0);
    const auto wav = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return WAOggOpus::readWav(f.readAll());
    };
    ASSERT_TRUE(wav(*first).has_value());
    EXPECT_EQ(wav(*first)->frameLength(), 345'600);

    // The same key: the same file, not decoded again (garbage in would fail).
    const auto again = WAOggOpus::playableFilePath(QByteArray("not ogg"), key, dir.path());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);

    // A truncated file is not trusted.
    QFile::resize(*first, 1000);
    const auto repaired = WAOggOpus::playableFilePath(*bytes, key, dir.path());
    ASSERT_TRUE(repaired.has_value());
    ASSERT_TRUE(wav(*repaired).has_value());
    EXPECT_EQ(wav(*repaired)->frameLength(), 345'600);
}

// Keys that share their last 120 characters, or differ only in a character
// a cut or an encoding could merge, are different notes: each is decoded
// from its own bytes, so one customer never hears another's audio.
TEST(WAOggOpus, PlayableFilesOfDifferentKeysNeverShareAFile)
{
    QTemporaryDir dir;
    PcmBuffer quiet, loud;
    quiet.channelData.push_back(std::vector<float>(9600, 0.02f));
    loud.channelData.push_back(std::vector<float>(19200, 0.5f));
    const auto quietBytes = WAOggOpus::encode(quiet, 24000);
    const auto loudBytes = WAOggOpus::encode(loud, 24000);
    ASSERT_TRUE(quietBytes && loudBytes);
    // At 130 characters the tail is longer than the shared 120, so the customer prefix, the only
    // difference, lies outside them.
    const QString tail(130, QLatin1Char('x'));
    // Each pair aims at one way of merging keys: keeping only the end, cutting between the halves
    // of a surrogate pair, replacing lone surrogates with the same substitute character, and
    // percent-encoding, where a space turns into %20.
    const struct {
        QString a;
        QString b;
    } pairs[] = {
        {QStringLiteral("cliente-1/") + tail, QStringLiteral("cliente-2/") + tail},
        {QString::fromUtf8("a\xF0\x9F\x98\x80"), QString::fromUtf8("a\xF0\x9F\x98\x81")},
        {QStringLiteral("a") + QChar(0xD83D), QStringLiteral("a") + QChar(0xD83E)},  // lone surrogates
        {QStringLiteral("nota 1"), QStringLiteral("nota%201")},
    };
    for (const auto &pair : pairs) {
        const auto first = WAOggOpus::playableFilePath(*quietBytes, pair.a, dir.path());
        const auto second = WAOggOpus::playableFilePath(*loudBytes, pair.b, dir.path());
        ASSERT_TRUE(first && second) << pair.a.toStdString();
        EXPECT_NE(*first, *second) << pair.a.toStdString();
        QFile f(*second);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto pcm = WAOggOpus::readWav(f.readAll());
        ASSERT_TRUE(pcm.has_value());
        // The two notes differ in length so that the file tells whose audio it holds: 9,600 frames
        // here would mean that the second key was given the first one's WAV.
        EXPECT_EQ(pcm->frameLength(), 19200) << pair.b.toStdString();
    }
}

/*
 * Turns recorded sound into Ogg Opus voice notes and received Ogg Opus back into WAV files that
 * can be played. Outgoing audio goes from readWav through resampleToVoiceFormat to encode, whose
 * packets mux frames into pages with writePage and crc32. Incoming bytes go from the demuxer
 * through decode to wavBytes, and playableFilePath keeps the result on disk under a name made from
 * a key. Positions in both directions count samples at 48 kHz and include the encoder's pre-skip,
 * so mux adds it to the final granule and decode cuts it off again. The one state carried between
 * pages is the OggStreamState, which holds the serial, the next page number and the bytes written
 * so far.
 */
#include "chat/WAOggOpus.h"

#include "chat/WATempFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <opus.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace WAOggOpus {

namespace {

using Kind = CodecError::Kind;

CodecError err(Kind kind, const QString &detail = {})
{
    return CodecError{kind, detail};
}

// Each entry is the remainder of one byte placed in the top eight bits and shifted out most
// significant bit first, as Ogg requires. Entry 1 starts as 0x01000000, reaches 0x80000000 after
// seven shifts, and the eighth folds in the polynomial to give 0x04C11DB7.
constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        table[i] = r;
    }
    return table;
}

constexpr auto kCrcTable = makeCrcTable();

// Frames per channel at 48 kHz: 86,400,000 is 30 minutes of mono, and half of that, 15 minutes, of
// stereo. Both come to the same number of floats, so the memory for decoded sound has one ceiling
// whatever the channel count.
constexpr qint64 kMonoFrameLimit = 86'400'000;
constexpr qint64 kStereoFrameLimit = 43'200'000;
constexpr int kMaxPacketsPerPage = 50;

void appendLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Lets unique_ptr free the libopus state on each early error return.
struct EncoderDeleter {
    void operator()(OpusEncoder *e) const { opus_encoder_destroy(e); }
};
struct DecoderDeleter {
    void operator()(OpusDecoder *d) const { opus_decoder_destroy(d); }
};

// "wa-voice" inside the chat's per-user temporary folder, owner-only.
QString voiceFolder()
{
    const QString base = wa::temporaryDirectory();
    if (base.isEmpty())
        return {};
    const QString path = base + QStringLiteral("/wa-voice");
    constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFileInfo info(path);
    // A link or a plain file under this name is refused, so notes are not written through it to
    // some other place.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return {};
    // mkdir also returns false when the folder is already there; its permissions are then set back
    // to owner-only. The check after it tells that case from a real failure, which gives an empty
    // path.
    if (!QDir().mkdir(path, kPrivateDir))
        QFile::setPermissions(path, kPrivateDir);
    return QFileInfo(path).isDir() ? path : QString();
}

// QSaveFile writes to a temporary file and renames it on commit, so a failed or short write leaves
// an earlier file at this path as it was. The permissions are narrowed before any sound is
// written.
bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

// The Ogg variant: it starts at zero, is not bit-reflected and has no final inversion, so the
// CRC-32 of zlib gives other values and cannot stand in for it.
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0;
    for (const char c : bytes)
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ static_cast<uchar>(c)) & 0xFF];
    return crc;
}

// The 19-byte identification header: version 1, channels, pre-skip, input rate, output gain 0 and
// mapping family 0. Every multi-byte number is little-endian.
QByteArray opusHead(int channels, int preSkip)
{
    QByteArray head("OpusHead");
    head.append(char(1));
    head.append(char(channels));
    appendLe16(head, static_cast<quint16>(preSkip));
    appendLe32(head, 48000);
    appendLe16(head, 0);
    head.append(char(0));
    return head;
}

// The comment header that must follow OpusHead: the vendor string with its length in front, then a
// count of zero user comments.
QByteArray opusTags()
{
    QByteArray tags("OpusTags");
    const QByteArray vendor(kVendor);
    appendLe32(tags, static_cast<quint32>(vendor.size()));
    tags.append(vendor);
    appendLe32(tags, 0);
    return tags;
}

// Appends one page to the state's output and moves its page number on. The granule is the position
// at the end of the last packet in the page. The caller must keep the packets within 255 lacing
// values, since their count is stored in a single byte.
void writePage(const QList<QByteArray> &packets, qint64 granule, quint8 flags, OggStreamState &state)
{
    QByteArray lacing;
    QByteArray body;
    for (const QByteArray &packet : packets) {
        // A packet's length is written as a run of 255s closed by a smaller value: 600 bytes give
        // 255, 255, 90. A length that is an exact multiple needs the closing zero, so 255 bytes
        // give 255, 0; without it a reader would take the next packet as part of this one.
        qsizetype left = packet.size();
        while (left >= 255) {
            lacing.append(char(255));
            left -= 255;
        }
        lacing.append(char(left));
        body.append(packet);
    }
    QByteArray page("OggS");
    page.append(char(0));
    page.append(char(flags));
    char g[8];
    qToLittleEndian(granule, g);
    page.append(g, 8);
    appendLe32(page, state.serial);
    appendLe32(page, state.pageSequence);
    // The checksum covers the whole page with its own field set to zero, so four zero bytes hold
    // the place until the page is complete. They sit at offset 22: 4 for the magic, 1 version, 1
    // flags, 8 granule, 4 serial and 4 page number.
    appendLe32(page, 0);
    page.append(char(lacing.size()));
    page.append(lacing);
    page.append(body);
    qToLittleEndian(crc32(page), page.data() + 22);
    state.output.append(page);
    ++state.pageSequence;
}

std::expected<QByteArray, CodecError> mux(const QList<QByteArray> &packets, int channels, int preSkip,
                                          qint64 sampleCount, quint32 serial)
{
    // The header has one byte for the channels and two for the pre-skip; larger values would be
    // cut off silently.
    if (channels < 0 || channels > 255 || preSkip < 0 || preSkip > 65535)
        return std::unexpected(err(Kind::encodeFailed, QStringLiteral("cabecera")));
    // The largest packet accepted is 65,024 bytes, which takes 254 full lacing values and one
    // closing value; 65,025 would need 256.
    for (const QByteArray &packet : packets) {
        // A packet needing more than one page of lacing cannot be framed
        // without continuation, which this writer never uses.
        if (packet.size() / 255 + 1 > 255)
            return std::unexpected(err(Kind::encodeFailed, QStringLiteral("paquete demasiado grande")));
    }
    OggStreamState state;
    // Zero asks for a random serial. bounded() yields 0 to 4294967294, so adding one covers every
    // other 32-bit value and never gives zero.
    state.serial = serial != 0 ? serial : QRandomGenerator::system()->bounded(4294967295u) + 1u;
    // OpusHead must stand alone on the first page, flagged 0x02 as the beginning of the stream,
    // and the tags finish their own page before any audio. Both carry granule 0.
    writePage({opusHead(channels, preSkip)}, 0, 0x02, state);
    writePage({opusTags()}, 0, 0x00, state);

    const qint64 finalPosition = preSkip + sampleCount;
    QList<QByteArray> page;
    int lacingCount = 0;
    qint64 granule = 0;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        const QByteArray &packet = packets.at(i);
        const int lacesNeeded = static_cast<int>(packet.size() / 255) + 1;
        // The page is written before a packet that would not fit is added. At this point granule
        // already counts every packet in the page and not the new one, which is what the page
        // header must say.
        if (!page.isEmpty() && (lacingCount + lacesNeeded > 255 || page.size() >= kMaxPacketsPerPage)) {
            writePage(page, granule, 0x00, state);
            page.clear();
            lacingCount = 0;
        }
        page.append(packet);
        lacingCount += lacesNeeded;
        // The last page carries the end-of-stream flag 0x04. Its granule is held to the real end
        // of the sound, so players drop the silence that pads the last packet.
        if (i == packets.size() - 1)
            writePage(page, std::min(finalPosition, granule + kFrameSize), 0x04, state);
        granule += kFrameSize;
    }
    return state.output;
}

// Averages all channels into one and brings it to 48 kHz by linear interpolation. Sound already in
// that form is returned unchanged; input without frames, channels or a positive rate gives one
// empty channel.
PcmBuffer resampleToVoiceFormat(const PcmBuffer &pcm)
{
    if (pcm.sampleRate == 48000 && pcm.channelCount() == 1)
        return pcm;
    PcmBuffer out;
    out.channelData.resize(1);
    const qint64 frames = pcm.frameLength();
    if (frames == 0 || pcm.sampleRate <= 0 || pcm.channelCount() == 0)
        return out;
    std::vector<float> mono(static_cast<size_t>(frames), 0.0f);
    for (const auto &channel : pcm.channelData)
        for (qint64 i = 0; i < frames; ++i)
            mono[size_t(i)] += channel[size_t(i)] / float(pcm.channelCount());
    if (pcm.sampleRate == 48000) {
        out.channelData[0] = std::move(mono);
        return out;
    }
    // Input frames per output frame. From 16,000 Hz it is 1/3, so output frame 4 falls at 1.33 and
    // mixes two thirds of input frame 1 with one third of frame 2.
    const double ratio = double(pcm.sampleRate) / 48000.0;
    const auto outFrames = static_cast<qint64>(std::floor(double(frames) / ratio));
    auto &dst = out.channelData[0];
    dst.resize(size_t(outFrames));
    for (qint64 i = 0; i < outFrames; ++i) {
        const double pos = double(i) * ratio;
        const auto i0 = static_cast<qint64>(pos);
        // The last output frames can fall after the final input frame, which then serves as its
        // own neighbour instead of a read past the end.
        const qint64 i1 = std::min(i0 + 1, frames - 1);
        const double f = pos - double(i0);
        dst[size_t(i)] = float(mono[size_t(i0)] * (1.0 - f) + mono[size_t(i1)] * f);
    }
    return out;
}

std::expected<QByteArray, CodecError> encode(const PcmBuffer &input, int bitRate, quint32 serial)
{
    const PcmBuffer pcm = resampleToVoiceFormat(input);
    const qint64 frames = pcm.frameLength();
    if (frames == 0)
        return std::unexpected(err(Kind::encodeFailed, QStringLiteral("sin paquetes")));

    int status = OPUS_OK;
    // The general-audio mode at a moderate complexity: a minute of voice
    // encodes several times faster than with the speech coder at full
    // effort, at the same bit rate and with the same 312-sample look-ahead.
    std::unique_ptr<OpusEncoder, EncoderDeleter> encoder(
        opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &status));
    if (!encoder || status != OPUS_OK)
        return std::unexpected(err(Kind::converterUnavailable));
    if (opus_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(bitRate)) != OPUS_OK)
        return std::unexpected(err(Kind::encodeFailed, QString::fromUtf8(opus_strerror(OPUS_BAD_ARG))));
    opus_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY(3));
    // The look-ahead is what the file header declares as pre-skip. A library that reports another
    // value is refused, because the start of every note would be trimmed by the wrong amount.
    opus_int32 lookahead = 0;
    if (opus_encoder_ctl(encoder.get(), OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK || lookahead != kPreSkip)
        return std::unexpected(err(Kind::converterUnavailable));

    // Enough packets to carry the encoder's look-ahead as well, so the last
    // real sample comes out; the final granule marks where the audio ends.
    const qint64 packetCount = (frames + kPreSkip + kFrameSize - 1) / kFrameSize;
    const std::vector<float> &samples = pcm.channelData.front();
    QList<QByteArray> packets;
    packets.reserve(packetCount);
    std::array<float, kFrameSize> frame{};
    std::array<unsigned char, 1500> buffer{};
    for (qint64 n = 0; n < packetCount; ++n) {
        const qint64 first = n * kFrameSize;
        // Past the end of the input the difference turns negative and is held at zero. Such a
        // packet is pure silence, fed in only to push the delayed last samples out of the encoder.
        const qint64 available = std::clamp<qint64>(frames - first, 0, kFrameSize);
        std::fill(frame.begin(), frame.end(), 0.0f);
        if (available > 0)
            std::copy_n(samples.begin() + first, available, frame.begin());
        const opus_int32 size = opus_encode_float(encoder.get(), frame.data(), kFrameSize, buffer.data(),
                                                  static_cast<opus_int32>(buffer.size()));
        if (size < 0)
            return std::unexpected(err(Kind::encodeFailed, QString::fromUtf8(opus_strerror(size))));
        packets.append(QByteArray(reinterpret_cast<const char *>(buffer.data()), size));
    }
    if (packets.isEmpty())
        return std::unexpected(err(Kind::encodeFailed, QStringLiteral("sin paquetes")));
    // The unpadded frame count is passed on, from which mux works out the final granule.
    return mux(packets, 1, kPreSkip, frames, serial);
}

std::expected<EncodedFile, CodecError> encodeFile(const QString &path, int bitRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(err(Kind::encodeFailed, file.errorString()));
    const auto pcm = readWav(file.readAll());
    if (!pcm)
        return std::unexpected(err(Kind::encodeFailed, QStringLiteral("buffer")));
    // Converted here as well as in encode, because the duration is counted in 48 kHz frames:
    // 96,000 of them are 2.0 seconds.
    const PcmBuffer voice = resampleToVoiceFormat(*pcm);
    auto bytes = encode(voice, bitRate);
    if (!bytes)
        return std::unexpected(bytes.error());
    return EncodedFile{*bytes, double(voice.frameLength()) / 48000.0};
}

// A quick look at the start of the data, without demuxing. In a file made by mux the name stands
// at offset 28, after 27 fixed header bytes and one lacing value. A match does not promise that
// decode will succeed.
bool isOggOpus(const QByteArray &data)
{
    return data.size() >= 37 && data.startsWith("OggS") && data.left(80).contains("OpusHead");
}

// How many frames per channel to reserve before decoding. Packets whose length cannot be read add
// nothing, and a positive final granule lowers the sum: 96,000 frames in the packets with a
// granule of 90,000 reserve 90,000.
qint64 decodeCapacity(const OggOpusDemuxer::Stream &stream)
{
    const qint64 limit = stream.channels < 2 ? kMonoFrameLimit : kStereoFrameLimit;
    // Sized from what the packets present really hold: a note of empty or
    // tiny packets without a granule position must not reserve hundreds of
    // megabytes on the strength of a 5,760-frames-per-packet guess.
    qint64 present = 0;
    for (const QByteArray &packet : stream.packets) {
        if (packet.isEmpty())
            continue;
        const int n = opus_packet_get_nb_samples(reinterpret_cast<const unsigned char *>(packet.constData()),
                                                 static_cast<opus_int32>(packet.size()), 48000);
        if (n > 0)
            present += n;
        if (present >= limit)
            break;
    }
    qint64 capacity = std::min(present, limit);
    if (stream.finalGranule > 0)
        capacity = std::min(capacity, stream.finalGranule);
    return capacity;
}

std::expected<PcmBuffer, CodecError> decode(const QByteArray &data)
{
    auto demuxed = OggOpusDemuxer::demux(data);
    if (!demuxed)
        return std::unexpected(demuxed.error());
    const OggOpusDemuxer::Stream &stream = *demuxed;
    // The decoder can mix to either layout, so a stream with more than two channels declared is
    // also asked for as stereo.
    const int channels = stream.channels < 2 ? 1 : 2;
    const qint64 limit = channels == 1 ? kMonoFrameLimit : kStereoFrameLimit;
    // A declared length over the limit is refused before anything is allocated. The loop below
    // checks the limit again, since the granule may be absent or smaller than what the packets
    // hold.
    if (stream.finalGranule > limit)
        return std::unexpected(err(Kind::decodeFailed, QStringLiteral("audio demasiado largo")));

    const qint64 capacity = decodeCapacity(stream);

    int status = OPUS_OK;
    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder(opus_decoder_create(48000, channels, &status));
    if (!decoder || status != OPUS_OK)
        return std::unexpected(err(Kind::converterUnavailable));

    PcmBuffer out;
    out.channelData.resize(size_t(channels));
    for (auto &c : out.channelData)
        c.reserve(size_t(capacity));
    // 5,760 frames are 120 ms at 48 kHz, the longest an Opus packet can last.
    std::vector<float> chunk(size_t(5760 * channels));
    qint64 decoded = 0;
    for (const QByteArray &packet : stream.packets) {
        if (decoded >= limit)
            break;
        // libopus takes an empty payload for a lost packet and would invent sound to cover it.
        if (packet.isEmpty())
            continue;
        const int n = opus_decode_float(decoder.get(), reinterpret_cast<const unsigned char *>(packet.constData()),
                                        static_cast<opus_int32>(packet.size()), chunk.data(), 5760, 0);
        // One packet that cannot be decoded fails the whole note; no partial sound is returned.
        if (n < 0)
            return std::unexpected(err(Kind::decodeFailed, QString::fromUtf8(opus_strerror(n))));
        const qint64 take = std::min<qint64>(n, limit - decoded);
        for (int c = 0; c < channels; ++c)
            for (qint64 i = 0; i < take; ++i)
                out.channelData[size_t(c)].push_back(chunk[size_t(i * channels + c)]);
        decoded += take;
    }

    // Both cuts are positions from the start of the decoded sound. With 96,000 frames decoded, a
    // pre-skip of 312 and a final granule of 95,312, frames 312 to 95,311 stay, which is 95,000.
    const qint64 start = std::min<qint64>(stream.preSkip, decoded);
    qint64 end = (stream.finalGranule > 0 && stream.finalGranule < decoded) ? stream.finalGranule : decoded;
    // A granule smaller than the pre-skip would put the end before the start and make the erase
    // below invalid; the result is an empty buffer instead.
    end = std::max(end, start);
    for (auto &c : out.channelData) {
        c.resize(size_t(end));
        c.erase(c.begin(), c.begin() + start);
        c.shrink_to_fit();
    }
    return out;
}

// Writes 16-bit PCM behind a 44-byte header. A buffer without channels is written as mono, so the
// header still describes a valid format.
QByteArray wavBytes(const PcmBuffer &pcm)
{
    const int channels = std::max(1, pcm.channelCount());
    const qint64 frames = pcm.frameLength();
    const quint32 dataSize = static_cast<quint32>(frames * channels * 2);
    QByteArray out("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36.
    appendLe32(out, 36 + dataSize);
    out.append("WAVEfmt ");
    appendLe32(out, 16);
    appendLe16(out, 1);
    appendLe16(out, static_cast<quint16>(channels));
    appendLe32(out, static_cast<quint32>(pcm.sampleRate));
    appendLe32(out, static_cast<quint32>(pcm.sampleRate * channels * 2));
    appendLe16(out, static_cast<quint16>(channels * 2));
    appendLe16(out, 16);
    out.append("data");
    appendLe32(out, dataSize);
    const qsizetype header = out.size();
    out.resize(header + dataSize);
    char *dst = out.data() + header;
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float v = pcm.channelCount() ? pcm.channelData[size_t(c)][size_t(i)] : 0.0f;
            // Clamping comes before the conversion, since a decoded sample may exceed 1.0 and
            // would wrap to the opposite sign: 1.2 becomes 32767.
            const auto s = static_cast<qint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
            qToLittleEndian(s, dst);
            dst += 2;
        }
    }
    return out;
}

// Walks the chunks until the data chunk and returns its samples as one float vector per channel.
// It takes 16-bit integer or 32-bit float samples, 1 to 8 channels and rates up to 384,000 Hz;
// anything else gives nullopt.
std::optional<PcmBuffer> readWav(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    int format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    qsizetype p = 12;
    while (p + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(p, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + p + 4);
        const qsizetype body = p + 8;
        // A chunk that claims more bytes than remain means a truncated file. playableFilePath
        // relies on this to tell a half-written result from a whole one.
        if (qint64(size) > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            format = qFromLittleEndian<quint16>(bytes.constData() + body);
            channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
            // 0xFFFE marks the extensible format, where the real code is in the first two bytes of
            // the subformat at offset 24; hence the need for 26 bytes.
            if (format == 0xFFFE && size >= 26)
                format = qFromLittleEndian<quint16>(bytes.constData() + body + 24);
        } else if (id == "data") {
            // The format chunk must come before the data. If it has not been seen, these values
            // are still zero and the file is refused here.
            const bool pcm16 = format == 1 && bits == 16;
            const bool float32 = format == 3 && bits == 32;
            if (!(pcm16 || float32) || channels < 1 || channels > 8 || rate == 0 || rate > 384000)
                return std::nullopt;
            const int frameBytes = channels * bits / 8;
            // Only whole frames count; odd bytes left at the end of the data are ignored.
            const qint64 frames = size / frameBytes;
            PcmBuffer pcm;
            pcm.sampleRate = static_cast<int>(rate);
            pcm.channelData.assign(size_t(channels), std::vector<float>(size_t(frames)));
            const char *src = bytes.constData() + body;
            for (qint64 i = 0; i < frames; ++i) {
                for (int c = 0; c < channels; ++c) {
                    float v;
                    if (pcm16) {
                        v = float(qFromLittleEndian<qint16>(src)) / 32768.0f;
                        src += 2;
                    } else {
                        v = qFromLittleEndian<float>(src);
                        src += 4;
                    }
                    pcm.channelData[size_t(c)][size_t(i)] = v;
                }
            }
            return pcm;
        }
        // Chunks are padded to an even length that their size does not include: a 5-byte chunk
        // with its body at 20 is followed by the next one at 26.
        p = body + size + (size & 1);
    }
    return std::nullopt;
}

std::expected<QString, CodecError> playableFilePath(const QByteArray &data, const QString &key,
                                                    const QString &folder)
{
    // A folder given by the caller is used as it is; only the default one is created here.
    const QString dir = folder.isEmpty() ? voiceFolder() : folder;
    if (dir.isEmpty())
        return std::unexpected(err(Kind::decodeFailed, QStringLiteral("carpeta temporal")));
    // The name depends on the key alone, and an intact file found under it is returned without
    // looking at the data. A key must therefore stand for one recording only.
    const QString path = dir + QLatin1Char('/') + wa::keyFileStem(key) + QStringLiteral(".wav");

    // Reuse only an intact earlier result; a truncated or foreign file is
    // decoded and written again.
    if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && readWav(existing.readAll()))
            return path;
    }
    auto pcm = decode(data);
    if (!pcm)
        return std::unexpected(pcm.error());
    if (!writePrivateFile(path, wavBytes(*pcm)))
        return std::unexpected(err(Kind::decodeFailed, QStringLiteral("no se pudo escribir el archivo")));
    return path;
}

} // namespace WAOggOpus

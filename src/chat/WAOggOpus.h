#pragma once

#include "chat/OggOpusDemuxer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <vector>

// Non-interleaved float PCM: one sample vector per channel, all the same length.
struct PcmBuffer {
    int sampleRate = 48000;
    std::vector<std::vector<float>> channelData;

    int channelCount() const { return static_cast<int>(channelData.size()); }
    qint64 frameLength() const { return channelData.empty() ? 0 : static_cast<qint64>(channelData.front().size()); }
};

// Voice notes as Ogg Opus (RFC 7845): our own page writer, header packets and
// demuxer around libopus. Stateless; safe to call from any thread.
namespace WAOggOpus {

inline constexpr int kPreSkip = 312;
inline constexpr int kFrameSize = 960;  // 20 ms at 48 kHz
inline constexpr char kVendor[] = "Corvalto";

struct OggStreamState {
    quint32 serial = 1;
    quint32 pageSequence = 0;
    QByteArray output;
};

// Mono 48 kHz input is encoded as is; anything else is resampled first. A
// zero serial draws a random one; a fixed one makes the bytes reproducible.
[[nodiscard]] std::expected<QByteArray, CodecError> encode(const PcmBuffer &pcm, int bitRate, quint32 serial = 0);

// Encodes a recorded WAV file (16-bit PCM or 32-bit float); the duration is in seconds.
struct EncodedFile {
    QByteArray bytes;
    double duration = 0;
};
[[nodiscard]] std::expected<EncodedFile, CodecError> encodeFile(const QString &path, int bitRate);

bool isOggOpus(const QByteArray &data);

// Frames per channel the decoder reserves for a stream: the table-of-contents
// frame counts of the packets present, never a per-packet guess, bounded by
// the final granule and by 30 min mono / 15 min stereo.
qint64 decodeCapacity(const OggOpusDemuxer::Stream &stream);

// The playable samples only: pre-skip dropped, the end trimmed to the final granule.
[[nodiscard]] std::expected<PcmBuffer, CodecError> decode(const QByteArray &data);

// Decodes into "wa-voice" as a WAV file named by the key's digest and returns its
// path; an intact earlier file for the same key is reused. `folder` overrides
// the per-user temporary folder (tests).
[[nodiscard]] std::expected<QString, CodecError> playableFilePath(const QByteArray &data, const QString &key,
                                                    const QString &folder = {});

// Ogg framing, exposed for the tests and the fuzz target.
[[nodiscard]] std::expected<QByteArray, CodecError> mux(const QList<QByteArray> &packets, int channels, int preSkip,
                                          qint64 sampleCount, quint32 serial = 0);
void writePage(const QList<QByteArray> &packets, qint64 granule, quint8 flags, OggStreamState &state);
quint32 crc32(QByteArrayView bytes);
QByteArray opusHead(int channels, int preSkip);
QByteArray opusTags();

PcmBuffer resampleToVoiceFormat(const PcmBuffer &pcm);

// A RIFF/WAVE file of 16-bit PCM at the buffer's rate and channel count.
QByteArray wavBytes(const PcmBuffer &pcm);
// Reads 16-bit PCM or 32-bit float WAVE; nothing when the bytes are not one.
std::optional<PcmBuffer> readWav(const QByteArray &bytes);

} // namespace WAOggOpus

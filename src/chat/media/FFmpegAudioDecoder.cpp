/*
 * Decodes a file's best audio stream into one or two channels of float samples at the rate of its
 * first frame. run opens the input and the codec and feeds packets to decode, which passes each
 * frame to append; append has ready build or reuse the converter before it writes. A failure is
 * noted in m_failed and m_failure, which end the reading and become the result. A Decoder serves
 * one file: its buffer is moved out and its state is not reset.
 */
#include "chat/media/FFmpegMedia.h"
#include "chat/media/FFmpegOwners.h"
#include "chat/voice/AudioFileDecoder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace wa {

namespace {

using ffmpeg::CodecDeleter;
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;

// Samples of all channels together: 30 min mono or 15 min stereo at 48 kHz.
constexpr qint64 kMaxSamples = 30LL * 60 * 48000;

// Closes the file as well as freeing the context; only the local copy of the pointer is set to
// null.
struct FormatDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct SwrDeleter {
    void operator()(SwrContext *s) const { swr_free(&s); }
};

QString reason(const char16_t *text)
{
    return QString::fromUtf16(text);
}

class Decoder {
public:
    std::expected<PcmBuffer, QString> run(const QString &path)
    {
        AVFormatContext *opened = nullptr;
        // FFmpeg frees the context itself when opening fails, so m_in takes ownership only
        // afterwards.
        if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
            return std::unexpected(reason(audioUnsupportedReason));
        m_in.reset(opened);
        if (avformat_find_stream_info(opened, nullptr) < 0)
            return std::unexpected(reason(audioUnsupportedReason));
        const AVCodec *codec = nullptr;
        // Asking for the decoder as well makes FFmpeg pass over streams it has no decoder for.
        m_index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_index < 0 || !codec)
            return std::unexpected(reason(audioUnsupportedReason));
        m_codec.reset(avcodec_alloc_context3(codec));
        // The stream's parameters must be in the context before it is opened, since a decoder may
        // need them to start.
        if (!m_codec || avcodec_parameters_to_context(m_codec.get(), opened->streams[m_index]->codecpar) < 0
            || avcodec_open2(m_codec.get(), codec, nullptr) < 0)
            return std::unexpected(reason(audioUnsupportedReason));

        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        // The end of the file and a read error both end the loop, so a file that breaks off keeps
        // what was decoded before.
        while (!m_failed && av_read_frame(opened, packet.get()) >= 0) {
            if (packet->stream_index == m_index)
                decode(packet.get());
            // Each read hands over a new reference, to be released for packets of other streams
            // too.
            av_packet_unref(packet.get());
        }
        // A null packet starts draining: frames the decoder still holds come out, without which
        // the end of the audio could be lost.
        if (!m_failed)
            decode(nullptr);
        if (m_failed)
            return std::unexpected(m_failure);
        // Nothing failed outright, yet no packet gave any sound.
        if (m_pcm.frameLength() == 0)
            return std::unexpected(reason(audioDamagedReason));
        // A member is not moved on return by itself; without std::move the samples would be
        // copied.
        return std::move(m_pcm);
    }

private:
    void fail(const char16_t *text)
    {
        m_failed = true;
        m_failure = reason(text);
    }

    void decode(const AVPacket *packet)
    {
        // A damaged packet is skipped, as players do.
        if (avcodec_send_packet(m_codec.get(), packet) < 0 && packet)
            return;
        // A packet may give several frames or none, so frames are taken until the decoder wants
        // more input (EAGAIN) or is drained (EOF).
        for (;;) {
            const int r = avcodec_receive_frame(m_codec.get(), m_frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                return fail(audioDamagedReason);
            const bool kept = append(*m_frame);
            av_frame_unref(m_frame.get());
            if (!kept)
                return;
        }
    }

    // The converter follows the frames: some decoders tell their layout
    // only with the first one.
    bool ready(const AVFrame &frame)
    {
        if (frame.sample_rate <= 0 || frame.ch_layout.nb_channels <= 0) {
            fail(audioDamagedReason);
            return false;
        }
        if (m_swr && frame.format == m_inFormat && frame.ch_layout.nb_channels == m_inChannels
            && frame.sample_rate == m_pcm.sampleRate)
            return true;
        // The buffer has a single rate and nothing is resampled, so audio at another rate would
        // play at the wrong speed.
        if (m_swr && frame.sample_rate != m_pcm.sampleRate) {
            fail(audioDamagedReason);
            return false;
        }
        AVChannelLayout in{};
        // Such a layout has a channel count but no positions, so the default layout for that count
        // stands in.
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame.ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &frame.ch_layout) < 0) {
            fail(audioDamagedReason);
            return false;
        }
        // A stream whose channels change keeps the count it began with.
        const int channels = m_pcm.channelData.empty() ? (frame.ch_layout.nb_channels >= 2 ? 2 : 1)
                                                       : m_pcm.channelCount();
        // Six channels are mixed down to two, while one stays mono.
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        SwrContext *swr = nullptr;
        // With equal rates on both sides only the sample format and the channels change: 1024
        // samples in give 1024 out.
        const int made = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, frame.sample_rate, &in,
                                             AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        // Handed over before the checks, so that a context that fails to start is freed as well.
        m_swr.reset(swr);
        if (made < 0 || swr_init(swr) < 0) {
            fail(audioUnsupportedReason);
            return false;
        }
        m_inFormat = frame.format;
        m_inChannels = frame.ch_layout.nb_channels;
        // Only the first frame sets the rate and the channel count; a converter rebuilt later
        // keeps them.
        if (m_pcm.channelData.empty()) {
            m_pcm.sampleRate = frame.sample_rate;
            m_pcm.channelData.resize(size_t(channels));
        }
        return true;
    }

    bool append(const AVFrame &frame)
    {
        // An empty frame is no failure, and is left out before it can set up the converter.
        if (frame.nb_samples <= 0)
            return true;
        // Has to come before channelCount(), which is 0 until the first frame is accepted.
        if (!ready(frame))
            return false;
        const int channels = m_pcm.channelCount();
        const qint64 have = m_pcm.frameLength();
        // Checked before any memory is taken. The limit is 86,400,000 samples, so stereo stops at
        // 43,200,000 per channel, 900 seconds at 48 kHz.
        if ((have + frame.nb_samples) * channels > kMaxSamples) {
            fail(audioTooLongReason);
            return false;
        }
        // Grown before the pointers below are taken, since resizing may move the samples.
        for (auto &samples : m_pcm.channelData)
            samples.resize(size_t(have + frame.nb_samples));
        // Two are enough, as ready never sets up more than two channels.
        uint8_t *planes[2] = {};
        for (int c = 0; c < channels; ++c)
            planes[c] = reinterpret_cast<uint8_t *>(m_pcm.channelData[size_t(c)].data() + have);
        // extended_data has a pointer for every plane, even when a planar frame has more channels
        // than `data` has room for.
        const int got = swr_convert(m_swr.get(), planes, frame.nb_samples,
                                    const_cast<const uint8_t **>(frame.extended_data), frame.nb_samples);
        if (got < 0) {
            fail(audioDamagedReason);
            return false;
        }
        // Cut back to what was really written, so that no unwritten zeros remain as silence.
        for (auto &samples : m_pcm.channelData)
            samples.resize(size_t(have + got));
        return true;
    }

    std::unique_ptr<AVFormatContext, FormatDeleter> m_in;
    std::unique_ptr<AVCodecContext, CodecDeleter> m_codec;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
    int m_index = -1;
    int m_inFormat = -1;
    int m_inChannels = 0;
    PcmBuffer m_pcm;
    bool m_failed = false;
    QString m_failure;
};

} // namespace

namespace ffmpeg {

// Each call uses a Decoder of its own. The log level is FFmpeg's for the whole process and stays
// set after the call.
std::expected<PcmBuffer, QString> decodeAudioFile(const QString &path)
{
    // A customer's damaged file is reported through the result, not the console.
    av_log_set_level(AV_LOG_FATAL);
    Decoder decoder;
    return decoder.run(path);
}

} // namespace ffmpeg

} // namespace wa

/*
 * Re-encodes a video file as MP4 in one blocking pass on the calling thread. run() opens the
 * input, stops early if the estimated size is over the limit, sets up the output streams and then
 * hands packets one by one to decodeVideo() or decodeAudio(). Pictures are scaled and go straight
 * to encode(); sound passes through a converter and a FIFO, from which drainFifo() cuts frames of
 * the size the encoder wants. Both paths meet in encode(), which writes the packets interleaved.
 * When the input ends, the stages are flushed from front to back before the trailer is written.
 */
#include "chat/media/FFmpegMedia.h"
#include "chat/media/FFmpegOwners.h"
#include "chat/platform/WAOutgoingAttachment.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

namespace wa::ffmpeg {

namespace {

using media::VideoOutcome;

struct FormatInDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct FormatOutDeleter {
    void operator()(AVFormatContext *c) const
    {
        // avformat_free_context() does not close the file, so that comes first. A run that failed
        // before avio_open() has a null pb here, which avio_closep() accepts.
        if (c && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct SwsDeleter {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One transcode of a file into medium-quality MP4 (H.264 or MPEG-4 Part 2
// video, AAC audio) at `outPath`.
class VideoTranscoder {
public:
    // Both arguments are kept as references and must outlive the object. The log level set here is
    // global to FFmpeg in this process, not a property of one transcode.
    VideoTranscoder(const OutgoingLimits &limits, const PrepareProgress &progress)
        : m_limits(limits)
        , m_progress(progress)
    {
        // The encoders' chatter is not ours to show; failures come back as results.
        av_log_set_level(AV_LOG_ERROR);
    }

    // Meant for one call per object: the indexes, timestamps and codecs in the members belong to a
    // single run.
    VideoOutcome run(const QString &inPath, const QString &outPath)
    {
        AVFormatContext *in = nullptr;
        if (avformat_open_input(&in, QFile::encodeName(inPath).constData(), nullptr, nullptr) < 0)
            return VideoOutcome::failed;
        m_in.reset(in);
        if (avformat_find_stream_info(in, nullptr) < 0)
            return VideoOutcome::failed;
        m_videoIndex = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_videoIndex < 0)
            return VideoOutcome::failed;
        // Passing the video index prefers a soundtrack from the same program as the picture. A
        // negative result means a silent video, which is fine.
        m_audioIndex = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
        // The container gives its duration in microseconds (AV_TIME_BASE). An unknown one is
        // negative and becomes 0, which also turns off the progress reports made while decoding.
        m_duration = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;

        // The estimate decides before anything is written; an unknown
        // duration lets the export go ahead.
        if (m_duration > 0) {
            const qint64 audioBits = m_audioIndex >= 0 ? m_limits.audioBitRate : 0;
            // For example, 60 s at 1,000,000 video and 64,000 audio bits per second is 63,840,000
            // bits, or 7,980,000 bytes, and that is what the limit is compared with.
            const double bits = m_duration * double(m_limits.videoBitRate + audioBits);
            if (bits / 8 > double(m_limits.maxVideoEstimate))
                return VideoOutcome::tooLarge;
        }

        AVFormatContext *out = nullptr;
        if (avformat_alloc_output_context2(&out, nullptr, "mp4", QFile::encodeName(outPath).constData()) < 0 || !out)
            return VideoOutcome::failed;
        m_out.reset(out);
        // The streams have to exist before the header is written, since the header describes them.
        if (!openVideo() || (m_audioIndex >= 0 && !openAudio()))
            return VideoOutcome::failed;
        if (avio_open(&out->pb, QFile::encodeName(outPath).constData(), AVIO_FLAG_WRITE) < 0)
            return VideoOutcome::failed;
        AVDictionary *options = nullptr;
        // Puts the index in front of the media data, so playback can begin before the whole file
        // has arrived. The move takes place in av_write_trailer().
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(out, &options);
        av_dict_free(&options);
        if (header < 0)
            return VideoOutcome::failed;

        PacketPtr packet(av_packet_alloc());
        while (av_read_frame(in, packet.get()) >= 0) {
            bool ok = true;
            if (packet->stream_index == m_videoIndex)
                ok = decodeVideo(packet.get());
            else if (packet->stream_index == m_audioIndex && m_audioDecoder)
                ok = decodeAudio(packet.get());
            av_packet_unref(packet.get());
            if (!ok)
                return VideoOutcome::failed;
        }
        // A null packet tells a decoder that the input is over, and it hands out the frames it was
        // holding back. The order matters from here on: decoders first, then the FIFO they fill,
        // then the encoders, then the trailer. Flushing an encoder earlier would make it refuse
        // the late frames.
        if (!decodeVideo(nullptr) || (m_audioDecoder && !decodeAudio(nullptr)))
            return VideoOutcome::failed;
        if (m_audioEncoder && !drainFifo(true))
            return VideoOutcome::failed;
        if (!encode(m_videoEncoder.get(), m_videoStream, nullptr)
            || (m_audioEncoder && !encode(m_audioEncoder.get(), m_audioStream, nullptr)))
            return VideoOutcome::failed;
        if (av_write_trailer(out) < 0)
            return VideoOutcome::failed;
        // Progress stays at 0.99 or below while decoding; 1.0 is reported only once the file is
        // complete.
        if (m_progress)
            m_progress(1.0);
        return VideoOutcome::data;
    }

private:
    bool openVideo()
    {
        const AVStream *stream = m_in->streams[m_videoIndex];
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder)
            return false;
        m_videoDecoder.reset(avcodec_alloc_context3(decoder));
        if (avcodec_parameters_to_context(m_videoDecoder.get(), stream->codecpar) < 0
            || avcodec_open2(m_videoDecoder.get(), decoder, nullptr) < 0)
            return false;

        const int w = m_videoDecoder->width;
        const int h = m_videoDecoder->height;
        if (w <= 0 || h <= 0)
            return false;
        // Only ever shrinks, keeping the proportions. Both sides are rounded to even numbers
        // because YUV420P stores colour at half size. With a limit of 1280, 1920x1080 becomes
        // 1280x720; 853x480 is under it and becomes 854x480, since 426.5 rounds to 427.
        const double scale = std::min(1.0, double(m_limits.maxVideoSide) / std::max(w, h));
        m_width = std::max(2, int(std::lround(w * scale / 2)) * 2);
        m_height = std::max(2, int(std::lround(h * scale / 2)) * 2);

        // H.264 when this FFmpeg has libx264, otherwise its MPEG-4 Part 2 encoder.
        const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
        if (!encoder)
            encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!encoder)
            return false;
        AVRational rate = av_guess_frame_rate(m_in.get(), const_cast<AVStream *>(stream), nullptr);
        // The fallback of 25 only sets the encoder's clock and rate control; frames that carry
        // timestamps still keep their own times.
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        m_videoEncoder.reset(avcodec_alloc_context3(encoder));
        AVCodecContext *enc = m_videoEncoder.get();
        enc->width = m_width;
        enc->height = m_height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick per frame at the nominal rate: 30000/1001 fps gives a time base of 1001/30000.
        enc->time_base = av_inv_q(rate);
        enc->framerate = rate;
        enc->bit_rate = m_limits.videoBitRate;
        // The peak equals the average and the buffer holds one second of it, which keeps the real
        // size near the estimate made in run().
        enc->rc_max_rate = m_limits.videoBitRate;
        enc->rc_buffer_size = int(m_limits.videoBitRate);
        enc->gop_size = 50;
        enc->sample_aspect_ratio = m_videoDecoder->sample_aspect_ratio;
        // MP4 keeps the codec headers once in the file header instead of in the stream. The flag
        // works only if set before avcodec_open2().
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The preset is a private option of libx264; the fallback encoder does not have it.
        if (std::string_view(encoder->name) == "libx264")
            av_opt_set(enc->priv_data, "preset", "veryfast", 0);
        if (avcodec_open2(enc, encoder, nullptr) < 0)
            return false;
        m_videoStream = avformat_new_stream(m_out.get(), nullptr);
        if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, enc) < 0)
            return false;
        m_videoStream->time_base = enc->time_base;
        // One picture buffer, reused for each scaled frame.
        m_scaled.reset(av_frame_alloc());
        m_scaled->format = enc->pix_fmt;
        m_scaled->width = m_width;
        m_scaled->height = m_height;
        return av_frame_get_buffer(m_scaled.get(), 0) >= 0;
    }

    // Returning true with no decoder means "go on without sound". In that case m_audioEncoder
    // stays null too, and run() tests these pointers before each audio step. Once a decoder is
    // open, any further failure ends the transcode.
    bool openAudio()
    {
        const AVStream *stream = m_in->streams[m_audioIndex];
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!decoder || !encoder)
            return true; // the picture still goes; a soundtrack we cannot read is left out
        m_audioDecoder.reset(avcodec_alloc_context3(decoder));
        if (avcodec_parameters_to_context(m_audioDecoder.get(), stream->codecpar) < 0
            || avcodec_open2(m_audioDecoder.get(), decoder, nullptr) < 0) {
            // Reset so that the packet loop does not feed a decoder that never opened.
            m_audioDecoder.reset();
            return true;
        }
        m_audioEncoder.reset(avcodec_alloc_context3(encoder));
        AVCodecContext *enc = m_audioEncoder.get();
        // Mono stays mono and anything wider is mixed down to stereo: 6 channels become 2.
        const int channels = std::clamp(m_audioDecoder->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&enc->ch_layout, channels);
        enc->sample_rate = m_audioDecoder->sample_rate > 0 ? m_audioDecoder->sample_rate : 44100;
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->bit_rate = m_limits.audioBitRate;
        // Ticks are samples, so drainFifo() can use its sample count as the timestamp.
        enc->time_base = {1, enc->sample_rate};
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc, encoder, nullptr) < 0)
            return false;
        m_audioStream = avformat_new_stream(m_out.get(), nullptr);
        if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, enc) < 0)
            return false;
        m_audioStream->time_base = enc->time_base;
        SwrContext *swr = nullptr;
        // Brings whatever the decoder yields to the encoder's planar float, channel layout and
        // rate.
        if (swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                &m_audioDecoder->ch_layout, m_audioDecoder->sample_fmt, m_audioDecoder->sample_rate, 0,
                                nullptr) < 0)
            return false;
        m_swr.reset(swr);
        if (swr_init(swr) < 0)
            return false;
        m_fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, channels, std::max(enc->frame_size, 1024)));
        return m_fifo != nullptr;
    }

    // Sends one frame and writes every packet that is ready. A null frame flushes the encoder.
    // EAGAIN is normal: encoders may take several frames before giving the first packet.
    bool encode(AVCodecContext *enc, AVStream *stream, AVFrame *frame)
    {
        if (avcodec_send_frame(enc, frame) < 0)
            return false;
        PacketPtr packet(av_packet_alloc());
        for (;;) {
            const int r = avcodec_receive_packet(enc, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The muxer may replace the stream's time base when the header is written, so the
            // packet is converted here. From 1/25 to 1/12800, pts 3 becomes 1536.
            av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(m_out.get(), packet.get()) < 0)
                return false;
        }
    }

    bool decodeVideo(const AVPacket *packet)
    {
        // A failed flush (null packet) is not skipped like a damaged packet; it goes on to collect
        // the frames that remain.
        if (avcodec_send_packet(m_videoDecoder.get(), packet) < 0 && packet)
            return true; // a damaged packet is skipped, as players do
        FramePtr frame(av_frame_alloc());
        for (;;) {
            const int r = avcodec_receive_frame(m_videoDecoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The cached call returns the same context while size and format stay the same, and
            // otherwise frees it and makes another. It therefore needs ownership, hence release()
            // inside reset().
            m_sws.reset(sws_getCachedContext(m_sws.release(), frame->width, frame->height,
                                             AVPixelFormat(frame->format), m_width, m_height, AV_PIX_FMT_YUV420P,
                                             SWS_BILINEAR, nullptr, nullptr, nullptr));
            // The encoder may still hold a reference to the previous picture. This gives m_scaled
            // a buffer of its own before it is overwritten.
            if (!m_sws || av_frame_make_writable(m_scaled.get()) < 0)
                return false;
            sws_scale(m_sws.get(), frame->data, frame->linesize, 0, frame->height, m_scaled->data,
                      m_scaled->linesize);
            const AVRational inBase = m_in->streams[m_videoIndex]->time_base;
            const int64_t ts = frame->best_effort_timestamp;
            int64_t pts = ts == AV_NOPTS_VALUE ? m_nextVideoPts
                                               : av_rescale_q(ts, inBase, m_videoEncoder->time_base);
            // The encoder needs rising timestamps. At 1/25, input times of 40 ms and 45 ms both
            // rescale to tick 1; the second is pushed to 2. A frame without a time simply takes
            // the next tick.
            pts = std::max(pts, m_nextVideoPts);
            m_scaled->pts = pts;
            m_nextVideoPts = pts + 1;
            if (m_progress && m_duration > 0)
                m_progress(std::min(0.99, double(pts) * av_q2d(m_videoEncoder->time_base) / m_duration));
            if (!encode(m_videoEncoder.get(), m_videoStream, m_scaled.get()))
                return false;
            av_frame_unref(frame.get());
        }
    }

    bool decodeAudio(const AVPacket *packet)
    {
        if (avcodec_send_packet(m_audioDecoder.get(), packet) < 0 && packet)
            return true;
        FramePtr frame(av_frame_alloc());
        for (;;) {
            const int r = avcodec_receive_frame(m_audioDecoder.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // An upper bound on the samples this frame can give, counting what the converter still
            // holds; `made` is the real number.
            const int room = swr_get_out_samples(m_swr.get(), frame->nb_samples);
            if (room < 0)
                return false;
            uint8_t **converted = nullptr;
            if (av_samples_alloc_array_and_samples(&converted, nullptr, m_audioEncoder->ch_layout.nb_channels,
                                                   std::max(room, 1), m_audioEncoder->sample_fmt, 0) < 0)
                return false;
            const int made = swr_convert(m_swr.get(), converted, room,
                                         const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
            const bool ok = made >= 0
                && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(converted), made) == made;
            // Two allocations: converted[0] is the sample block for all channels, `converted` the
            // array of plane pointers. Both are freed before `ok` is examined.
            av_freep(&converted[0]);
            av_freep(&converted);
            av_frame_unref(frame.get());
            if (!ok || !drainFifo(false))
                return false;
        }
    }

    // Encodes whole frames and leaves the rest for the next call, unless `all` is set. With 2500
    // samples and a frame size of 1024, two frames go out and 452 samples wait; with `all` they
    // follow as a short third frame. Only the last frame may be short, so `all` belongs to the end
    // of the input.
    bool drainFifo(bool all)
    {
        AVCodecContext *enc = m_audioEncoder.get();
        const int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            FramePtr frame(av_frame_alloc());
            frame->nb_samples = n;
            frame->format = enc->sample_fmt;
            frame->sample_rate = enc->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0
                || av_frame_get_buffer(frame.get(), 0) < 0)
                return false;
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(frame->data), n) < n)
                return false;
            frame->pts = m_audioSamples;
            m_audioSamples += n;
            if (!encode(enc, m_audioStream, frame.get()))
                return false;
        }
        return true;
    }

    const OutgoingLimits &m_limits;
    const PrepareProgress &m_progress;
    std::unique_ptr<AVFormatContext, FormatInDeleter> m_in;
    std::unique_ptr<AVFormatContext, FormatOutDeleter> m_out;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    double m_duration = 0;
    int m_width = 0;
    int m_height = 0;
    CodecPtr m_videoDecoder;
    CodecPtr m_videoEncoder;
    CodecPtr m_audioDecoder;
    CodecPtr m_audioEncoder;
    // Both streams belong to m_out and go with it.
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    FramePtr m_scaled;
    std::unique_ptr<SwsContext, SwsDeleter> m_sws;
    std::unique_ptr<SwrContext, SwrDeleter> m_swr;
    std::unique_ptr<AVAudioFifo, FifoDeleter> m_fifo;
    // Lowest pts the next picture may take, in encoder ticks.
    int64_t m_nextVideoPts = 0;
    int64_t m_audioSamples = 0;
};

} // namespace

VideoOutcome transcodeVideo(const QString &inPath, const QString &outPath, const OutgoingLimits &limits,
                            const std::function<void(double)> &progress)
{
    VideoTranscoder transcoder(limits, progress);
    return transcoder.run(inPath, outPath);
}

} // namespace wa::ffmpeg

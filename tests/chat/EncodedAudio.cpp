// Audio fixtures the chat's tests write with FFmpeg themselves.
#include "EncodedAudio.h"

#include "chat/media/FFmpegOwners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace testaudio {

namespace {

using wa::ffmpeg::CodecDeleter;
using wa::ffmpeg::FrameDeleter;
using wa::ffmpeg::PacketDeleter;

// An MPEG-4 file is written with seeks back to its header: the output is a
// byte array with a position.
struct MemoryFile {
    QByteArray bytes;
    qint64 position = 0;

    static int write(void *opaque, uint8_t *data, int size)
    {
        auto *f = static_cast<MemoryFile *>(opaque);
        const qint64 end = f->position + size;
        // Only a write that passes the end grows the array. With 1000 bytes and position 40,
        // writing 8 ends at 48 and overwrites in place, so the length stays 1000.
        if (end > f->bytes.size())
            f->bytes.resize(qsizetype(end));
        std::memcpy(f->bytes.data() + f->position, data, size_t(size));
        f->position = end;
        return size;
    }
    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *f = static_cast<MemoryFile *>(opaque);
        if (whence == AVSEEK_SIZE)
            return f->bytes.size();
        // AVSEEK_FORCE is a flag that may be added to the origin, so it is masked out before
        // comparing. Whatever is neither SEEK_CUR nor SEEK_END counts from the start.
        const qint64 base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? f->position
            : (whence & ~AVSEEK_FORCE) == SEEK_END                ? f->bytes.size()
                                                                   : 0;
        if (base + offset < 0)
            return -1;
        f->position = base + offset;
        return f->position;
    }
};

// Encodes one clip per object: the output members are not cleared between runs, so a new clip
// needs a new object. With m_out set, packets go through the MPEG-4 muxer into m_file; without it
// they go straight into m_frames.
class Encoder {
public:
    std::optional<QByteArray> run(const std::vector<float> &samples, int sampleRate, Format format)
    {
        av_log_set_level(AV_LOG_FATAL);
        const AVCodec *codec = format == Format::mp3 ? avcodec_find_encoder_by_name("libmp3lame")
                                                          : avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return std::nullopt;
        m_codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext *c = m_codec.get();
        c->sample_rate = sampleRate;
        // Planar floats: with one channel, plane 0 is laid out like the input, so each frame is
        // filled by a plain copy.
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = 64'000;
        // One tick is one sample, which lets a frame's pts be its index in the input: a second
        // frame after 1024 samples starts at 1024.
        c->time_base = {1, sampleRate};
        // Opened before the codec because the container decides whether the codec's configuration
        // goes in a global header, and that flag must be set before avcodec_open2().
        if (format == Format::m4a && !openContainer())
            return std::nullopt;
        if (m_out && (m_out->oformat->flags & AVFMT_GLOBALHEADER))
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return std::nullopt;
        if (m_out) {
            m_stream = avformat_new_stream(m_out.get(), nullptr);
            if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, c) < 0)
                return std::nullopt;
            m_stream->time_base = c->time_base;
            if (avformat_write_header(m_out.get(), nullptr) < 0)
                return std::nullopt;
        }

        // A frame size of 0 means the encoder takes any length. With 1024, only the last frame may
        // be shorter: 2500 samples make frames of 1024, 1024 and 452.
        const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
        for (size_t at = 0; at < samples.size(); at += size_t(frameSize)) {
            const int n = int(std::min(samples.size() - at, size_t(frameSize)));
            std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
            frame->nb_samples = n;
            frame->format = c->sample_fmt;
            frame->sample_rate = sampleRate;
            frame->pts = qint64(at);
            if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0
                || av_frame_get_buffer(frame.get(), 0) < 0)
                return std::nullopt;
            std::memcpy(frame->data[0], samples.data() + at, size_t(n) * sizeof(float));
            if (!encode(frame.get()))
                return std::nullopt;
        }
        // A null frame ends the input and brings out the packets the encoder still holds. It has
        // to come before the trailer, which closes the file to further packets.
        if (!encode(nullptr))
            return std::nullopt;
        if (m_out && av_write_trailer(m_out.get()) < 0)
            return std::nullopt;
        return m_out ? m_file.bytes : m_frames;
    }

private:
    // The buffer of custom output is the caller's to free, with its context.
    struct OutputDeleter {
        void operator()(AVFormatContext *c) const
        {
            // pb is null when openContainer() stopped halfway. The buffer is read from pb, since
            // FFmpeg may have replaced the one first allocated, and is freed before the context
            // that points to it.
            if (c->pb) {
                av_freep(&c->pb->buffer);
                avio_context_free(&c->pb);
            }
            avformat_free_context(c);
        }
    };

    bool openContainer()
    {
        AVFormatContext *out = nullptr;
        if (avformat_alloc_output_context2(&out, nullptr, "ipod", nullptr) < 0 || !out)
            return false;
        m_out.reset(out);
        constexpr int bufferSize = 64 * 1024;
        auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
        if (!buffer)
            return false;
        // The context keeps a pointer to m_file, so the encoder must stay where it is while
        // writing.
        out->pb = avio_alloc_context(buffer, bufferSize, 1, &m_file, nullptr, &MemoryFile::write, &MemoryFile::seek);
        if (!out->pb) {
            av_free(buffer);
            return false;
        }
        out->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

    bool encode(const AVFrame *frame)
    {
        if (avcodec_send_frame(m_codec.get(), frame) < 0)
            return false;
        std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
        for (;;) {
            const int r = avcodec_receive_packet(m_codec.get(), packet.get());
            // EAGAIN asks for more input and EOF follows the null frame. Both mean that every
            // packet ready so far has been taken.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            if (m_out) {
                // avformat_write_header() may have changed the stream's time base from the one
                // asked for, so times are converted to the value it has now.
                av_packet_rescale_ts(packet.get(), m_codec->time_base, m_stream->time_base);
                packet->stream_index = m_stream->index;
                // Takes over the packet's data and leaves the packet blank, which is why only the
                // other branch unreferences it.
                if (av_interleaved_write_frame(m_out.get(), packet.get()) < 0)
                    return false;
            } else {
                // An MP3 stream is its frames one after the other.
                m_frames.append(reinterpret_cast<const char *>(packet->data), packet->size);
                av_packet_unref(packet.get());
            }
        }
    }

    std::unique_ptr<AVCodecContext, CodecDeleter> m_codec;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_out;
    // Belongs to m_out and is freed with it; null for MP3.
    AVStream *m_stream = nullptr;
    MemoryFile m_file;
    QByteArray m_frames;
};

} // namespace

std::optional<QByteArray> encode(const std::vector<float> &samples, int sampleRate, Format format)
{
    if (samples.empty() || sampleRate <= 0)
        return std::nullopt;
    Encoder encoder;
    return encoder.run(samples, sampleRate, format);
}

} // namespace testaudio

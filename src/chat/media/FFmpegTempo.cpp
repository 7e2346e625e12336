/*
 * Speeds audio up or slows it down at the same pitch by running 16-bit interleaved samples through
 * an FFmpeg graph: abuffer, then atempo, then abuffersink. The constructor builds the graph and
 * reports failure only through isValid(), so a caller has to look there first. Sound goes in with
 * push() and comes out with pull(), which takes whatever is ready at that moment. After the last
 * push(), finish() ends the input, and pull() then yields the remaining tail until isDrained()
 * turns true.
 */
#include "chat/media/FFmpegMedia.h"
#include "chat/media/FFmpegOwners.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>
#include <memory>

namespace wa::ffmpeg {

namespace {


// Options are set as values, never as text: FFmpeg reads numbers in text with
// the C library, which follows the user's locale ("1,5" in Spanish).
AVFilterContext *filter(AVFilterGraph *graph, const char *name, const char *label)
{
    const AVFilter *type = avfilter_get_by_name(name);
    // Null when this FFmpeg has no such filter. The context belongs to the graph, so nobody frees
    // it singly.
    return type ? avfilter_graph_alloc_filter(graph, type, label) : nullptr;
}

// FFmpeg's "atempo": the waveform cut into overlapping windows laid closer
// together (see AudioTempo).
class TempoFilter final : public media::TempoStretch {
public:
    TempoFilter(int sampleRate, int channels, double tempo);
    ~TempoFilter() override;
    // The graph is held by a raw pointer that the destructor frees; a copy would free it twice.
    TempoFilter(const TempoFilter &) = delete;
    TempoFilter &operator=(const TempoFilter &) = delete;

    // The constructor sets m_sink last, once the whole graph is configured, so this one pointer
    // stands for all of it.
    bool isValid() const override { return m_sink != nullptr; }
    bool push(const qint16 *interleaved, qint64 frames) override;
    void finish() override;
    void pull(QByteArray &out) override;
    bool isFinished() const override { return m_finished; }
    bool isDrained() const override { return m_drained; }

private:
    AVFilterGraph *m_graph = nullptr;
    AVFilterContext *m_source = nullptr;
    AVFilterContext *m_sink = nullptr;
    int m_sampleRate = 0;
    int m_channels = 1;
    qint64 m_pts = 0;
    bool m_finished = false;
    bool m_drained = false;
};

TempoFilter::TempoFilter(int sampleRate, int channels, double tempo)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
{
    m_graph = avfilter_graph_alloc();
    if (!m_graph || sampleRate <= 0 || channels <= 0)
        return;
    AVFilterContext *source = filter(m_graph, "abuffer", "in");
    AVFilterContext *stretch = filter(m_graph, "atempo", "tempo");
    AVFilterContext *sink = filter(m_graph, "abuffersink", "out");
    if (!source || !stretch || !sink)
        return;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    // The source takes its layout by name ("mono", "stereo").
    char layoutName[64] = {};
    const bool named = av_channel_layout_describe(&layout, layoutName, sizeof(layoutName)) > 0;
    av_channel_layout_uninit(&layout);
    // With a time base of 1/sampleRate, timestamps are counted in sample frames: at 48000 Hz,
    // after a first push of 960 frames, the next one starts at pts 960, which is 20 ms.
    const bool sourceSet = named && av_opt_set_int(source, "sample_rate", sampleRate, AV_OPT_SEARCH_CHILDREN) >= 0
        && av_opt_set_sample_fmt(source, "sample_fmt", AV_SAMPLE_FMT_S16, AV_OPT_SEARCH_CHILDREN) >= 0
        && av_opt_set_q(source, "time_base", AVRational{1, sampleRate}, AV_OPT_SEARCH_CHILDREN) >= 0
        && av_opt_set(source, "channel_layout", layoutName, AV_OPT_SEARCH_CHILDREN) >= 0;
    // Pinned to packed 16-bit so that pull() can copy data[0] as it is; a planar format would
    // split the channels.
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    // Each filter gets its options before its init call, which is when it reads them.
    if (!sourceSet || avfilter_init_str(source, nullptr) < 0
        || av_opt_set_double(stretch, "tempo", tempo, AV_OPT_SEARCH_CHILDREN) < 0
        || avfilter_init_str(stretch, nullptr) < 0
        || av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0
        || avfilter_init_str(sink, nullptr) < 0)
        return;
    if (avfilter_link(source, 0, stretch, 0) < 0 || avfilter_link(stretch, 0, sink, 0) < 0
        || avfilter_graph_config(m_graph, nullptr) < 0)
        return;
    m_source = source;
    m_sink = sink;
}

TempoFilter::~TempoFilter()
{
    avfilter_graph_free(&m_graph);
}

// Copies the samples, so the caller's buffer is free again on return. 960 stereo frames are 960 *
// 2 * 2 = 3840 bytes.
bool TempoFilter::push(const qint16 *interleaved, qint64 frames)
{
    if (!isValid() || m_finished || frames <= 0)
        return false;
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!frame)
        return false;
    frame->nb_samples = int(frames);
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = m_sampleRate;
    av_channel_layout_default(&frame->ch_layout, m_channels);
    frame->pts = m_pts;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    std::memcpy(frame->data[0], interleaved, size_t(frames) * sizeof(qint16) * size_t(m_channels));
    m_pts += frames;
    return av_buffersrc_add_frame_flags(m_source, frame.get(), 0) >= 0;
}

void TempoFilter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Closing the source at m_pts, the end of the last push, makes atempo give up the samples it
    // still holds. An invalid object has no tail and counts as drained at once, so a loop waiting
    // for isDrained() ends.
    if (isValid())
        av_buffersrc_close(m_source, m_pts, 0);
    else
        m_drained = true;
}

void TempoFilter::pull(QByteArray &out)
{
    if (!isValid() || m_drained)
        return;
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!frame)
        return;
    for (;;) {
        const int r = av_buffersink_get_frame(m_sink, frame.get());
        // The graph needs more input first; what was appended so far stays in `out`.
        if (r == AVERROR(EAGAIN))
            return;
        if (r < 0) {
            // The end, or a filter that broke: nothing more comes either way.
            m_drained = true;
            return;
        }
        const qsizetype bytes = qsizetype(frame->nb_samples) * qsizetype(sizeof(qint16)) * m_channels;
        out.append(reinterpret_cast<const char *>(frame->data[0]), bytes);
        av_frame_unref(frame.get());
    }
}

} // namespace

std::unique_ptr<media::TempoStretch> makeTempo(int sampleRate, int channels, double tempo)
{
    // Not null even when the graph could not be built; isValid() tells.
    return std::make_unique<TempoFilter>(sampleRate, channels, tempo);
}

} // namespace wa::ffmpeg

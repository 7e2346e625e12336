#pragma once

#include <QByteArray>
#include <QtGlobal>

struct AVFilterGraph;
struct AVFilterContext;

namespace wa {

// Plays audio faster or slower at the same pitch (FFmpeg's "atempo": the
// waveform is cut into overlapping windows laid closer together, so a voice
// at 2× still sounds like itself). Interleaved 16-bit samples in and out.
// One stretch of audio from one position; a seek or a change of tempo takes
// a new one.
class AudioTempo {
public:
    AudioTempo(int sampleRate, int channels, double tempo);
    ~AudioTempo();
    AudioTempo(const AudioTempo &) = delete;
    AudioTempo &operator=(const AudioTempo &) = delete;

    // False when the filter could not be set up (then nothing comes out).
    bool isValid() const { return m_sink != nullptr; }
    bool push(const qint16 *interleaved, qint64 frames);
    // No more input: what the filter holds comes out.
    void finish();
    // Appends what is ready to `out`.
    void pull(QByteArray &out);
    bool isFinished() const { return m_finished; }
    // Finished and everything pulled.
    bool isDrained() const { return m_drained; }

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

} // namespace wa

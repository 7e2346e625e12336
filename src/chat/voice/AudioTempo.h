#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

namespace wa {

namespace media {
class TempoStretch;
}

// Plays audio faster or slower at the same pitch (FFmpeg's "atempo": the
// waveform is cut into overlapping windows laid closer together, so a voice
// at 2× still sounds like itself). Interleaved 16-bit samples in and out.
// One stretch of audio from one position; a seek or a change of tempo takes
// a new one. The filter is the media module's (loaded on first use).
class AudioTempo {
public:
    AudioTempo(int sampleRate, int channels, double tempo);
    ~AudioTempo();
    AudioTempo(const AudioTempo &) = delete;
    AudioTempo &operator=(const AudioTempo &) = delete;

    // False when the filter could not be set up (then nothing comes out).
    bool isValid() const;
    bool push(const qint16 *interleaved, qint64 frames);
    // No more input: what the filter holds comes out.
    void finish();
    // Appends what is ready to `out`.
    void pull(QByteArray &out);
    bool isFinished() const;
    // Finished and everything pulled.
    bool isDrained() const;

private:
    std::unique_ptr<media::TempoStretch> m_filter;
    // Without a filter: whether finish() was called.
    bool m_finished = false;
};

} // namespace wa

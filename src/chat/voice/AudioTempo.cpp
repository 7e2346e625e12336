/*
 * Forwards a time stretch to the media module's filter and covers for one that is missing: push()
 * then refuses, pull() adds nothing, and finish() alone makes isFinished() and isDrained() true,
 * so a loop that waits for the end still stops.
 */
#include "chat/voice/AudioTempo.h"

#include "chat/media/MediaModule.h"

namespace wa {

AudioTempo::AudioTempo(int sampleRate, int channels, double tempo)
{
    if (const media::Functions *f = media::functions())
        m_filter = f->makeTempo(sampleRate, channels, tempo);
}

// Defined here because unique_ptr needs the complete TempoStretch to delete it.
AudioTempo::~AudioTempo() = default;

bool AudioTempo::isValid() const
{
    return m_filter && m_filter->isValid();
}

bool AudioTempo::push(const qint16 *interleaved, qint64 frames)
{
    return m_filter && m_filter->push(interleaved, frames);
}

void AudioTempo::finish()
{
    m_finished = true;
    if (m_filter)
        m_filter->finish();
}

void AudioTempo::pull(QByteArray &out)
{
    if (m_filter)
        m_filter->pull(out);
}

bool AudioTempo::isFinished() const
{
    return m_filter ? m_filter->isFinished() : m_finished;
}

bool AudioTempo::isDrained() const
{
    // Nothing ever comes out of a missing filter.
    return m_filter ? m_filter->isDrained() : m_finished;
}

} // namespace wa

/*
 * Serves a decoded note as a stream of 16-bit PCM, straight from the buffer at 1× and through an
 * AudioTempo at other rates. m_position counts the source frames consumed, which at other rates
 * runs ahead of what has been read out. Seeking or changing the rate drops the stretch, and the
 * next readData() makes a new one from the current position.
 */
#include "chat/voice/TempoPcmDevice.h"

#include "chat/voice/AudioTempo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace wa {

namespace {

// Frames handed to the stretch at a time: small enough that a rate change
// is heard at once, large enough to keep the filter's overhead down.
constexpr qint64 kStretchChunk = 1024;

} // namespace

TempoPcmDevice::TempoPcmDevice(PcmBuffer pcm)
    : m_pcm(std::move(pcm))
{
    open(QIODevice::ReadOnly);
}

TempoPcmDevice::~TempoPcmDevice() = default;

int TempoPcmDevice::channels() const
{
    return std::max(1, m_pcm.channelCount());
}

qint64 TempoPcmDevice::bytesAvailable() const
{
    // Only a sign that there is more to read, not a count of the bytes left.
    return atEndOfAudio() ? 0 : 1 << 16;
}

double TempoPcmDevice::position() const
{
    if (!m_tempo)
        return double(m_position);
    // What came out of the stretch stands for `rate` times as much of the note.
    return std::min(double(m_position), double(m_stretchFrom) + double(m_stretchOut) * m_rate);
}

void TempoPcmDevice::setPosition(double frame)
{
    dropStretch();
    m_position = qint64(std::llround(std::clamp(frame, 0.0, double(frames()))));
}

void TempoPcmDevice::setRate(double rate)
{
    if (rate <= 0 || rate == m_rate)
        return;
    // Taken before m_rate changes, since position() multiplies by the old rate.
    const double at = position();
    m_rate = rate;
    setPosition(at);
}

bool TempoPcmDevice::atEndOfAudio() const
{
    if (m_position < frames())
        return false;
    // With the source used up, the stretch may still hold sound, and so may m_pending; both must
    // be empty.
    return !m_tempo || (m_tempo->isDrained() && m_pending.isEmpty());
}

void TempoPcmDevice::dropStretch()
{
    m_tempo.reset();
    m_pending.clear();
    m_stretchOut = 0;
}

void TempoPcmDevice::convert(qint64 from, qint64 count, qint16 *out) const
{
    const int ch = channels();
    for (qint64 i = 0; i < count; ++i) {
        for (int c = 0; c < ch; ++c) {
            // Clamped first, as decoded samples can exceed ±1 and would overflow 16 bits. 0.5
            // becomes 16384.
            const float v = std::clamp(m_pcm.channelData[size_t(c)][size_t(from + i)], -1.0f, 1.0f);
            *out++ = qint16(std::lround(v * 32767.0f));
        }
    }
}

qint64 TempoPcmDevice::readData(char *data, qint64 maxSize)
{
    const qint64 frameBytes = qint64(sizeof(qint16)) * channels();
    // Whole frames only: 4098 bytes of stereo, at 4 bytes a frame, make 1024 frames.
    const qint64 wanted = maxSize / frameBytes;
    if (wanted <= 0 || m_pcm.channelData.empty())
        return 0;
    if (m_rate != 1.0) {
        if (!m_tempo) {
            m_tempo = std::make_unique<AudioTempo>(sampleRate(), channels(), m_rate);
            m_stretchFrom = m_position;
            m_stretchOut = 0;
            if (!m_tempo->isValid()) {
                // Better the note at its own pace than no note at all.
                m_tempo.reset();
                m_rate = 1.0;
            }
        }
        if (m_tempo)
            return readStretched(data, wanted * frameBytes);
    }
    const qint64 n = std::min(wanted, frames() - m_position);
    convert(m_position, n, reinterpret_cast<qint16 *>(data));
    m_position += n;
    return n * frameBytes;
}

qint64 TempoPcmDevice::readStretched(char *data, qint64 wanted)
{
    const qint64 frameBytes = qint64(sizeof(qint16)) * channels();
    std::vector<qint16> chunk;
    // Feeds a chunk, or finish() once the source has run out, then collects what came out, until
    // the request is met or the filter is drained. Any surplus waits in m_pending for the next
    // read.
    while (m_pending.size() < wanted && !m_tempo->isDrained()) {
        if (m_position < frames()) {
            const qint64 n = std::min(kStretchChunk, frames() - m_position);
            chunk.resize(size_t(n * channels()));
            convert(m_position, n, chunk.data());
            m_position += n;
            m_tempo->push(chunk.data(), n);
        } else if (!m_tempo->isFinished()) {
            m_tempo->finish();
        }
        const qsizetype before = m_pending.size();
        m_tempo->pull(m_pending);
        if (m_pending.size() == before && m_position >= frames() && m_tempo->isFinished() && !m_tempo->isDrained())
            break; // nothing more will come out of a filter that holds nothing
    }
    const qint64 n = std::min<qint64>(wanted, m_pending.size()) / frameBytes * frameBytes;
    std::memcpy(data, m_pending.constData(), size_t(n));
    m_pending.remove(0, n);
    m_stretchOut += n / frameBytes;
    return n;
}

} // namespace wa

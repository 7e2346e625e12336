#pragma once

#include "chat/WAOggOpus.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace wa {

class AudioTempo;

// A decoded note read out as interleaved 16-bit PCM at a playback rate: at
// 1× as it is, faster through a time stretch that keeps the pitch.
// Positions are frames of the note itself, whatever the rate.
class TempoPcmDevice final : public QIODevice {
public:
    explicit TempoPcmDevice(PcmBuffer pcm);
    ~TempoPcmDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    qint64 frames() const { return m_pcm.frameLength(); }
    int channels() const;
    int sampleRate() const { return m_pcm.sampleRate; }
    // The frame of the note up to which audio has been read out.
    double position() const;
    void setPosition(double frame);
    void setRate(double rate);
    // The rate audio is read out at: the one asked for, or 1 when the
    // stretch could not be had.
    double rate() const { return m_rate; }
    bool atEndOfAudio() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Source frames [from, from + count) as interleaved 16-bit samples.
    void convert(qint64 from, qint64 count, qint16 *out) const;
    qint64 readStretched(char *data, qint64 wanted);
    void dropStretch();

    PcmBuffer m_pcm;
    qint64 m_position = 0; // source frames read out (1×) or handed to the stretch
    double m_rate = 1.0;
    std::unique_ptr<AudioTempo> m_tempo;
    QByteArray m_pending; // stretched output not read yet
    qint64 m_stretchFrom = 0; // where the stretch began
    qint64 m_stretchOut = 0;  // output frames read out of it since
};

} // namespace wa

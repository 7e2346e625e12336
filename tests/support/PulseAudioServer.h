#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private PulseAudio for this test process: one null sink and one null
// source, reached through a socket in a temporary folder. While it runs,
// PULSE_SERVER points this process (Qt Multimedia, liblinphone) at it; the
// former value comes back when it stops.
class PulseAudioServer {
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    enum class Devices { nullSinkAndSource, none };
    // Starts and waits until the sink and the source are listed (or, with
    // Devices::none, until the server answers: a machine with no speaker
    // and no microphone); false with errorText() otherwise.
    bool start(Devices devices = Devices::nullSinkAndSource);
    void stop();
    // Makes the default source play `wavPath` (over and over) as if a
    // microphone heard it: the file goes to a second null sink, and a source
    // over its monitor replaces the null source. False with errorText() otherwise.
    bool feedSource(const QString &wavPath);
    // The same with the file's bytes, kept in the server's own folder.
    bool feedSource(const QByteArray &wav);
    // Plays silence into the null sink at 20 ms latency, so the sink wakes
    // every 20 ms as a sound card would: left alone it takes audio in 2 s
    // blocks, and what a test plays starts up to 2 s late.
    bool keepSinkAwake();
    // Records what the null sink plays, as raw 16-bit mono at 48 kHz:
    // recorded() is what came so far, stopRecording() hands it all over.
    bool startRecording();
    QByteArray recorded();
    QByteArray stopRecording();
    QString serverAddress() const { return m_address; }
    QString errorText() const { return m_error; }

private:
    bool ready();
    bool pactl(const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_feed;
    std::unique_ptr<QProcess> m_keepAwake;
    std::unique_ptr<QProcess> m_recording;
    QByteArray m_recorded;
    Devices m_devices = Devices::nullSinkAndSource;
    QString m_address;
    QString m_error;
    QByteArray m_formerServer;
    bool m_hadServer = false;
};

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

    // Starts and waits until the sink and the source are listed; false
    // with errorText() otherwise.
    bool start();
    void stop();
    QString serverAddress() const { return m_address; }
    QString errorText() const { return m_error; }

private:
    bool ready();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_address;
    QString m_error;
    QByteArray m_formerServer;
    bool m_hadServer = false;
};

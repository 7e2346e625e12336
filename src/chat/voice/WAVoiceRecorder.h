#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class ActivityLogManager;
class QAudioSource;
class QIODevice;

// Records one voice note at a time from the default microphone: press and
// hold to record, release to send, or lock to go on hands-free. Captures
// 16-bit mono PCM at 48 kHz into a private "wa-rec-" file, publishes the
// state, elapsed time, input levels and a hint for the recording bar, and
// turns a finished note into Ogg Opus off the main thread. Refuses to start
// while a telephone call is in progress; keeps no file once a note is done.
class WAVoiceRecorder final : public QObject {
    Q_OBJECT

public:
    enum class State { idle, recording, locked };

    struct Options {
        // Whether a telephone call is in progress (the SIP engine's state).
        std::function<bool()> callActive;
        // Where failures are written; needed once something fails.
        ActivityLogManager *log = nullptr;
        // Tests: where the recording file goes instead of the chat's temporary folder.
        QString folder;
    };

    struct Note {
        QByteArray bytes; // Ogg Opus
        double duration = 0;
    };

    static constexpr double maxSeconds = 600;
    static constexpr int meterPeriodMs = 60;
    static constexpr int levelsKept = 48;
    static constexpr double minimumSeconds = 0.8;
    static constexpr int bitRate = 24000;
    static constexpr int sampleRate = 48000;

    explicit WAVoiceRecorder(Options options, QObject *parent = nullptr);
    ~WAVoiceRecorder() override;

    State state() const { return m_state; }
    double elapsed() const { return m_elapsed; }
    const QList<float> &levels() const { return m_levels; }
    std::optional<QString> hint() const { return m_hint; }

    // Written by the composer.
    bool isPressing = false;
    bool pendingLock = false;

    void start();
    void lock();
    void cancel();
    // The note as Ogg Opus, or nothing (too short, failed, nothing recorded).
    [[nodiscard]] QCoro::Task<std::optional<Note>> finishRecording();

    // The level shown for an average power in dBFS: -50 and below 0.05, 0 and above 1.
    static float levelForPower(double dbfs);
    // The recording file of the note under way (tests).
    QString filePath() const { return m_filePath; }

Q_SIGNALS:
    void changed();

private:
    void cleanup(bool keepFile);
    void readAudio();
    void updateMeter();
    bool finishFile();
    void setHint(const QString &text);
    // The hint for a failure, with its reason, also written to the activity log.
    void failWith(const QString &text);

    Options m_options;
    State m_state = State::idle;
    double m_elapsed = 0;
    QList<float> m_levels;
    std::optional<QString> m_hint;
    bool m_isStarting = false;

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    std::unique_ptr<QFile> m_file;
    QString m_filePath;
    qint64 m_frames = 0;
    bool m_capturing = false;
    // Power of the samples since the last meter tick.
    double m_sumSquares = 0;
    qint64 m_sumCount = 0;
    QTimer m_meterTimer;
};

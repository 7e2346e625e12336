#pragma once

#include "chat/ChatAttachment.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActivityLogManager;
class ChatAttachmentsService;
class QAudioSink;
class QIODevice;
class RemoteImages;
struct PcmBuffer;
namespace wa {
class TempoPcmDevice;
}

// The one shared player of voice notes and other audio of the chat screens.
// A note is named by a key; its audio is fetched once and kept as a local
// file (Ogg Opus decoded to WAV, anything else as it came: MP3, M4A, AMR…),
// decoded off the main thread when played, and played through the default
// output at 1×, 1.5× or 2× at its own pitch. Nothing plays during a
// telephone call. Every failure tells why, on screen and in the activity log.
class WAAudioPlayback final : public QObject {
    Q_OBJECT

public:
    // Where a note's audio comes from.
    struct Source {
        enum class Kind { remote, local, attachment };
        Kind kind = Kind::local;
        QUrl url;                  // remote: a web address or a file of this machine
        QByteArray bytes;          // local
        ChatAttachment attachment; // attachment

        static Source remote(const QUrl &url) { return {Kind::remote, url, {}, {}}; }
        static Source local(const QByteArray &bytes) { return {Kind::local, {}, bytes, {}}; }
        static Source fromAttachment(const ChatAttachment &a) { return {Kind::attachment, {}, {}, a}; }
        bool operator==(const Source &) const = default;
    };

    // Not owned; a missing one fails the path that needs it. `callActive`
    // answers whether a telephone call is in progress (the SIP engine's).
    struct Collaborators {
        std::function<bool()> callActive;
        ChatAttachmentsService *attachments = nullptr;
        RemoteImages *remote = nullptr;
        // Where failures are written; needed once something fails.
        ActivityLogManager *log = nullptr;
        // Tests: where playable files go instead of the chat's temporary folder.
        QString folder;
    };

    explicit WAAudioPlayback(Collaborators collaborators, QObject *parent = nullptr);
    ~WAAudioPlayback() override;

    // Published state; `changed` tells of every change.
    std::optional<QString> currentKey() const { return m_currentKey; }
    bool isPlaying() const { return m_isPlaying; }
    double progress() const { return m_progress; }
    const QSet<QString> &loadingKeys() const { return m_loadingKeys; }
    const QSet<QString> &failedKeys() const { return m_failedKeys; }
    // Why each failed note cannot be played (a Spanish reason, lower case);
    // a note whose failure gave none is not listed.
    const QHash<QString, QString> &failureReasons() const { return m_failureReasons; }
    const QSet<QString> &playedKeys() const { return m_playedKeys; }
    const QHash<QString, double> &durations() const { return m_durations; }
    float rate() const { return m_rate; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();

    void toggle(const QString &key, const Source &source);
    void preload(const QString &key, const Source &source);
    void seek(const QString &key, double fraction);
    void cycleRate();
    std::optional<double> duration(const QString &key) const;
    void stop();
    void reset();

    // The playable file of a prepared key (tests, diagnostics).
    std::optional<QString> fileOf(const QString &key) const;
    // Seconds into the current note, as heard.
    double currentTime() const;

Q_SIGNALS:
    void changed();
    // The current note reached its end.
    void finished();

private:
    // A playable file, or why there is none (a Spanish reason, lower case).
    using FileResult = std::expected<QString, QString>;
    using Waiter = std::function<void(const FileResult &)>;
    struct PreparedFile {
        QString path;
        std::optional<double> duration;
    };
    using PrepareResult = std::expected<PreparedFile, QString>;

    void prepare(const QString &key, const Source &source, Waiter waiter);
    void play(const QString &key, const Source &source);
    void startPlaying(const QString &key, PcmBuffer pcm);
    bool canPlay();
    void startProgressTimer();
    void updateProgress();
    void onSinkState();
    void didFinishPlaying();
    QCoro::Task<PrepareResult> loadFile(QString key, Source source);
    static FileResult writePlayableFile(const QByteArray &bytes, const QString &key, const QString &extension,
                                        const QString &folder);
    static PrepareResult preparedFile(const QByteArray &bytes, const QString &key, const QString &extension,
                                      const QString &folder);
    // Why the output cannot play, or nothing once it plays.
    std::optional<QString> startSink();
    void stopSink();
    void feedSink();
    void beginSegment();
    void dropPlayer();
    // Drops the player; the public stop() also forgets a play still on its way.
    void stopPlayer();
    // Shows "No se pudo reproducir el audio: <reason>" and logs it; the
    // note is marked failed when it is the note's fault.
    void fail(const QString &key, const QString &reason, bool noteFailed);
    void markFailed(const QString &key, const QString &reason);
    void publish();

    Collaborators m_c;
    std::optional<QString> m_currentKey;
    bool m_isPlaying = false;
    double m_progress = 0;
    QSet<QString> m_loadingKeys;
    QSet<QString> m_failedKeys;
    QHash<QString, QString> m_failureReasons;
    QSet<QString> m_playedKeys;
    QHash<QString, double> m_durations;
    float m_rate = 1.0f;
    std::optional<QString> m_errorMessage;

    std::unique_ptr<wa::TempoPcmDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice *m_output = nullptr;
    QTimer m_feedTimer;
    QTimer m_timer;
    // Where the sink's current stretch of one rate began: the source frame
    // and the sink's processed time then.
    double m_segmentStartFrame = 0;
    qint64 m_segmentStartUSecs = 0;
    QHash<QString, QString> m_files;
    QHash<QString, std::vector<Waiter>> m_preparing;
    // Answers of preparations started before the last reset are dropped.
    quint64 m_generation = 0;
    // Only the latest asked-for note starts once its audio is decoded.
    quint64 m_playRequest = 0;
};

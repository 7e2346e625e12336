/*
 * Fetches, converts, decodes and plays one audio note at a time. toggle hands a new note to
 * prepare, which gets its bytes through loadFile and has a playable file written on a worker; that
 * file is decoded on a worker too, and startPlaying opens the sink that feedSink fills from a
 * timer. Answers overtaken by reset are dropped through m_generation, and starts overtaken by stop
 * or a newer play through m_playRequest. The decoded device outlives a pause or the note's end, so
 * the same note can go on without decoding.
 */
#include "chat/WAAudioPlayback.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "chat/platform/WARemoteData.h"
#include "chat/voice/AudioFileDecoder.h"
#include "chat/voice/TempoPcmDevice.h"
#include "chat/voice/WAMediaTypes.h"
#include "model/ActivityLogManager.h"
#include "platform/BackgroundJobs.h"
#include "platform/Required.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QSaveFile>
#include <QtEndian>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>


namespace {

const QString kPlayFailed = QStringLiteral("No se pudo reproducir el audio");
const QString kDuringCall = QStringLiteral("No se puede reproducir durante una llamada");
const QString kLogSource = QStringLiteral("CHAT");

// Seconds of a WAV file from its header alone; nothing when it is not one.
std::optional<double> wavDuration(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A data chunk that starts beyond the first 64 KiB leaves the length unknown here, and
    // preparedFile then decodes the file to learn it.
    const QByteArray head = file.read(64 * 1024);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 byteRate = 0;
    qsizetype p = 12;
    while (p + 8 <= head.size()) {
        const QByteArray id = head.mid(p, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + p + 4);
        if (id == "fmt " && p + 8 + 12 <= head.size())
            byteRate = qFromLittleEndian<quint32>(head.constData() + p + 8 + 8);
        // The length comes from the declared size: 480000 bytes at 96000 bytes a second give 5 s.
        // A data chunk met before any fmt has no rate to divide by and gives nothing.
        if (id == "data")
            return byteRate ? std::optional<double>(double(size) / byteRate) : std::nullopt;
        // Chunk bodies are padded to an even length, so a body of 5 bytes moves p on by 8 + 5 + 1
        // = 14.
        p += 8 + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

bool isWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

// The note's samples, off the main thread: our own WAV files directly,
// anything else through FFmpeg.
std::expected<PcmBuffer, QString> decodePlayable(const QString &path)
{
    if (isWav(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(QStringLiteral("no se pudo leer el archivo de audio"));
        if (auto pcm = WAOggOpus::readWav(file.readAll()); pcm && pcm->frameLength() > 0)
            return std::move(*pcm);
    }
    return wa::decodeAudioFile(path);
}

// A sentence of another layer ("El servidor cerró la conexión.") as the
// reason after a colon.
QString asReason(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // Only a capital followed by a small letter is lowered: "El servidor" becomes "el servidor",
    // while "HTTP 500" stays as it is.
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower())
        text[0] = text.at(0).toLower();
    return text;
}

QString remoteReason(RemoteFetchError error)
{
    switch (error) {
    case RemoteFetchError::refused:
        return QStringLiteral("la dirección del audio no es válida");
    case RemoteFetchError::tooLarge:
        return QStringLiteral("el audio es demasiado grande");
    case RemoteFetchError::httpStatus:
        return QStringLiteral("el servidor no entregó el audio");
    case RemoteFetchError::transport:
        return QStringLiteral("no hay conexión con el servidor del audio");
    }
    return {};
}

QString outputName(const QAudioDevice &device)
{
    return device.description().isEmpty() ? QString() : QStringLiteral(" «%1»").arg(device.description());
}

} // namespace

WAAudioPlayback::WAAudioPlayback(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &WAAudioPlayback::updateProgress);
    // Each tick may push up to 20 ms of sound, so a tick every 10 ms keeps ahead of playback. A
    // coarse timer would be allowed to drift.
    m_feedTimer.setInterval(10);
    m_feedTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_feedTimer, &QTimer::timeout, this, &WAAudioPlayback::feedSink);
}

WAAudioPlayback::~WAAudioPlayback()
{
    dropPlayer();
}

void WAAudioPlayback::publish()
{
    Q_EMIT changed();
}

void WAAudioPlayback::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    publish();
}

// Removes an older reason when the new failure has none. preload skips a failed key until toggle
// or reset clears the mark.
void WAAudioPlayback::markFailed(const QString &key, const QString &reason)
{
    m_failedKeys.insert(key);
    if (reason.isEmpty())
        m_failureReasons.remove(key);
    else
        m_failureReasons.insert(key, reason);
}

void WAAudioPlayback::fail(const QString &key, const QString &reason, bool noteFailed)
{
    if (noteFailed)
        markFailed(key, reason);
    m_errorMessage = reason.isEmpty() ? kPlayFailed : kPlayFailed + QStringLiteral(": ") + reason;
    required(m_c.log, "WAAudioPlayback: the activity log").log(*m_errorMessage, LogEntry::LogLevel::error, kLogSource);
    publish();
}

// An unset callActive counts as no call. A refusal neither marks the note failed nor writes to the
// log.
bool WAAudioPlayback::canPlay()
{
    if (!m_c.callActive || !m_c.callActive())
        return true;
    m_errorMessage = kDuringCall;
    publish();
    return false;
}

void WAAudioPlayback::toggle(const QString &key, const Source &source)
{
    // The current note goes on from where it is: paused, moved by a seek,
    // or rewound at its end.
    if (m_currentKey == key && m_device) {
        if (m_isPlaying) {
            if (m_sink)
                m_sink->suspend();
            m_isPlaying = false;
            publish();
        } else if (canPlay()) {
            // A suspended sink still holds its buffered sound and simply resumes. After a seek,
            // the note's end or a lost output there is no sink, so a new one starts at the
            // device's position.
            if (m_sink && m_sink->state() == QAudio::SuspendedState) {
                m_sink->resume();
            } else if (const auto problem = startSink()) {
                fail(key, *problem, false);
                return;
            }
            m_isPlaying = true;
            startProgressTimer();
            publish();
        }
        return;
    }
    // stop also raises m_playRequest, so a note still being decoded cannot start over this one.
    // Clearing the failure marks makes toggling a failed note a fresh try.
    stop();
    m_failedKeys.remove(key);
    m_failureReasons.remove(key);
    publish();
    play(key, source);
}

void WAAudioPlayback::play(const QString &key, const Source &source)
{
    // The callback compares both numbers with the current ones, since it may run at once for a
    // ready file or much later, after a download.
    const quint64 generation = m_generation;
    const quint64 request = ++m_playRequest;
    prepare(key, source, [this, key, generation, request](const FileResult &result) {
        if (generation != m_generation || request != m_playRequest)
            return;
        if (!result) {
            fail(key, result.error(), true);
            return;
        }
        if (!canPlay())
            return;
        // Shown as loading while it decodes: a long MP3 takes a moment.
        m_loadingKeys.insert(key);
        publish();
        // Everything comes in as parameters because these are copied into the coroutine's frame;
        // captures would be gone with the temporary lambda once it suspends.
        [](QPointer<WAAudioPlayback> self, QString noteKey, QString path, quint64 turn, quint64 asked) -> QCoro::Task<> {
            QFuture<std::expected<PcmBuffer, QString>> decoding =
                QtConcurrent::run(&background::jobs(), [path] { return decodePlayable(path); });
            co_await decoding;
            // After a reset the loading marks may belong to a newer load of the same key, so they
            // are left alone.
            if (!self || turn != self->m_generation)
                co_return;
            if (!self->m_preparing.contains(noteKey))
                self->m_loadingKeys.remove(noteKey);
            if (asked != self->m_playRequest) {
                self->publish();
                co_return;
            }
            std::expected<PcmBuffer, QString> pcm = decoding.result();
            if (!pcm) {
                self->fail(noteKey, pcm.error(), true);
                co_return;
            }
            // A call may have begun while the note was decoded.
            if (!self->canPlay()) {
                self->publish();
                co_return;
            }
            self->startPlaying(noteKey, std::move(*pcm));
        }(this, key, *result, generation, request);
    });
}

// Calls stopPlayer and not stop, so m_playRequest stays as it is. The length measured from the
// samples replaces the one from preparation, and must be read before pcm is moved into the device.
void WAAudioPlayback::startPlaying(const QString &key, PcmBuffer pcm)
{
    stopPlayer();
    m_durations.insert(key, double(pcm.frameLength()) / pcm.sampleRate);
    m_device = std::make_unique<wa::TempoPcmDevice>(std::move(pcm));
    m_device->setRate(m_rate);
    m_currentKey = key;
    m_progress = 0;
    // Device and key are cleared on failure, so the next toggle goes through play again and does
    // not try to resume.
    if (const auto problem = startSink()) {
        m_device.reset();
        m_currentKey.reset();
        // The note is sound; the machine has nothing to play it on.
        fail(key, *problem, false);
        return;
    }
    // Set only once the sink runs: onSinkState ignores state changes that arrive while m_isPlaying
    // is false.
    m_isPlaying = true;
    m_playedKeys.insert(key);
    startProgressTimer();
    publish();
}

std::optional<QString> WAAudioPlayback::startSink()
{
    // An optional that holds a text means failure even when the text is empty; fail then shows its
    // plain sentence without a reason.
    if (!m_device)
        return QString();
    stopSink();
    QAudioFormat format;
    format.setSampleRate(m_device->sampleRate());
    format.setChannelCount(m_device->channels());
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return QStringLiteral("no se encontró ninguna salida de audio (altavoces o auriculares)");
    if (!output.isFormatSupported(format))
        return QStringLiteral("la salida de audio%1 no admite este audio").arg(outputName(output));
    m_sink = std::make_unique<QAudioSink>(output, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &WAAudioPlayback::onSinkState);
    m_segmentStartFrame = m_device->position();
    m_segmentStartUSecs = 0;
    // Pushed by us rather than pulled: the sound server gets data as soon
    // as it has room, so a short stall never starves it into an underrun.
    m_output = m_sink->start();
    if (!m_output || m_sink->error() != QAudio::NoError) {
        m_sink->disconnect(this);
        m_sink.reset();
        m_output = nullptr;
        return QStringLiteral("no se pudo abrir la salida de audio%1").arg(outputName(output));
    }
    feedSink();
    m_feedTimer.start();
    return std::nullopt;
}

// Without a sink this only stops the feed timer. The disconnect comes before stop, or the state
// change would reach onSinkState. m_output belongs to the sink and dies with it.
void WAAudioPlayback::stopSink()
{
    m_feedTimer.stop();
    if (!m_sink)
        return;
    m_sink->disconnect(this);
    m_sink->stop();
    m_sink.reset();
    m_output = nullptr;
}

void WAAudioPlayback::feedSink()
{
    // The feed timer keeps ticking while a note is paused, so the suspended state has to be turned
    // away here.
    if (!m_sink || !m_output || !m_device || m_sink->state() == QAudio::SuspendedState)
        return;
    char chunk[8192];
    // A little at a time, twice as fast as it plays: the sound server never
    // holds more than it asked for.
    qint64 room = std::min<qint64>(m_sink->bytesFree(), m_sink->format().bytesForDuration(20'000));
    const qint64 frameBytes = qint64(sizeof(qint16)) * m_device->channels();
    while (room >= frameBytes && !m_device->atEndOfAudio()) {
        // Only whole frames are pushed: with stereo frames of 4 bytes, room for 1923 bytes gives
        // 1923 / 4 * 4 = 1920. A split frame would put the channels out of step.
        const qint64 want = std::min<qint64>(room, sizeof(chunk)) / frameBytes * frameBytes;
        const qint64 got = m_device->read(chunk, want);
        if (got <= 0)
            break;
        m_output->write(chunk, got);
        room -= got;
    }
}

void WAAudioPlayback::onSinkState()
{
    if (!m_sink || !m_device || !m_isPlaying)
        return;
    // Pushed audio runs dry only once all of it has been played.
    if (m_sink->state() == QAudio::IdleState && m_device->atEndOfAudio()) {
        didFinishPlaying();
        return;
    }
    // The output went away under the note (unplugged, the sound server gone).
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        const QString key = m_currentKey.value_or(QString());
        const QString name = outputName(QMediaDevices::defaultAudioOutput());
        // Device and key are kept, so the next toggle opens the output that is then the default
        // and goes on from the device's position.
        m_timer.stop();
        stopSink();
        m_isPlaying = false;
        fail(key, QStringLiteral("se perdió la salida de audio%1").arg(name), false);
    }
}

// The device's position runs ahead of the ear by what the sink still buffers, so the heard frame
// is worked out from the sink's processed time. A stretch begun at frame 0 at 1.5× and 48000 Hz
// reaches frame 144000 after 2 s, which is 3 s into the note. The result is capped at the device's
// position, which also serves alone when no sink runs.
double WAAudioPlayback::currentTime() const
{
    if (!m_device)
        return 0;
    double frame = m_device->position();
    if (m_sink && m_sink->state() != QAudio::StoppedState) {
        // What the sink has played since this stretch began, at this stretch's rate.
        const double played = double(m_sink->processedUSecs() - m_segmentStartUSecs) / 1e6;
        frame = std::min(frame, m_segmentStartFrame + played * m_device->sampleRate() * m_device->rate());
    }
    return std::clamp(frame, 0.0, double(m_device->frames())) / m_device->sampleRate();
}

// Starts a new stretch at the frame heard now. The frame is set first because currentTime still
// reads the old m_segmentStartUSecs; in the other order the position would jump back to the old
// start.
void WAAudioPlayback::beginSegment()
{
    m_segmentStartFrame = m_device ? currentTime() * m_device->sampleRate() : 0;
    m_segmentStartUSecs = m_sink ? m_sink->processedUSecs() : 0;
}

void WAAudioPlayback::startProgressTimer()
{
    m_timer.start();
}

// The second way to notice the end, next to onSinkState. The 0.02 s of slack lets a 10 s note end
// at 9.98 s, should the computed time stop just short.
void WAAudioPlayback::updateProgress()
{
    if (!m_device || m_device->frames() <= 0)
        return;
    const double duration = double(m_device->frames()) / m_device->sampleRate();
    m_progress = std::clamp(currentTime() / duration, 0.0, 1.0);
    publish();
    // The sink may go idle before its last buffer is out; the end is when
    // nothing is left to hear.
    if (m_isPlaying && m_device->atEndOfAudio()
        && ((m_sink && m_sink->state() == QAudio::IdleState) || currentTime() >= duration - 0.02))
        didFinishPlaying();
}

// Reached from both onSinkState and updateProgress; clearing m_isPlaying keeps them from finishing
// a note twice. Device and key survive, rewound to 0, for a replay. The idle state is published
// before finished, so its listeners find it settled.
void WAAudioPlayback::didFinishPlaying()
{
    m_timer.stop();
    m_isPlaying = false;
    m_progress = 0;
    stopSink();
    if (m_device)
        m_device->setPosition(0);
    publish();
    Q_EMIT finished();
}

void WAAudioPlayback::preload(const QString &key, const Source &source)
{
    if (m_files.contains(key) || m_preparing.contains(key) || m_failedKeys.contains(key))
        return;
    prepare(key, source, {});
}

// Shares one load among all who ask for a key meanwhile. A ready file answers the waiter before
// this returns, a running preparation adds it to its list, and otherwise a new one starts.
// Failures are not kept in m_files, so a later call tries again.
void WAAudioPlayback::prepare(const QString &key, const Source &source, Waiter waiter)
{
    if (const auto it = m_files.constFind(key); it != m_files.cend()) {
        if (waiter)
            waiter(*it);
        return;
    }
    if (const auto it = m_preparing.find(key); it != m_preparing.end()) {
        if (waiter)
            it->push_back(std::move(waiter));
        return;
    }
    auto &waiters = m_preparing[key];
    if (waiter)
        waiters.push_back(std::move(waiter));
    m_loadingKeys.insert(key);
    publish();
    const quint64 generation = m_generation;
    [](QPointer<WAAudioPlayback> self, QString noteKey, Source from, quint64 turn) -> QCoro::Task<> {
        QCoro::Task<PrepareResult> loading = self->loadFile(noteKey, from);
        const PrepareResult prepared = co_await std::move(loading);
        // reset has already thrown away this turn's waiters, and a newer preparation of the same
        // key must not be touched.
        if (!self || turn != self->m_generation)
            co_return;
        FileResult result;
        if (prepared) {
            result = prepared->path;
            self->m_files.insert(noteKey, prepared->path);
            if (!self->m_durations.contains(noteKey) && prepared->duration)
                self->m_durations.insert(noteKey, *prepared->duration);
        } else {
            result = std::unexpected(prepared.error());
            self->markFailed(noteKey, prepared.error());
        }
        self->m_loadingKeys.remove(noteKey);
        // The list is taken out before anyone is told, so a slot or waiter that asks for the key
        // again cannot change the vector being walked.
        const std::vector<Waiter> waiting = self->m_preparing.take(noteKey);
        self->publish();
        for (const Waiter &w : waiting)
            w(result);
    }(this, key, source, generation);
}

// key and source come by value because the coroutine may still need them after the caller's own
// variables are gone.
QCoro::Task<WAAudioPlayback::PrepareResult> WAAudioPlayback::loadFile(QString key, Source source)
{
    QByteArray bytes;
    QString extension = QStringLiteral("m4a");
    switch (source.kind) {
    case Source::Kind::remote:
        if (source.url.isLocalFile()) {
            QFile file(source.url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly))
                co_return std::unexpected(QStringLiteral("no se pudo leer el archivo de audio"));
            bytes = file.readAll();
            const QString suffix = QFileInfo(source.url.toLocalFile()).suffix();
            if (!suffix.isEmpty())
                extension = suffix;
        } else {
            QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetching =
                fetchRemoteData(required(m_c.remote, "remote"), source.url);
            auto fetched = co_await std::move(fetching);
            if (!fetched)
                co_return std::unexpected(remoteReason(fetched.error()));
            bytes = fetched->body;
            const std::optional<QString> mime =
                fetched->mimeType.isEmpty() ? std::nullopt : std::optional<QString>(fetched->mimeType);
            extension = wa::audioFileExtension(mime, source.url);
        }
        break;
    case Source::Kind::local:
        bytes = source.bytes;
        break;
    case Source::Kind::attachment: {
        QCoro::Task<AttachmentResult<ChatAttachmentsService::Bytes>> fetching =
            required(m_c.attachments, "attachments").data(source.attachment);
        auto data = co_await std::move(fetching);
        if (!data)
            co_return std::unexpected(asReason(data.error().description()));
        bytes = data->data;
        extension = source.attachment.fileExtension();
        break;
    }
    }
    const QString folder = m_c.folder;
    // The job works on copies and calls a static method, so the worker does not touch this object.
    QFuture<PrepareResult> writing = QtConcurrent::run(
        &background::jobs(), [bytes, key, extension, folder] { return preparedFile(bytes, key, extension, folder); });
    co_await writing;
    co_return writing.result();
}

WAAudioPlayback::PrepareResult WAAudioPlayback::preparedFile(const QByteArray &bytes, const QString &key,
                                                             const QString &extension, const QString &folder)
{
    const FileResult written = writePlayableFile(bytes, key, extension, folder);
    if (!written)
        return std::unexpected(written.error());
    // Its length is known before it first plays; audio that does not decode
    // fails when played, with its reason.
    std::optional<double> duration = wavDuration(*written);
    // Whatever wavDuration cannot measure is decoded in full just for its length. If that fails
    // too, the file still counts as prepared, with no duration.
    if (!duration) {
        if (const auto pcm = wa::decodeAudioFile(*written); pcm && pcm->sampleRate > 0)
            duration = double(pcm->frameLength()) / pcm->sampleRate;
    }
    return PreparedFile{*written, duration};
}

WAAudioPlayback::FileResult WAAudioPlayback::writePlayableFile(const QByteArray &bytes, const QString &key,
                                                               const QString &extension, const QString &folder)
{
    if (WAOggOpus::isOggOpus(bytes)) {
        const QString voice = folder.isEmpty() ? QString() : folder + QStringLiteral("/wa-voice");
        if (!voice.isEmpty())
            QDir().mkpath(voice);
        auto path = WAOggOpus::playableFilePath(bytes, key, voice);
        if (!path) {
            return std::unexpected(path.error().kind == WAOggOpus::CodecError::Kind::decodeFailed
                                       ? QString::fromUtf16(wa::audioDamagedReason)
                                       : asReason(path.error().description()));
        }
        return *path;
    }
    const QString base = folder.isEmpty() ? wa::temporaryDirectory() : folder;
    const QString cannotWrite = QStringLiteral("no se pudo guardar el audio en la carpeta temporal");
    if (base.isEmpty())
        return std::unexpected(cannotWrite);
    // The extension names what the bytes claim to be, never a path.
    QString safeExtension = extension;
    // Keeps ASCII letters and digits: "../m4a" becomes "m4a", and an extension with nothing left
    // falls back to m4a.
    safeExtension.removeIf([](QChar c) { return !c.isLetterOrNumber() || c.unicode() > 0x7F; });
    if (safeExtension.isEmpty())
        safeExtension = QStringLiteral("m4a");
    const QString path = base + QStringLiteral("/wa-audio-") + wa::keyFileStem(key) + QLatin1Char('.') + safeExtension;
    // QSaveFile writes to a temporary file and renames it on commit, so path never holds half a
    // note. On an early return the unfinished file is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(cannotWrite);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(cannotWrite);
    return path;
}

void WAAudioPlayback::seek(const QString &key, double fraction)
{
    if (m_currentKey != key || !m_device)
        return;
    // Written so that NaN, which fails the comparison, ends at 0 like negative values.
    fraction = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    m_device->setPosition(fraction * double(m_device->frames()));
    if (m_sink) {
        // Drop what the sink holds from the old position; a paused note
        // starts its output again when resumed.
        const bool wasPlaying = m_isPlaying;
        // The old sink goes after the device has moved, because startSink takes the device's
        // position as the start of its new stretch.
        stopSink();
        if (wasPlaying) {
            if (const auto problem = startSink()) {
                m_timer.stop();
                m_isPlaying = false;
                fail(key, *problem, false);
            }
        }
    }
    m_progress = m_device->frames() > 0 ? m_device->position() / double(m_device->frames()) : 0;
    publish();
}

// Steps from 1 to 1.5 to 2 and back to 1; all three are exact in a float, so == works. The rate
// carries over to later notes through startPlaying.
void WAAudioPlayback::cycleRate()
{
    m_rate = m_rate == 1.0f ? 1.5f : m_rate == 1.5f ? 2.0f : 1.0f;
    if (m_device) {
        // Audio already handed to the sink keeps the old rate; close enough.
        beginSegment();
        // Comes after beginSegment because currentTime multiplies by the current rate; time
        // already played would otherwise be counted at the new one.
        m_device->setRate(m_rate);
    }
    publish();
}

std::optional<double> WAAudioPlayback::duration(const QString &key) const
{
    const auto it = m_durations.constFind(key);
    return it == m_durations.cend() ? std::nullopt : std::optional<double>(*it);
}

std::optional<QString> WAAudioPlayback::fileOf(const QString &key) const
{
    const auto it = m_files.constFind(key);
    return it == m_files.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Neither publishes nor clears the key, which is left to the caller; the destructor can therefore
// use it without emitting changed.
void WAAudioPlayback::dropPlayer()
{
    m_timer.stop();
    stopSink();
    m_device.reset();
}

void WAAudioPlayback::stopPlayer()
{
    dropPlayer();
    m_isPlaying = false;
    m_progress = 0;
    m_currentKey.reset();
    publish();
}

// A running download or conversion goes on and its file is kept for later; only the pending start
// of playback is forgotten.
void WAAudioPlayback::stop()
{
    ++m_playRequest;
    stopPlayer();
}

// Forgets the notes and their results but keeps the chosen rate. Raising m_generation makes
// unfinished coroutines drop their answers. m_files is emptied before the purge, so fileOf does
// not name a file that was just deleted.
void WAAudioPlayback::reset()
{
    dropPlayer();
    m_isPlaying = false;
    m_progress = 0;
    m_currentKey.reset();
    ++m_generation;
    ++m_playRequest;
    m_preparing.clear();
    m_files.clear();
    m_loadingKeys.clear();
    m_failedKeys.clear();
    m_failureReasons.clear();
    m_playedKeys.clear();
    m_durations.clear();
    m_errorMessage.reset();
    publish();
    wa::purgeWhatsAppTempFiles();
}

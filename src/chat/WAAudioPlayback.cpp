#include "chat/WAAudioPlayback.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "chat/platform/WARemoteData.h"
#include "chat/voice/WAMediaTypes.h"
#include "platform/BackgroundJobs.h"
#include "platform/Required.h"
#include "platform/SharedInstance.h"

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

namespace wa {

// 16-bit PCM read at a playback rate: each output frame takes the source
// `rate` frames further, between two source frames by linear interpolation.
class RatePcmDevice final : public QIODevice {
public:
    explicit RatePcmDevice(PcmBuffer pcm)
        : m_pcm(std::move(pcm))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return atEndOfAudio() ? 0 : 1 << 16; }
    qint64 frames() const { return m_pcm.frameLength(); }
    int channels() const { return std::max(1, m_pcm.channelCount()); }
    int sampleRate() const { return m_pcm.sampleRate; }
    double position() const { return m_position; }
    void setPosition(double frame) { m_position = std::clamp(frame, 0.0, double(frames())); }
    void setRate(double rate) { m_rate = rate; }
    double rate() const { return m_rate; }
    bool atEndOfAudio() const { return m_position >= double(frames()); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int ch = channels();
        const qint64 wanted = maxSize / qint64(sizeof(qint16) * ch);
        auto *out = reinterpret_cast<qint16 *>(data);
        const qint64 n = frames();
        qint64 made = 0;
        while (made < wanted && m_position < double(n)) {
            const auto i = qint64(m_position);
            const float frac = float(m_position - double(i));
            for (int c = 0; c < ch; ++c) {
                const auto &samples = m_pcm.channelData[size_t(c)];
                const float a = samples[size_t(i)];
                const float b = i + 1 < n ? samples[size_t(i + 1)] : a;
                const float v = std::clamp(a + (b - a) * frac, -1.0f, 1.0f);
                *out++ = qint16(std::lround(v * 32767.0f));
            }
            m_position += m_rate;
            ++made;
        }
        return made * qint64(sizeof(qint16) * ch);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    PcmBuffer m_pcm;
    double m_position = 0;
    double m_rate = 1.0;
};

} // namespace wa

namespace {

const QString kPlayFailed = QStringLiteral("No se pudo reproducir el audio");
const QString kDuringCall = QStringLiteral("No se puede reproducir durante una llamada");

struct Prepared {
    QString path;
    double duration = 0;
};

// Seconds of a WAV file from its header alone; nothing when it is not one.
std::optional<double> wavDuration(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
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
        if (id == "data")
            return byteRate ? std::optional<double>(double(size) / byteRate) : std::nullopt;
        p += 8 + qsizetype(size) + (size & 1);
    }
    return std::nullopt;
}

} // namespace

WAAudioPlayback &WAAudioPlayback::shared()
{
    return SharedInstance<WAAudioPlayback>::get();
}

WAAudioPlayback::WAAudioPlayback(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &WAAudioPlayback::updateProgress);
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
    if (m_currentKey == key && m_sink) {
        if (m_isPlaying) {
            m_sink->suspend();
            m_isPlaying = false;
            publish();
        } else if (canPlay()) {
            if (m_sink->state() == QAudio::SuspendedState)
                m_sink->resume();
            else
                startSink();
            m_isPlaying = true;
            startProgressTimer();
            publish();
        }
        return;
    }
    stop();
    m_failedKeys.remove(key);
    publish();
    play(key, source);
}

void WAAudioPlayback::play(const QString &key, const Source &source)
{
    const quint64 generation = m_generation;
    prepare(key, source, [this, key, generation](const FileResult &result) {
        if (generation != m_generation)
            return;
        if (!result) {
            m_failedKeys.insert(key);
            m_errorMessage = kPlayFailed;
            publish();
            return;
        }
        if (!canPlay())
            return;
        QFile file(*result);
        std::optional<PcmBuffer> pcm;
        if (file.open(QIODevice::ReadOnly))
            pcm = WAOggOpus::readWav(file.readAll());
        if (!pcm || pcm->frameLength() == 0) {
            m_failedKeys.insert(key);
            m_errorMessage = kPlayFailed;
            publish();
            return;
        }
        stop();
        m_durations.insert(key, double(pcm->frameLength()) / pcm->sampleRate);
        m_device = std::make_unique<wa::RatePcmDevice>(std::move(*pcm));
        m_device->setRate(m_rate);
        m_currentKey = key;
        m_progress = 0;
        startSink();
        if (!m_sink) {
            m_device.reset();
            m_currentKey.reset();
            m_failedKeys.insert(key);
            m_errorMessage = kPlayFailed;
            publish();
            return;
        }
        m_isPlaying = true;
        m_playedKeys.insert(key);
        startProgressTimer();
        publish();
    });
}

void WAAudioPlayback::startSink()
{
    if (!m_device)
        return;
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
        m_output = nullptr;
        m_feedTimer.stop();
    }
    QAudioFormat format;
    format.setSampleRate(m_device->sampleRate());
    format.setChannelCount(m_device->channels());
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || !output.isFormatSupported(format))
        return;
    m_sink = std::make_unique<QAudioSink>(output, format);
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &WAAudioPlayback::onSinkState);
    m_segmentStartFrame = m_device->position();
    m_segmentStartUSecs = 0;
    // Pushed by us rather than pulled: the sound server gets data as soon
    // as it has room, so a short stall never starves it into an underrun.
    m_output = m_sink->start();
    if (!m_output || m_sink->error() != QAudio::NoError) {
        m_sink.reset();
        m_output = nullptr;
        return;
    }
    feedSink();
    m_feedTimer.start();
}

void WAAudioPlayback::feedSink()
{
    if (!m_sink || !m_output || !m_device || m_sink->state() == QAudio::SuspendedState)
        return;
    char chunk[8192];
    // A little at a time, twice as fast as it plays: the sound server never
    // holds more than it asked for.
    qint64 room = std::min<qint64>(m_sink->bytesFree(), m_sink->format().bytesForDuration(20'000));
    const qint64 frameBytes = qint64(sizeof(qint16)) * m_device->channels();
    while (room >= frameBytes && !m_device->atEndOfAudio()) {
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
    // Pushed audio runs dry only once all of it has been played.
    if (m_sink && m_device && m_isPlaying && m_sink->state() == QAudio::IdleState && m_device->atEndOfAudio())
        didFinishPlaying();
}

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

void WAAudioPlayback::beginSegment()
{
    m_segmentStartFrame = m_device ? currentTime() * m_device->sampleRate() : 0;
    m_segmentStartUSecs = m_sink ? m_sink->processedUSecs() : 0;
}

void WAAudioPlayback::startProgressTimer()
{
    m_timer.start();
}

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

void WAAudioPlayback::didFinishPlaying()
{
    m_timer.stop();
    m_isPlaying = false;
    m_progress = 0;
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
        m_output = nullptr;
        m_feedTimer.stop();
    }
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
        QCoro::Task<FileResult> loading = self->loadFile(noteKey, from);
        const FileResult result = co_await std::move(loading);
        if (!self || turn != self->m_generation)
            co_return;
        if (result) {
            self->m_files.insert(noteKey, *result);
            if (!self->m_durations.contains(noteKey)) {
                if (const auto seconds = wavDuration(*result))
                    self->m_durations.insert(noteKey, *seconds);
            }
        } else {
            self->m_failedKeys.insert(noteKey);
        }
        self->m_loadingKeys.remove(noteKey);
        const std::vector<Waiter> waiting = self->m_preparing.take(noteKey);
        self->publish();
        for (const Waiter &w : waiting)
            w(result);
    }(this, key, source, generation);
}

QCoro::Task<WAAudioPlayback::FileResult> WAAudioPlayback::loadFile(QString key, Source source)
{
    QByteArray bytes;
    QString extension = QStringLiteral("m4a");
    switch (source.kind) {
    case Source::Kind::remote:
        if (source.url.isLocalFile()) {
            QFile file(source.url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly))
                co_return std::unexpected(file.errorString());
            bytes = file.readAll();
            const QString suffix = QFileInfo(source.url.toLocalFile()).suffix();
            if (!suffix.isEmpty())
                extension = suffix;
        } else {
            QCoro::Task<std::expected<RemoteData, RemoteFetchError>> fetching =
                fetchRemoteData(required(m_c.remote, "remote"), source.url);
            auto fetched = co_await std::move(fetching);
            if (!fetched)
                co_return std::unexpected(QStringLiteral("descarga"));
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
            co_return std::unexpected(data.error().description());
        bytes = data->data;
        extension = source.attachment.fileExtension();
        break;
    }
    }
    const QString folder = m_c.folder;
    QFuture<FileResult> writing =
        QtConcurrent::run(&background::jobs(), [bytes, key, extension, folder] { return writePlayableFile(bytes, key, extension, folder); });
    co_await writing;
    co_return writing.result();
}

WAAudioPlayback::FileResult WAAudioPlayback::writePlayableFile(const QByteArray &bytes, const QString &key,
                                                               const QString &extension, const QString &folder)
{
    if (WAOggOpus::isOggOpus(bytes)) {
        const QString voice = folder.isEmpty() ? QString() : folder + QStringLiteral("/wa-voice");
        if (!voice.isEmpty())
            QDir().mkpath(voice);
        auto path = WAOggOpus::playableFilePath(bytes, key, voice);
        if (!path)
            return std::unexpected(path.error().description());
        return *path;
    }
    const QString base = folder.isEmpty() ? wa::temporaryDirectory() : folder;
    if (base.isEmpty())
        return std::unexpected(QStringLiteral("carpeta temporal"));
    // The extension names what the bytes claim to be, never a path.
    QString safeExtension = extension;
    safeExtension.removeIf([](QChar c) { return !c.isLetterOrNumber() || c.unicode() > 0x7F; });
    if (safeExtension.isEmpty())
        safeExtension = QStringLiteral("m4a");
    const QString path = base + QStringLiteral("/wa-audio-") + wa::keyFileStem(key) + QLatin1Char('.') + safeExtension;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(file.errorString());
    return path;
}

void WAAudioPlayback::seek(const QString &key, double fraction)
{
    if (m_currentKey != key || !m_device)
        return;
    fraction = fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    m_device->setPosition(fraction * double(m_device->frames()));
    if (m_sink) {
        // Drop what the sink holds from the old position.
        const bool wasPlaying = m_isPlaying;
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
        m_output = nullptr;
        m_feedTimer.stop();
        if (wasPlaying)
            startSink();
    }
    m_progress = m_device->frames() > 0 ? m_device->position() / double(m_device->frames()) : 0;
    publish();
}

void WAAudioPlayback::cycleRate()
{
    m_rate = m_rate == 1.0f ? 1.5f : m_rate == 1.5f ? 2.0f : 1.0f;
    if (m_device) {
        // Audio already handed to the sink keeps the old rate; close enough.
        beginSegment();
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

void WAAudioPlayback::dropPlayer()
{
    m_timer.stop();
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        m_sink.reset();
        m_output = nullptr;
        m_feedTimer.stop();
    }
    m_device.reset();
}

void WAAudioPlayback::stop()
{
    dropPlayer();
    m_isPlaying = false;
    m_progress = 0;
    m_currentKey.reset();
    publish();
}

void WAAudioPlayback::reset()
{
    dropPlayer();
    m_isPlaying = false;
    m_progress = 0;
    m_currentKey.reset();
    ++m_generation;
    m_preparing.clear();
    m_files.clear();
    m_loadingKeys.clear();
    m_failedKeys.clear();
    m_playedKeys.clear();
    m_durations.clear();
    m_errorMessage.reset();
    publish();
    wa::purgeWhatsAppTempFiles();
}

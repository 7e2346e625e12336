/*
 * Records the microphone into a temporary WAV file and turns it into an Opus note. start() opens
 * the file and the audio source; readAudio() is the one place that takes samples in, and is called
 * by the source, the meter timer, the lost-microphone handler and finishRecording(). m_capturing
 * is separate from m_state: after the length limit or a lost microphone capture is over, but the
 * state stays recording or locked until the note is finished or cancelled. cleanup() is the way
 * back to idle.
 */
#include "chat/voice/WAVoiceRecorder.h"

#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "model/ActivityLogManager.h"
#include "platform/BackgroundJobs.h"
#include "platform/Required.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <cstring>

namespace {

constexpr int kWavHeader = 44;

// The 44-byte header of a mono 16-bit PCM WAV, all numbers little-endian. It is written twice:
// with 0 as a placeholder, then with the real size.
QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray h(kWavHeader, '\0');
    char *p = h.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 2000 bytes of audio give
    // 2036.
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(WAVoiceRecorder::sampleRate, p + 24);
    // Bytes per second, then bytes per frame: one channel of 2 bytes. These must agree with the
    // format set in start().
    qToLittleEndian<quint32>(WAVoiceRecorder::sampleRate * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

} // namespace

WAVoiceRecorder::WAVoiceRecorder(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_meterTimer.setInterval(meterPeriodMs);
    connect(&m_meterTimer, &QTimer::timeout, this, &WAVoiceRecorder::updateMeter);
}

WAVoiceRecorder::~WAVoiceRecorder()
{
    // A recording still under way is dropped together with its file.
    cleanup(false);
}

void WAVoiceRecorder::setHint(const QString &text)
{
    m_hint = text;
}

// Sets the hint and logs it, but leaves changed() to the caller, which may have more state to
// update first.
void WAVoiceRecorder::failWith(const QString &text)
{
    setHint(text);
    required(m_options.log, "WAVoiceRecorder: the activity log").log(text, LogEntry::LogLevel::error,
                                                                      QStringLiteral("CHAT"));
}

// Maps -50…0 dBFS onto 0…1, with a floor of 0.05 so that silence still draws a bar: -25 gives 0.5,
// -60 gives 0.05. NaN is tested for by itself, as std::max would let it through.
float WAVoiceRecorder::levelForPower(double dbfs)
{
    const double level = (dbfs + 50.0) / 50.0;
    if (std::isnan(level) || level >= 1.0)
        return 1.0f;
    return float(std::max(level, 0.05));
}

void WAVoiceRecorder::start()
{
    if (m_state != State::idle || m_isStarting)
        return;
    if (m_options.callActive && m_options.callActive()) {
        setHint(QStringLiteral("No se puede grabar durante una llamada"));
        // Both wishes are cleared, so the refused press does not start a recording later.
        isPressing = false;
        pendingLock = false;
        Q_EMIT changed();
        return;
    }
    // Neither held nor asked to lock: the press was a mere tap, so explain the gesture instead of
    // recording.
    if (!isPressing && !pendingLock) {
        setHint(QStringLiteral("Mantén pulsado para grabar y suelta para enviar"));
        Q_EMIT changed();
        return;
    }
    m_isStarting = true;
    // Undoes whatever start() has done so far, and copes with steps not reached yet. Every failure
    // below has to leave through it, or m_isStarting would stay set and block later starts.
    const auto failed = [this](const QString &reason) {
        failWith(QStringLiteral("No se pudo iniciar la grabación: ") + reason);
        if (m_source)
            m_source->disconnect(this);
        m_source.reset();
        m_input = nullptr;
        m_file.reset();
        if (!m_filePath.isEmpty())
            QFile::remove(m_filePath);
        m_filePath.clear();
        m_isStarting = false;
        Q_EMIT changed();
    };

    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // Empty when the device has no description, so the messages still read well without a name.
    const QString name =
        device.description().isEmpty() ? QString() : QStringLiteral(" «%1»").arg(device.description());
    if (device.isNull())
        return failed(QStringLiteral("no se encontró ningún micrófono"));
    if (!device.isFormatSupported(format))
        return failed(QStringLiteral("el micrófono%1 no graba en el formato de las notas de voz").arg(name));
    const QString folder = m_options.folder.isEmpty() ? wa::temporaryDirectory() : m_options.folder;
    const QString noFile = QStringLiteral("no se pudo crear el archivo de la grabación");
    if (folder.isEmpty())
        return failed(noFile);

    m_filePath = folder + QStringLiteral("/wa-rec-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".wav");
    m_file = std::make_unique<QFile>(m_filePath);
    // NewOnly makes the open fail rather than overwrite an existing file.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(noFile);
    // Only the owner may read or write the recording.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Holds the place of the header, so the samples start at byte 44; finishFile() writes over it.
    m_file->write(wavHeader(0));

    m_source = std::make_unique<QAudioSource>(device, format);
    // The returned device belongs to the source, so m_input has to be cleared whenever the source
    // stops or goes.
    m_input = m_source->start();
    // The sound system says no more than that it could not open it: in use,
    // refused to this program, or gone.
    if (!m_input || m_source->error() != QAudio::NoError)
        return failed(QStringLiteral("no se pudo abrir el micrófono%1 (puede que otro programa lo esté usando o "
                                     "que no se permita el acceso)")
                          .arg(name));
    connect(m_input, &QIODevice::readyRead, this, &WAVoiceRecorder::readAudio);
    // A microphone lost mid-note (unplugged, the sound server gone): what was
    // heard stays and can still be sent, and the agent is told.
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this, name](QAudio::State state) {
        // Stops without an error are not a loss, nor are those that come after capture has ended.
        if (state != QAudio::StoppedState || !m_source || m_source->error() == QAudio::NoError || !m_capturing)
            return;
        // Before m_capturing is cleared, since readAudio() does nothing without it and the last
        // samples would be lost.
        readAudio();
        m_capturing = false;
        m_meterTimer.stop();
        m_input = nullptr;
        failWith(QStringLiteral("La grabación se detuvo: se perdió el micrófono%1").arg(name));
        Q_EMIT changed();
    });

    m_frames = 0;
    m_capturing = true;
    m_sumSquares = 0;
    m_sumCount = 0;
    m_elapsed = 0;
    m_levels.clear();
    // A pending lock wins over a button still held, so the note starts out locked.
    m_state = isPressing && !pendingLock ? State::recording : State::locked;
    pendingLock = false;
    m_meterTimer.start();
    m_isStarting = false;
    Q_EMIT changed();
}

void WAVoiceRecorder::readAudio()
{
    if (!m_input || !m_file || !m_capturing)
        return;
    QByteArray chunk = m_input->readAll();
    const qint64 limit = qint64(maxSeconds * sampleRate);
    qint64 frames = chunk.size() / 2;
    // With room for 100 more frames and 160 arriving, 100 are kept and the chunk is cut to 200
    // bytes. The file stays open for finishRecording().
    if (m_frames + frames >= limit) {
        // The platform recorder's limit: capture stops, the note stays.
        frames = limit - m_frames;
        chunk.truncate(frames * 2);
        // Cleared before stop(), so that the state change it causes is not taken for a lost
        // microphone.
        m_capturing = false;
        m_meterTimer.stop();
        if (m_source)
            m_source->stop();
        m_input = nullptr;
    }
    const auto *samples = reinterpret_cast<const qint16 *>(chunk.constData());
    for (qint64 i = 0; i < frames; ++i) {
        const double v = qFromLittleEndian<qint16>(samples + i) / 32768.0;
        m_sumSquares += v * v;
    }
    m_sumCount += frames;
    m_frames += frames;
    m_file->write(chunk);
}

void WAVoiceRecorder::updateMeter()
{
    if (!m_source || !m_capturing)
        return;
    readAudio();
    // The samples are already squared, hence 10 and not 20 times the logarithm: a mean square of
    // 0.25 is about -6 dBFS, a level of 0.88. The 1e-12 floor avoids the logarithm of zero, and a
    // tick without samples counts as silence.
    const double power = m_sumCount > 0 ? 10.0 * std::log10(std::max(m_sumSquares / double(m_sumCount), 1e-12))
                                        : -160.0;
    // Started afresh, so each level covers only the sound since the previous tick.
    m_sumSquares = 0;
    m_sumCount = 0;
    m_levels.append(levelForPower(power));
    while (m_levels.size() > levelsKept)
        m_levels.removeFirst();
    // Counted from the frames recorded rather than from a clock, so gaps in the capture add no
    // time.
    m_elapsed = double(m_frames) / sampleRate;
    Q_EMIT changed();
}

void WAVoiceRecorder::lock()
{
    if (m_state != State::recording)
        return;
    m_state = State::locked;
    Q_EMIT changed();
}

void WAVoiceRecorder::cancel()
{
    // Cleared even when idle, so that a lock asked for earlier does not carry over into the next
    // start().
    pendingLock = false;
    if (m_state == State::idle)
        return;
    cleanup(false);
    Q_EMIT changed();
}

bool WAVoiceRecorder::finishFile()
{
    if (!m_file)
        return false;
    const quint32 dataBytes = quint32(m_frames * 2);
    // Goes back over the placeholder with the final size; the first step that fails makes the
    // result false. The file is closed either way.
    const bool ok = m_file->seek(0) && m_file->write(wavHeader(dataBytes)) == kWavHeader && m_file->flush();
    m_file->close();
    return ok;
}

void WAVoiceRecorder::cleanup(bool keepFile)
{
    m_meterTimer.stop();
    if (m_source) {
        // Disconnected before stop(), so that no signal from the source reaches a recorder being
        // reset.
        m_source->disconnect(this);
        m_source->stop();
        m_source.reset();
    }
    m_input = nullptr;
    m_capturing = false;
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    // With keepFile the path is only forgotten, and deleting the file is up to the caller.
    if (!keepFile && !m_filePath.isEmpty())
        QFile::remove(m_filePath);
    m_filePath.clear();
    m_state = State::idle;
}

QCoro::Task<std::optional<WAVoiceRecorder::Note>> WAVoiceRecorder::finishRecording()
{
    if (m_state == State::idle || !m_source || m_filePath.isEmpty()) {
        cleanup(false);
        Q_EMIT changed();
        co_return std::nullopt;
    }
    if (m_capturing)
        readAudio();
    const double duration = std::max(double(m_frames) / sampleRate, m_elapsed);
    const QString path = m_filePath;
    // Has to come before cleanup(), which closes the file and lets go of it.
    const bool written = finishFile();
    // From here the local path alone owns the file. The recorder goes idle before the encoding, so
    // a new recording can begin meanwhile without touching this one.
    m_filePath.clear();
    cleanup(true);
    Q_EMIT changed();
    if (duration < minimumSeconds) {
        setHint(QStringLiteral("Nota de voz demasiado corta"));
        QFile::remove(path);
        Q_EMIT changed();
        co_return std::nullopt;
    }
    // The recorder may be destroyed during the wait. After it, only locals are used until self has
    // been checked.
    QPointer<WAVoiceRecorder> self(this);
    std::optional<WAOggOpus::EncodedFile> encoded;
    if (written) {
        // No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.
        QFuture<std::expected<WAOggOpus::EncodedFile, WAOggOpus::CodecError>> encoding =
            QtConcurrent::run(&background::jobs(), [path] { return WAOggOpus::encodeFile(path, bitRate); });
        co_await encoding;
        if (auto result = encoding.result())
            encoded = std::move(*result);
    }
    // The WAV goes whether or not the encoding worked, and even if the recorder is gone.
    QFile::remove(path);
    if (!encoded) {
        if (self) {
            failWith(QStringLiteral("No se pudo preparar la nota de voz: ")
                     + (written ? QStringLiteral("no se pudo codificar el audio")
                                : QStringLiteral("no se pudo guardar la grabación")));
            Q_EMIT changed();
        }
        co_return std::nullopt;
    }
    // The duration is the one the encoder reports, not the frame count used for the minimum-length
    // test.
    co_return Note{encoded->bytes, encoded->duration};
}

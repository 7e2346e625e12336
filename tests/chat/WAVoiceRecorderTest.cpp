// Voice notes recorded from a real sound server: a private PulseAudio whose
// default source plays a WAV file, as a microphone would hear it.
#include "chat/WAOggOpus.h"
#include "chat/voice/WAVoiceRecorder.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "support/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <cmath>
#include <numbers>

namespace {

// A 440 Hz tone at half scale, long enough to outlast a note.
QByteArray toneWav(double seconds)
{
    // One channel at 48000 samples a second; the 10 s the suite asks for make 480000 samples.
    PcmBuffer pcm;
    pcm.sampleRate = 48000;
    std::vector<float> samples(size_t(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
    pcm.channelData.push_back(std::move(samples));
    return WAOggOpus::wavBytes(pcm);
}

// The root of the mean square, summed in double. An empty buffer gives 0 instead of a division by
// zero. A sine of amplitude 0.5 gives 0.5 / √2, about 0.354.
double rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace

class VoiceRecorder : public ::testing::Test {
protected:
    // One server serves the whole suite. A failure to start is kept in s_error, and SetUp then
    // fails each test with that text.
    static void SetUpTestSuite()
    {
        s_pulse = new PulseAudioServer;
        // The source is fed only once the server has started, as the right-hand side is skipped
        // when start() fails.
        if (!s_pulse->start() || !s_pulse->feedSource(toneWav(10)))
            s_error = s_pulse->errorText();
    }
    static void TearDownTestSuite()
    {
        delete s_pulse;
        s_pulse = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ASSERT_TRUE(folder.isValid());
    }

    // The recorder's options hold a callback into this fixture and a pointer to its log, so it
    // must not outlive the test. callActive is read when the callback runs, so a test may change
    // it after making the recorder.
    std::unique_ptr<WAVoiceRecorder> makeRecorder()
    {
        WAVoiceRecorder::Options options;
        options.callActive = [this] { return callActive; };
        options.folder = folder.path();
        options.log = &log;
        return std::make_unique<WAVoiceRecorder>(options);
    }
    // The folder also holds the log and, in one test, nota.opus; the pattern leaves these out, so
    // only recordings are counted.
    QStringList recordingFiles() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("wa-rec-*")}, QDir::Files);
    }

    // The log is built from the folder's path and the clock, so both must be declared before it.
    QTemporaryDir folder;
    ManualClock logClock;
    ActivityLogManager log{folder.filePath(QStringLiteral("registros.log")), logClock};
    bool callActive = false;
    static PulseAudioServer *s_pulse;
    static QString s_error;
};

PulseAudioServer *VoiceRecorder::s_pulse = nullptr;
QString VoiceRecorder::s_error;

TEST_F(VoiceRecorder, RecordsThreeSecondsOfTheSourceIntoAnOggOpusNote)
{
    auto recorder = makeRecorder();
    // Has to be set before start(): without a press or a pending lock the recorder refuses to
    // begin.
    recorder->isPressing = true;
    recorder->start();
    ASSERT_EQ(recorder->state(), WAVoiceRecorder::State::recording)
        << recorder->hint().value_or(QString()).toStdString();
    EXPECT_EQ(recordingFiles().size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->elapsed() >= 3.0; }, 20'000));
    // The meter heard the tone (about -9 dBFS), not silence.
    ASSERT_FALSE(recorder->levels().isEmpty());
    EXPECT_LE(recorder->levels().size(), WAVoiceRecorder::levelsKept);
    // Half scale is about -9 dBFS. On the line through the points of the level test below (-25
    // gives 0.5, 0 gives 1) that is about 0.82, while silence would sit at 0.05.
    EXPECT_GT(recorder->levels().last(), 0.6f);

    const auto note = QCoro::waitFor(recorder->finishRecording());
    ASSERT_TRUE(note.has_value()) << recorder->hint().value_or(QString()).toStdString();
    EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::idle);
    // The recording's file is gone once the note is made; from here the note exists only in
    // note->bytes.
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_GE(note->duration, 3.0);
    // Leaves up to a second for the polling above and for the time it takes to stop.
    EXPECT_LT(note->duration, 4.0);
    EXPECT_TRUE(WAOggOpus::isOggOpus(note->bytes));

    // What was recorded is the tone itself.
    const auto pcm = WAOggOpus::decode(note->bytes);
    ASSERT_TRUE(pcm.has_value());
    // The decoded length may differ from the stated duration by 0.05 s, which is 2400 frames.
    EXPECT_NEAR(double(pcm->frameLength()) / 48000, note->duration, 0.05);
    const std::vector<float> &samples = pcm->channelData.front();
    // Takes the second second only, away from both ends of the recording. It needs at least 96000
    // frames; a note of 3 s has about 144000.
    const std::vector<float> middle(samples.begin() + 48000, samples.begin() + 96000);
    // Expects about 0.354, give or take 0.08, so both a silent and a full-scale recording would
    // fail.
    EXPECT_NEAR(rms(middle), 0.5 / std::sqrt(2.0), 0.08);

    const QString path = folder.filePath(QStringLiteral("nota.opus"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(note->bytes);
    // Closed before opusinfo runs, since another process cannot see bytes still in QFile's buffer.
    file.close();
    QProcess info;
    info.start(QStringLiteral("opusinfo"), {path});
    // Also false when opusinfo cannot be started, so the tool has to be installed for this test to
    // pass.
    ASSERT_TRUE(info.waitForFinished(20'000));
    // Both streams are joined, so a warning is found whichever one it is printed to.
    const QString report = QString::fromUtf8(info.readAllStandardOutput() + info.readAllStandardError());
    EXPECT_EQ(info.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Encoded with Corvalto"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive)) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("ERROR"), Qt::CaseInsensitive)) << report.toStdString();
}

// Each refusal leaves the recorder idle with its text, and no file behind.
TEST_F(VoiceRecorder, RefusalsLeaveNothingBehind)
{
    {
        callActive = true;
        auto recorder = makeRecorder();
        recorder->isPressing = true;
        // Both flags are set so that the refusal can be seen to clear them; one left over would
        // let a later start() begin without a press.
        recorder->pendingLock = true;
        recorder->start();
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::idle);
        EXPECT_EQ(recorder->hint(), QStringLiteral("No se puede grabar durante una llamada"));
        EXPECT_FALSE(recorder->isPressing);
        EXPECT_FALSE(recorder->pendingLock);
        callActive = false;
    }
    {
        // The press ended before the start ran.
        auto recorder = makeRecorder();
        recorder->start();
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::idle);
        EXPECT_EQ(recorder->hint(), QStringLiteral("Mantén pulsado para grabar y suelta para enviar"));
    }
    {
        // Released at once: too short to send.
        auto recorder = makeRecorder();
        recorder->isPressing = true;
        recorder->start();
        // Capture has really begun here, so the refusal that follows comes from the length and not
        // from the start.
        ASSERT_EQ(recorder->state(), WAVoiceRecorder::State::recording);
        const auto note = QCoro::waitFor(recorder->finishRecording());
        EXPECT_FALSE(note.has_value());
        EXPECT_EQ(recorder->hint(), QStringLiteral("Nota de voz demasiado corta"));
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::idle);
    }
    {
        // Locked hands-free, then discarded.
        auto recorder = makeRecorder();
        recorder->isPressing = true;
        recorder->start();
        recorder->lock();
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::locked);
        // Locking goes on with the same recording: still one file, which cancel() then has to
        // remove.
        EXPECT_EQ(recordingFiles().size(), 1);
        recorder->cancel();
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::idle);
    }
    {
        // A lock asked for before capture began starts hands-free.
        auto recorder = makeRecorder();
        // The pending lock takes the place of the press: isPressing is never set, yet start() goes
        // ahead and uses the lock up.
        recorder->pendingLock = true;
        recorder->start();
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::locked);
        EXPECT_FALSE(recorder->pendingLock);
        // A second start while one runs changes nothing.
        const QStringList files = recordingFiles();
        recorder->start();
        EXPECT_EQ(recordingFiles(), files);
        recorder->cancel();
    }
    {
        // Idle: cancel clears only the pending lock; finish gives nothing.
        auto recorder = makeRecorder();
        recorder->pendingLock = true;
        recorder->cancel();
        EXPECT_FALSE(recorder->pendingLock);
        // Locking an idle recorder must not begin a recording.
        recorder->lock();
        EXPECT_EQ(recorder->state(), WAVoiceRecorder::State::idle);
        EXPECT_FALSE(QCoro::waitFor(recorder->finishRecording()).has_value());
    }
    // Checked after every block, when the recorders are destroyed, so a file left by any of them
    // is caught here.
    EXPECT_TRUE(recordingFiles().isEmpty()) << recordingFiles().join(u' ').toStdString();
}

TEST(VoiceRecorderLevels, PowerToLevel)
{
    // The points fit 1 + dbfs / 50, held between 0.05 and 1: -25 gives 0.5, -60 would give -0.2
    // and is raised to 0.05, and 3 would give 1.06 and is cut to 1. NaN counts as full level.
    const struct {
        double dbfs;
        float level;
    } cases[] = {{-60, 0.05f}, {-50, 0.05f}, {-25, 0.5f}, {0, 1.0f}, {3, 1.0f}, {std::nan(""), 1.0f}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(WAVoiceRecorder::levelForPower(c.dbfs), c.level) << c.dbfs;
}

// A machine without a microphone: nothing records, nothing is left behind,
// and the agent and the activity log are told why.
TEST(VoiceRecorderWithoutDevices, SaysThatThereIsNoMicrophone)
{
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start(PulseAudioServer::Devices::none)) << pulse.errorText().toStdString();
    QTemporaryDir folder;
    ManualClock logClock;
    ActivityLogManager log(folder.filePath(QStringLiteral("registros.log")), logClock);
    WAVoiceRecorder::Options options;
    options.folder = folder.path();
    options.log = &log;
    WAVoiceRecorder recorder(options);
    // The sound system may still be catching up with a server it knew before.
    ASSERT_TRUE(QTest::qWaitFor([] { return QMediaDevices::audioInputs().isEmpty(); }, 15'000));
    // The press is set so that start() gets as far as looking for a device and does not stop at
    // the hint about holding the button.
    recorder.isPressing = true;
    recorder.start();

    const QString expected = QStringLiteral("No se pudo iniciar la grabación: no se encontró ningún micrófono");
    EXPECT_EQ(recorder.state(), WAVoiceRecorder::State::idle);
    EXPECT_EQ(recorder.hint(), expected);
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("wa-rec-*")}, QDir::Files).isEmpty());
    // An assertion, because last() must not be called on an empty list.
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().last().message, expected);
    EXPECT_EQ(log.entries().last().level, LogEntry::LogLevel::error);
    EXPECT_EQ(log.entries().last().source, QStringLiteral("CHAT"));
}

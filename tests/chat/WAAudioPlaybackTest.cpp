// The shared voice-note player on a real sound server (a private PulseAudio
// with a null sink that consumes audio in real time).
#include "EncodedAudio.h"

#include "chat/WAAudioPlayback.h"
#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "model/ActivityLogManager.h"
#include "platform/Clock.h"
#include "support/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

std::vector<float> sine(double hertz, double seconds, int rate, float amplitude = 0.4f)
{
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * hertz * double(i) / rate));
    return samples;
}

QByteArray toneNote(double seconds, float amplitude = 0.4f)
{
    PcmBuffer pcm;
    pcm.channelData.push_back(sine(330, seconds, 48000, amplitude));
    return WAOggOpus::encode(pcm, 24000).value();
}

// AMR narrowband as phones record it: the "#!AMR" header, then 20 ms frames
// of the 12.2 kbit/s mode (a 0x3C header byte and 31 bytes of speech data).
// No encoder of it is at hand; noise decodes as well as speech does.
QByteArray amrNote(double seconds)
{
    QByteArray amr = "#!AMR\n";
    QRandomGenerator random(59);
    for (int frame = 0; frame < int(seconds * 50); ++frame) {
        amr.append(char(0x3C));
        for (int i = 0; i < 31; ++i)
            amr.append(char(random.bounded(256)));
    }
    return amr;
}

// The strongest frequency between 100 and 2000 Hz, to 2 Hz.
double dominantFrequency(const std::vector<float> &samples, int rate)
{
    double best = 0;
    double bestPower = -1;
    for (double f = 100; f <= 2000; f += 2) {
        // Goertzel: the power of one frequency.
        const double k = 2 * std::cos(2 * std::numbers::pi * f / rate);
        double s1 = 0;
        double s2 = 0;
        for (const float x : samples) {
            const double s0 = x + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

std::vector<float> fromRaw16(const QByteArray &raw)
{
    std::vector<float> out(size_t(raw.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(qFromLittleEndian<qint16>(raw.constData() + 2 * i)) / 32768.0f;
    return out;
}

} // namespace

class AudioPlayback : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pulse = new PulseAudioServer;
        if (!s_pulse->start() || !s_pulse->keepSinkAwake())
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
        WAAudioPlayback::Collaborators c;
        c.callActive = [this] { return callActive; };
        c.log = &log;
        player = std::make_unique<WAAudioPlayback>(c);
    }

    // A fixture file, reached as a file address with its own extension.
    WAAudioPlayback::Source file(const QString &name, const QByteArray &bytes)
    {
        QFile out(files.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return WAAudioPlayback::Source::remote(QUrl::fromLocalFile(out.fileName()));
    }

    bool logged(const QString &message) const
    {
        return std::any_of(log.entries().cbegin(), log.entries().cend(), [&](const LogEntry &e) {
            return e.message == message && e.level == LogEntry::LogLevel::error && e.source == u"CHAT"_s;
        });
    }

    bool waitPrepared(const QString &key)
    {
        return QTest::qWaitFor([&] { return player->fileOf(key) || player->failedKeys().contains(key); }, 20'000);
    }

    bool callActive = false;
    QTemporaryDir files;
    ManualClock logClock;
    ActivityLogManager log{files.filePath(u"registros.log"_s), logClock};
    std::unique_ptr<WAAudioPlayback> player;
    static PulseAudioServer *s_pulse;
    static QString s_error;
};

PulseAudioServer *AudioPlayback::s_pulse = nullptr;
QString AudioPlayback::s_error;

// A 2 s note played through at each rate: once sound flows (the sound
// server may take a moment to start a stream), the progress follows the
// clock at that rate, and the rest of the note lasts its length / rate; at
// the end it is still current, rewound and paused.
TEST_F(AudioPlayback, PlaysAtEachRateWithProgressThatFollowsTheClock)
{
    const QByteArray note = toneNote(2.0);
    const auto source = WAAudioPlayback::Source::local(note);
    player->preload(u"nota"_s, source);
    ASSERT_TRUE(waitPrepared(u"nota"_s));
    ASSERT_TRUE(player->duration(u"nota"_s).has_value());
    EXPECT_NEAR(*player->duration(u"nota"_s), 2.0, 0.01);

    for (const float rate : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(rate);
        while (player->rate() != rate)
            player->cycleRate();
        QList<std::pair<double, double>> samples; // (seconds since start, progress)
        QElapsedTimer clock;
        const auto connection = QObject::connect(player.get(), &WAAudioPlayback::changed, player.get(), [&] {
            if (player->isPlaying())
                samples.append({clock.elapsed() / 1000.0, player->progress()});
        });
        QSignalSpy finished(player.get(), &WAAudioPlayback::finished);
        clock.start();
        player->toggle(u"nota"_s, source);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, 10'000));
        ASSERT_TRUE(finished.wait(10'000));
        const double end = clock.elapsed() / 1000.0;
        QObject::disconnect(connection);

        // Never ahead of the clock at this rate.
        double last = 0;
        for (const auto &[seconds, progress] : samples) {
            EXPECT_GE(progress, last);
            EXPECT_LE(progress, seconds * rate / 2.0 + 0.08) << seconds;
            last = progress;
        }
        // From a fifth of the note on, it keeps pace with the clock.
        const auto from = std::find_if(samples.cbegin(), samples.cend(), [](const auto &s) { return s.second >= 0.2; });
        ASSERT_NE(from, samples.cend());
        const auto [t0, p0] = *from;
        for (auto it = from; it != samples.cend(); ++it)
            EXPECT_NEAR(it->second, p0 + (it->first - t0) * rate / 2.0, 0.1) << it->first;
        EXPECT_NEAR(end - t0, (1.0 - p0) * 2.0 / rate, 0.3);
        EXPECT_GT(last, 0.8);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->progress(), 0.0);
        EXPECT_EQ(player->currentKey(), u"nota"_s);
        EXPECT_TRUE(player->playedKeys().contains(u"nota"_s));
    }
    player->cycleRate();
    EXPECT_EQ(player->rate(), 1.0f);
}

TEST_F(AudioPlayback, PauseResumeSeekAndSwitchingNotes)
{
    const auto first = WAAudioPlayback::Source::local(toneNote(3.0));
    const auto second = WAAudioPlayback::Source::local(toneNote(1.0, 0.2f));
    // The positions heard while a note plays.
    QList<double> heard;
    QObject::connect(player.get(), &WAAudioPlayback::changed, player.get(), [&] {
        if (player->isPlaying())
            heard.append(player->progress());
    });
    player->toggle(u"a"_s, first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() && player->progress() > 0.05; }, 10'000));

    player->toggle(u"a"_s, first);
    EXPECT_FALSE(player->isPlaying());
    player->seek(u"a"_s, 0.5);
    EXPECT_NEAR(player->progress(), 0.5, 0.001);
    player->seek(u"a"_s, -0.2);
    EXPECT_EQ(player->progress(), 0.0);
    player->seek(u"a"_s, 1.7);
    EXPECT_EQ(player->progress(), 1.0);
    player->seek(u"a"_s, 0.5);
    player->seek(u"otra"_s, 0.9); // not current: nothing
    EXPECT_NEAR(player->progress(), 0.5, 0.001);

    // Resumed from where the seek left it, not from the start.
    heard.clear();
    player->toggle(u"a"_s, first);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->progress() > 0.6; }, 10'000));
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_NEAR(heard.first(), 0.5, 0.03);
    EXPECT_GE(*std::min_element(heard.cbegin(), heard.cend()), 0.49);
    EXPECT_NEAR(player->currentTime(), 3.0 * player->progress(), 0.1);

    // Another note stops the first and becomes current.
    player->toggle(u"b"_s, second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentKey() == u"b"_s && player->isPlaying(); }, 10'000));
    EXPECT_EQ(player->playedKeys(), (QSet<QString>{u"a"_s, u"b"_s}));

    // Once it has ended, a seek still says where it plays from next.
    QSignalSpy finished(player.get(), &WAAudioPlayback::finished);
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(player->progress(), 0.0);
    player->seek(u"b"_s, 0.5);
    heard.clear();
    player->toggle(u"b"_s, second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->progress() > 0.6 || !finished.isEmpty(); }, 10'000));
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_NEAR(heard.first(), 0.5, 0.03);
    EXPECT_GE(*std::min_element(heard.cbegin(), heard.cend()), 0.49);
}

// What phones send besides Ogg Opus plays as well: MP3, M4A (AAC) and AMR,
// each known in length before it is played, and heard to its end.
TEST_F(AudioPlayback, PlaysTheAudioFormatsPhonesSend)
{
    const std::vector<float> tone = sine(440, 1.5, 48000);
    const std::vector<float> tone44 = sine(440, 1.5, 44100);
    struct Case {
        QString name;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {u"nota.mp3"_s, testaudio::encode(tone, 48000, testaudio::Format::mp3)},
        {u"nota.m4a"_s, testaudio::encode(tone44, 44100, testaudio::Format::m4a)},
        {u"nota.amr"_s, amrNote(1.5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(c.bytes.has_value());
        const auto source = file(c.name, *c.bytes);
        player->preload(c.name, source);
        ASSERT_TRUE(waitPrepared(c.name));
        ASSERT_FALSE(player->failedKeys().contains(c.name));
        ASSERT_TRUE(player->duration(c.name).has_value());
        // Codecs pad a little at either end.
        EXPECT_NEAR(*player->duration(c.name), 1.5, 0.08);

        QSignalSpy finished(player.get(), &WAAudioPlayback::finished);
        player->toggle(c.name, source);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying() || player->errorMessage(); }, 10'000));
        EXPECT_EQ(player->errorMessage(), std::nullopt);
        EXPECT_EQ(player->currentKey(), c.name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player->progress() > 0.5; }, 10'000));
        ASSERT_TRUE(finished.wait(10'000));
        EXPECT_TRUE(player->playedKeys().contains(c.name));
    }
}

// At 1,5× and 2× a note is over sooner at the same pitch: what reaches the
// sound server from an MP3 of a 440 Hz tone lasts its length / rate and is
// still 440 Hz, not 660 or 880.
TEST_F(AudioPlayback, FasterPlaybackKeepsThePitch)
{
    const auto mp3 = testaudio::encode(sine(440, 2.0, 48000), 48000, testaudio::Format::mp3);
    ASSERT_TRUE(mp3.has_value());
    const auto source = file(u"tono.mp3"_s, *mp3);
    for (const float rate : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(rate);
        while (player->rate() != rate)
            player->cycleRate();
        ASSERT_TRUE(s_pulse->startRecording()) << s_pulse->errorText().toStdString();
        QSignalSpy finished(player.get(), &WAAudioPlayback::finished);
        player->toggle(u"tono"_s, source);
        ASSERT_TRUE(finished.wait(15'000));
        // The sound server may still hold the last moments: until they are out.
        const auto loud = [](float v) { return std::abs(v) > 0.05f; };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<float> sofar = fromRaw16(s_pulse->recorded());
                return sofar.size() > 4800 && std::none_of(sofar.cend() - 4800, sofar.cend(), loud);
            },
            5000));
        const std::vector<float> recorded = fromRaw16(s_pulse->stopRecording());

        const auto first = std::find_if(recorded.cbegin(), recorded.cend(), loud);
        const auto last = std::find_if(recorded.crbegin(), recorded.crend(), loud);
        ASSERT_NE(first, recorded.cend()) << "nothing was heard";
        const auto begin = size_t(first - recorded.cbegin());
        const size_t end = recorded.size() - size_t(last - recorded.crbegin());
        EXPECT_NEAR(double(end - begin) / 48000, 2.0 / rate, 0.15);
        // Half a second from the middle of what was heard.
        const size_t middle = (begin + end) / 2;
        const std::vector<float> window(recorded.cbegin() + std::ptrdiff_t(middle - 12000),
                                        recorded.cbegin() + std::ptrdiff_t(middle + 12000));
        EXPECT_NEAR(dominantFrequency(window, 48000), 440, 6);
    }
}

// During a call nothing plays, but the note is prepared for later; a note
// that cannot be read fails with its text and is not preloaded again.
TEST_F(AudioPlayback, RefusalsAndFailures)
{
    callActive = true;
    const auto source = WAAudioPlayback::Source::local(toneNote(1.0));
    player->toggle(u"nota"_s, source);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->errorMessage().has_value(); }, 10'000));
    EXPECT_EQ(player->errorMessage(), u"No se puede reproducir durante una llamada"_s);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->currentKey().has_value());
    EXPECT_TRUE(player->fileOf(u"nota"_s).has_value());
    EXPECT_TRUE(player->playedKeys().isEmpty());
    callActive = false;
    player->clearErrorMessage();

    // Bytes that are no audio at all are kept as a file but cannot play,
    // and the agent is told why, as is the activity log.
    player->toggle(u"roto"_s, WAAudioPlayback::Source::local("esto no es audio"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->failedKeys().contains(u"roto"_s); }, 10'000));
    const QString broken = u"No se pudo reproducir el audio: el formato del audio no es compatible"_s;
    EXPECT_EQ(player->errorMessage(), broken);
    EXPECT_TRUE(logged(broken));
    const auto raw = player->fileOf(u"roto"_s);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(QFileInfo(*raw).fileName(), u"wa-audio-"_s + wa::keyFileStem(u"roto"_s) + u".m4a"_s);

    player->preload(u"roto"_s, WAAudioPlayback::Source::local(toneNote(1.0)));
    EXPECT_FALSE(player->loadingKeys().contains(u"roto"_s));
    // A tap retries it.
    player->toggle(u"roto2"_s, WAAudioPlayback::Source::remote(QUrl::fromLocalFile(u"/no/existe.ogg"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->failedKeys().contains(u"roto2"_s); }, 10'000));
    EXPECT_EQ(player->errorMessage(), u"No se pudo reproducir el audio: no se pudo leer el archivo de audio"_s);

    // Reset forgets everything but the rate, and removes the files.
    player->cycleRate();
    player->reset();
    EXPECT_TRUE(player->failedKeys().isEmpty());
    EXPECT_TRUE(player->durations().isEmpty());
    EXPECT_TRUE(player->playedKeys().isEmpty());
    EXPECT_FALSE(player->errorMessage().has_value());
    EXPECT_EQ(player->rate(), 1.5f);
    EXPECT_FALSE(QFileInfo::exists(*raw));
    EXPECT_FALSE(QFileInfo::exists(wa::temporaryDirectory() + u"/wa-voice"_s));
}

// A machine with no speaker: the note is fine, the agent is told what is
// missing, and the activity log keeps it.
class AudioPlaybackWithoutDevices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pulse.start(PulseAudioServer::Devices::none)) << pulse.errorText().toStdString(); }

    PulseAudioServer pulse;
    QTemporaryDir files;
    ManualClock logClock;
    ActivityLogManager log{files.filePath(u"registros.log"_s), logClock};
};

TEST_F(AudioPlaybackWithoutDevices, SaysThatThereIsNoOutput)
{
    WAAudioPlayback::Collaborators c;
    c.log = &log;
    c.folder = files.path();
    WAAudioPlayback player(c);
    // The sound system may still be catching up with a server it knew before.
    ASSERT_TRUE(QTest::qWaitFor([] { return QMediaDevices::audioOutputs().isEmpty(); }, 15'000));
    player.toggle(u"nota"_s, WAAudioPlayback::Source::local(toneNote(1.0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.errorMessage().has_value(); }, 10'000));
    const QString expected =
        u"No se pudo reproducir el audio: no se encontró ninguna salida de audio (altavoces o auriculares)"_s;
    EXPECT_EQ(player.errorMessage(), expected);
    EXPECT_FALSE(player.isPlaying());
    // Not the note's fault: it keeps its length rather than "Audio no disponible".
    EXPECT_FALSE(player.failedKeys().contains(u"nota"_s));
    EXPECT_TRUE(player.duration(u"nota"_s).has_value());
    ASSERT_FALSE(log.entries().isEmpty());
    const LogEntry &entry = log.entries().last();
    EXPECT_EQ(entry.message, expected);
    EXPECT_EQ(entry.level, LogEntry::LogLevel::error);
    EXPECT_EQ(entry.source, u"CHAT"_s);
}

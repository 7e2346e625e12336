// The shared voice-note player on a real sound server (a private PulseAudio
// with a null sink that consumes audio in real time).
#include "chat/WAAudioPlayback.h"
#include "chat/WAOggOpus.h"
#include "chat/WATempFiles.h"
#include "support/PulseAudioServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray toneNote(double seconds, float amplitude = 0.4f)
{
    PcmBuffer pcm;
    std::vector<float> samples(size_t(seconds * 48000));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * float(std::sin(2 * std::numbers::pi * 330 * double(i) / 48000));
    pcm.channelData.push_back(std::move(samples));
    return WAOggOpus::encode(pcm, 24000).value();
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
        player = std::make_unique<WAAudioPlayback>(c);
    }

    bool waitPrepared(const QString &key)
    {
        return QTest::qWaitFor([&] { return player->fileOf(key) || player->failedKeys().contains(key); }, 20'000);
    }

    bool callActive = false;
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

    // Resumed from where it was.
    player->toggle(u"a"_s, first);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->progress() > 0.55; }, 10'000));
    EXPECT_LT(player->progress(), 0.9);

    // Another note stops the first and becomes current.
    player->toggle(u"b"_s, second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->currentKey() == u"b"_s && player->isPlaying(); }, 10'000));
    EXPECT_EQ(player->playedKeys(), (QSet<QString>{u"a"_s, u"b"_s}));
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

    // Bytes that are neither Ogg Opus nor WAV are kept as a file but cannot play.
    player->toggle(u"roto"_s, WAAudioPlayback::Source::local("esto no es audio"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->failedKeys().contains(u"roto"_s); }, 10'000));
    EXPECT_EQ(player->errorMessage(), u"No se pudo reproducir el audio"_s);
    const auto raw = player->fileOf(u"roto"_s);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(QFileInfo(*raw).fileName(), u"wa-audio-"_s + wa::keyFileStem(u"roto"_s) + u".m4a"_s);

    player->preload(u"roto"_s, WAAudioPlayback::Source::local(toneNote(1.0)));
    EXPECT_FALSE(player->loadingKeys().contains(u"roto"_s));
    // A tap retries it.
    player->toggle(u"roto2"_s, WAAudioPlayback::Source::remote(QUrl::fromLocalFile(u"/no/existe.ogg"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->failedKeys().contains(u"roto2"_s); }, 10'000));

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

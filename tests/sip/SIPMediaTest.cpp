#include "SipTestEngine.h"

#include "support/KamailioServer.h"

#include <gtest/gtest.h>

namespace {

class SIPMediaTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kamailio.start({})) << kamailio.errorText().toStdString(); }

    static bool waitPeer(SipFarEnd &p, const QString &state, int ms = 10'000)
    {
        return SipFarEnd::waitFor([&] { return p.state() == state; }, ms);
    }
    static std::optional<LogEntry::LogLevel> levelOf(const SipTestEngine &e, const QString &text)
    {
        for (const LogEntry &entry : e.log.entries()) {
            if (entry.message == text)
                return entry.level;
        }
        return std::nullopt;
    }

    KamailioServer kamailio;
};

TEST_F(SIPMediaTest, GainsAndEchoSwitchReachTheCoreAndCalibrationEndsOnItsOwn)
{
    SipTestEngine e(0.05);
    // Before any core: remembered and logged only; a calibration does nothing.
    e.sip->setMicGain(6);
    e.sip->setPlaybackGain(-2.5f);
    e.sip->setEchoCancellation(false);
    e.sip->calibrateEchoCanceller();
    EXPECT_FALSE(e.sip->coreAudio());
    EXPECT_EQ(e.sip->micGainDb(), 6.0f);
    EXPECT_EQ(e.sip->playbackGainDb(), -2.5f);
    EXPECT_FALSE(e.sip->echoCalibrating());
    EXPECT_FALSE(e.hasLog(QStringLiteral("Calibrando cancelador de eco...")));
    for (const char *line : {"Mic gain → 6.0 dB", "Speaker gain → -2.5 dB", "Echo cancellation → OFF"})
        EXPECT_TRUE(e.hasLog(QString::fromUtf8(line))) << line;

    // The core started later takes the gains and the echo switch as left
    // (off here: canceller and limiter both off).
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    auto audio = e.sip->coreAudio();
    ASSERT_TRUE(audio);
    EXPECT_FLOAT_EQ(audio->micGainDb, 6.0f);
    EXPECT_FLOAT_EQ(audio->playbackGainDb, -2.5f);
    EXPECT_FALSE(audio->echoCancellation);
    EXPECT_FALSE(audio->echoLimiter);
    EXPECT_FALSE(e.sip->echoCancellationEnabled());

    struct Case {
        float mic;
        float speaker;
        bool echo;
    };
    for (const Case c : {Case{-3.0f, 0.0f, false}, Case{1.5f, -6.0f, true}}) {
        e.sip->setMicGain(c.mic);
        e.sip->setPlaybackGain(c.speaker);
        e.sip->setEchoCancellation(c.echo);
        audio = e.sip->coreAudio();
        EXPECT_FLOAT_EQ(audio->micGainDb, c.mic);
        EXPECT_FLOAT_EQ(audio->playbackGainDb, c.speaker);
        EXPECT_EQ(audio->echoCancellation, c.echo);
        EXPECT_EQ(audio->echoLimiter, c.echo);
        EXPECT_EQ(e.sip->micGainDb(), c.mic);
        EXPECT_EQ(e.sip->echoCancellationEnabled(), c.echo);
    }
    EXPECT_TRUE(e.hasLog(QStringLiteral("Mic gain → -3.0 dB")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Echo cancellation → ON")));

    e.sip->calibrateEchoCanceller();
    EXPECT_TRUE(e.sip->echoCalibrating());
    EXPECT_EQ(levelOf(e, QStringLiteral("Calibrando cancelador de eco...")), LogEntry::LogLevel::warning);
    EXPECT_FALSE(e.hasLog(QStringLiteral("Calibración de eco completada")));
    // 4 s nominal, scaled.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !e.sip->echoCalibrating(); }, 3000));
    EXPECT_EQ(levelOf(e, QStringLiteral("Calibración de eco completada")), LogEntry::LogLevel::info);
}

TEST_F(SIPMediaTest, VideoCallShowsRemoteVideoOnceItArrivesAndTheNextCallStartsWithoutCamera)
{
    // Two cores encode and decode video here: on a machine busy with other
    // runs the first frames take many times their usual second or two.
    // Every wait below ends at its event.
    constexpr int videoWait = 90'000;
    SipTestEngine e(0.5);
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd peer(QStringLiteral("2002"), kamailio.port());
    if (!peer.enableVideo())
        GTEST_SKIP() << "liblinphone finds no video device on this machine, not even its static picture";
    ASSERT_TRUE(peer.registerAndWait());

    e.sip->makeCall(QStringLiteral("2002"));
    ASSERT_TRUE(waitPeer(peer, QStringLiteral("IncomingReceived")));
    EXPECT_TRUE(peer.offeredVideo());
    ASSERT_TRUE(peer.answer());
    ASSERT_TRUE(waitPeer(peer, QStringLiteral("StreamsRunning")));
    EXPECT_EQ(peer.videoDirection(), QStringLiteral("SendRecv"));
    ASSERT_TRUE(e.waitCallState(ActiveCallState::active));

    // Negotiated is not receiving: the flag waits for a frame or traffic.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return e.sip->activeCall()->hasRemoteVideo; }, videoWait))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(e.countLog(QStringLiteral("Video state -> receiving: true, sending camera: false")), 1);
    EXPECT_TRUE(e.hasLogStarting(QStringLiteral("Vídeo remoto recibido (")));
    EXPECT_TRUE(e.waitLog(QStringLiteral("VFU (keyframe) request sent"), videoWait));
    EXPECT_FALSE(e.sip->activeCall()->isSendingVideo);
    // The engine sends its static picture.
    peer.watchVideoFrames();
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return peer.videoFrameDecoded(); }, videoWait));
    // The engine asks for 720p; what the far end receives follows the
    // camera's own size (the static picture differs between machines).
    EXPECT_EQ(e.sip->preferredVideoSize(), QSize(1280, 720));
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return !peer.receivedVideoSize().isEmpty(); }, videoWait));

    // Camera on in a call that already has video: no re-INVITE.
    e.sip->toggleCamera();
    EXPECT_TRUE(e.sip->activeCall()->isSendingVideo);
    EXPECT_FALSE(e.hasLog(QStringLiteral("Video re-INVITE sent")));
    // Later checks find the flag set and add nothing.
    ASSERT_TRUE(e.waitEngineIdle(videoWait));
    EXPECT_EQ(e.countLog(QStringLiteral("Video state -> receiving: true, sending camera: false")), 1);
    int seen = 0;
    for (const QString &line : e.messages())
        seen += line.startsWith(QStringLiteral("Vídeo remoto recibido (")) ? 1 : 0;
    EXPECT_EQ(seen, 1);

    e.sip->hangupCall();
    ASSERT_TRUE(waitPeer(peer, QStringLiteral("Released")));
    ASSERT_TRUE(e.waitCallState(std::nullopt));

    // The far end calls back: the camera flag starts off again.
    ASSERT_TRUE(peer.call(QStringLiteral("2001")));
    ASSERT_TRUE(e.waitCallState(ActiveCallState::ringing));
    e.sip->answerCall();
    ASSERT_TRUE(waitPeer(peer, QStringLiteral("StreamsRunning")));
    EXPECT_EQ(peer.videoDirection(), QStringLiteral("SendRecv"));
    ASSERT_TRUE(e.waitCallState(ActiveCallState::active));
    EXPECT_FALSE(e.sip->activeCall()->isSendingVideo);
    e.sip->hangupCall();
    ASSERT_TRUE(e.waitCallState(std::nullopt));
}

TEST_F(SIPMediaTest, CameraInAnAudioOnlyCallAsksForVideoWithAReInvite)
{
    SipTestEngine e(0.5);
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    SipFarEnd peer(QStringLiteral("2002"), kamailio.port());
    ASSERT_TRUE(peer.registerAndWait());

    // An audio-only offer is answered audio-only.
    ASSERT_TRUE(peer.call(QStringLiteral("2001")));
    ASSERT_TRUE(e.waitCallState(ActiveCallState::ringing));
    e.sip->answerCall();
    ASSERT_TRUE(waitPeer(peer, QStringLiteral("StreamsRunning")));
    EXPECT_EQ(peer.videoDirection(), QString());
    ASSERT_TRUE(e.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(e.waitEngineIdle());
    EXPECT_FALSE(e.hasLog(QStringLiteral("VFU (keyframe) request sent")));
    EXPECT_FALSE(e.sip->activeCall()->hasRemoteVideo);

    e.sip->toggleCamera();
    EXPECT_TRUE(e.sip->activeCall()->isSendingVideo);
    EXPECT_TRUE(e.hasLog(QStringLiteral("Video re-INVITE sent")));
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return peer.history().contains(QStringLiteral("UpdatedByRemote")); }, 10'000))
        << peer.history().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(e.hasLog(QStringLiteral("toggleCamera update ERROR: ")));
    e.sip->hangupCall();
    ASSERT_TRUE(e.waitCallState(std::nullopt));
}

} // namespace

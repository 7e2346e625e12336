#include "sip/SipTestEngine.h"

#include "settings/SoundDevices.h"
#include "settings/views/AudioSection.h"
#include "ui/views/Spinner.h"
#include "support/KamailioServer.h"
#include "support/PulseAudioServer.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SettingsRow.h"

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// The recording streams the sound server holds right now.
int recordingStreams(const QString &server)
{
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server);
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!pactl.waitForFinished(5000))
        return -1;
    int n = 0;
    for (const QByteArray &line : pactl.readAllStandardOutput().split('\n'))
        n += line.trimmed().isEmpty() ? 0 : 1;
    return n;
}

} // namespace

// Echo calibration from the audio section on the real engine, whose sound
// goes to a private PulseAudio with a null sink and source.
class EchoCalibrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pulse = new PulseAudioServer;
        if (!s_pulse->start())
            s_error = s_pulse->errorText();
        KamailioServer::Options options;
        options.authUser = QStringLiteral("alice");
        options.authPassword = QStringLiteral("s3cret");
        s_kamailio = new KamailioServer;
        if (s_error.isEmpty() && !s_kamailio->start(options))
            s_error = s_kamailio->errorText();
    }
    static void TearDownTestSuite()
    {
        delete s_kamailio;
        delete s_pulse;
        s_kamailio = nullptr;
        s_pulse = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
    }
    void TearDown() override { ui::setAnimationsEnabled(true); }

    static PulseAudioServer *s_pulse;
    static KamailioServer *s_kamailio;
    static QString s_error;
};

PulseAudioServer *EchoCalibrationTest::s_pulse = nullptr;
KamailioServer *EchoCalibrationTest::s_kamailio = nullptr;
QString EchoCalibrationTest::s_error;

TEST_F(EchoCalibrationTest, CalibratesOnTheSoundServerAndComesBack)
{
    EXPECT_TRUE(soundDevicesPresent()) << "the null sink and source count as devices";
    // Real sound cards, not files; the 4 s of the calibration run at half.
    SipTestEngine e(0.5, [](SIPManager::Options &o) { o.useFiles = false; });
    AudioSection audio(*e.sip, e.silentRing, &soundDevicesPresent);
    audio.show();

    // Before the engine's core exists nothing starts.
    audio.calibrate();
    EXPECT_FALSE(e.sip->echoCalibrating());
    EXPECT_FALSE(audio.calibrateButton()->isHidden());

    e.sip->configure(e.account(QStringLiteral("alice"), s_kamailio->port(), SIPTransport::udp, QStringLiteral("s3cret")));
    e.sip->registerAccount();
    ASSERT_TRUE(e.waitRegistered());

    audio.calibrateButton()->click();
    ASSERT_TRUE(e.sip->echoCalibrating());
    EXPECT_TRUE(e.hasLog(QStringLiteral("Calibrando cancelador de eco...")));
    EXPECT_EQ(audio.calibrationRow()->subtitleLabel()->text(), QStringLiteral("Calibrando… no hables"));
    EXPECT_EQ(audio.calibrationRow()->subtitleLabel()->palette().color(QPalette::WindowText), ui::Color::warning());
    EXPECT_TRUE(audio.calibrateButton()->isHidden());
    EXPECT_FALSE(audio.calibrationSpinner()->isHidden());
    // The calibration records from the private server's source meanwhile.
    bool recorded = false;
    SipFarEnd::waitFor([&] {
        recorded = recorded || recordingStreams(s_pulse->serverAddress()) > 0;
        return recorded || !e.sip->echoCalibrating();
    }, 5000);
    EXPECT_TRUE(recorded) << "no recording stream on the sound server";

    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !e.sip->echoCalibrating(); }, 5000));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Calibración de eco completada")));
    EXPECT_EQ(audio.calibrationRow()->subtitleLabel()->text(), QStringLiteral("Adapta el filtro a tu altavoz y micrófono"));
    EXPECT_FALSE(audio.calibrateButton()->isHidden());
    EXPECT_TRUE(audio.calibrationSpinner()->isHidden());
    // The library's own run goes on a few seconds after the row is back; a
    // core destroyed before it ends aborts inside mediastreamer (only tests
    // ever destroy one).
    EXPECT_TRUE(SipFarEnd::waitFor([&] { return recordingStreams(s_pulse->serverAddress()) == 0; }, 10'000));
}

#include "SipTestEngine.h"

#include "BuildConfig.h"

#include "support/KamailioServer.h"
#include "support/SippProcess.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class SIPRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KamailioServer::Options options;
        options.authUser = QStringLiteral("alice");
        options.authPassword = QStringLiteral("s3cret");
        ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
    }
    KamailioServer kamailio;
};

TEST_F(SIPRegistrationTest, RegistersWithDigestAuthAndLogsTheCoreSetUp)
{
    SipTestEngine e;
    e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp, QStringLiteral("s3cret")));
    e.sip->registerAccount();
    EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registering());
    ASSERT_TRUE(e.waitRegistered()) << e.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(e.hasLog(QStringLiteral("REGISTER 200 OK — Registrado")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Linphone Core started OK")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Audio: AEC=ON, limiter=ON, mic=-3.0dB, speaker=0.0dB")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("Vídeo habilitado: H264/VP8, auto-accept, cámara=StaticImage")));
    EXPECT_TRUE(e.hasLogStarting(QStringLiteral("Codecs: opus/48000")));

    // A second register while registered goes through its guards again.
    e.sip->registerAccount();
    e.sip->registerAccount();
    EXPECT_TRUE(e.hasLog(QStringLiteral("register() ignorado: registro ya en curso")));
    EXPECT_TRUE(e.waitRegistered());
}

TEST_F(SIPRegistrationTest, WrongPasswordFailsAndStartsTheLadder)
{
    SipTestEngine e;
    e.sip->configure(e.account(QStringLiteral("alice"), kamailio.port(), SIPTransport::udp, QStringLiteral("wrong")));
    e.sip->registerAccount();
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15'000));
    EXPECT_TRUE(e.hasLogStarting(QStringLiteral("REGISTER FAILED: ")));
    // The ladder's first attempt comes 5 s (scaled) later.
    EXPECT_TRUE(e.waitLog(QStringLiteral("Reintento de registro #1 (tras 5s)")));
}

TEST_F(SIPRegistrationTest, ForbiddenFromSippRegistrarPublishesItsReason)
{
    SippProcess sipp;
    ASSERT_TRUE(sipp.start(QStringLiteral(R"xml(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="register 403">
  <recv request="REGISTER" />
  <send><![CDATA[
SIP/2.0 403 Forbidden
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
</scenario>
)xml")));
    SipTestEngine e(0.01);
    e.sip->configure(e.account(QStringLiteral("bob"), sipp.port()));
    e.sip->registerAccount();
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15'000))
        << e.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(e.sip->registrationState().message(), QStringLiteral("Forbidden"));
    EXPECT_TRUE(e.hasLog(QStringLiteral("REGISTER FAILED: Forbidden")));
    // The registrar sees this platform and the build's own version.
    const QString userAgent = QStringLiteral("User-Agent: Corvalto-Linux/") + QLatin1String(corvalto::build::version);
    EXPECT_EQ(QLatin1String(corvalto::build::version), QLatin1String("0.1.0"));
    const QRegularExpression header(QStringLiteral("^") + QRegularExpression::escape(userAgent) + QStringLiteral("(\\s|$)"),
                                    QRegularExpression::MultilineOption);
    EXPECT_TRUE(header.match(sipp.messages()).hasMatch()) << sipp.messages().toStdString();
}

} // namespace

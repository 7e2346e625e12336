#include "CallsTestSupport.h"
#include "sip/SipTestEngine.h"
#include "support/KamailioServer.h"

#include "calls/CallerNames.h"
#include "calls/views/ActiveCallView.h"
#include "calls/views/CallOverlayHost.h"
#include "calls/views/DialpadView.h"
#include "calls/views/IncomingCallOverlay.h"
#include "model/ActiveCall.h"
#include "operator/OperatorService.h"
#include "ui/Fonts.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CallButtonStyles.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/TransferCallView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace callstest;

namespace {

// The dial pad and the call panel over an engine registered as 2001, whose
// far end 2002 is "Lucía Romero" on the panel.
class CallScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        QApplication::setPalette(ui::appPalette());
        ui::setAnimationsEnabled(false);
        names.setExtensions({{QStringLiteral("2002"), QStringLiteral("Lucía Romero"), QStringLiteral("2002")}});
    }

    void TearDown() override
    {
        if (line().sip->activeCall())
            line().sip->hangupCall();
        line().waitCallState(std::nullopt, 5'000);
    }

    virtual SipTestEngine &line() = 0;

    std::unique_ptr<DialpadView> pad()
    {
        DialpadView::Services s;
        s.sip = line().sip.get();
        s.silent = &line().silentRing;
        s.log = &line().log;
        s.names = &names;
        s.navigation = &navigation;
        auto view = std::make_unique<DialpadView>(s);
        view->resize(820, 760);
        view->show();
        return view;
    }

    std::unique_ptr<ActiveCallView> panel()
    {
        auto view = std::make_unique<ActiveCallView>(*line().sip, operators, names, line().clock);
        view->resize(ActiveCallView::kPanelSize.width(),
                     std::max(ActiveCallView::kPanelSize.height(), view->sizeHint().height()));
        view->show();
        return view;
    }

    bool waitFor(const std::function<bool()> &predicate, int ms = 10'000)
    {
        return SipFarEnd::waitFor(predicate, ms);
    }

    ShellNavigation navigation;
    OperatorService operators{OperatorService::Collaborators{}};
    CallerNames names;
};

// The screens on the real engine, the proof that what they do goes over the
// wire: one Kamailio for the suite, far ends 2002 (the caller or callee) and
// 2003 (the transfer target) as second liblinphone phones. A call each way
// and an attended transfer; the rest runs over the scripted engine below.
class CallsEndToEndTest : public CallScreens {
protected:
    static void SetUpTestSuite()
    {
        kamailio = new KamailioServer;
        if (!kamailio->start({}))
            GTEST_FAIL() << kamailio->errorText().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete kamailio;
        kamailio = nullptr;
    }

    void SetUp() override
    {
        CallScreens::SetUp();
        ASSERT_TRUE(kamailio && kamailio->port() > 0);
        ASSERT_TRUE(engine.registerAs(QStringLiteral("2001"), kamailio->port()));
        far = std::make_unique<SipFarEnd>(QStringLiteral("2002"), kamailio->port());
        ASSERT_TRUE(far->registerAndWait());
    }

    SipTestEngine &line() override { return engine; }

    // A call from the engine to 2002, answered at once.
    void connectCall()
    {
        far->setAutoAnswer(true);
        engine.sip->makeCall(QStringLiteral("2002"));
        ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
        ASSERT_TRUE(SipFarEnd::waitFor([&] { return far->state() == QStringLiteral("StreamsRunning"); }, 10'000));
    }

    static inline KamailioServer *kamailio = nullptr;
    SipTestEngine engine;
    std::unique_ptr<SipFarEnd> far;
};

// The same screens over the scripted engine, the test playing 2002 and the
// transfer's target.
class CallScreensTest : public CallScreens {
protected:
    void SetUp() override
    {
        CallScreens::SetUp();
        ASSERT_TRUE(engine.registerAs(QStringLiteral("2001")));
    }

    SipTestEngine &line() override { return engine; }

    // A call from the engine to 2002, answered at once.
    void connectCall()
    {
        engine.sip->makeCall(QStringLiteral("2002"));
        engine.fake->farEndAnswers();
        ASSERT_EQ(engine.callState(), ActiveCallState::active);
    }

    FakeSipTestEngine engine;
};

TEST_F(CallsEndToEndTest, PanelPicturesOfACallFromTheDialPad)
{
    auto dial = pad();
    EXPECT_EQ(dial->statusText(), QStringLiteral("Conectado"));
    EXPECT_EQ(dial->callButton()->toolTip(), QStringLiteral("Llamar (↩)"));
    QTest::keyClicks(dial->numberField(), QStringLiteral("2002"));
    EXPECT_TRUE(dial->callButton()->isEnabled());
    QTest::keyClick(dial->numberField(), Qt::Key_Return);
    EXPECT_EQ(dial->number(), QString());
    ASSERT_TRUE(waitFor([&] { return far->state() == QStringLiteral("IncomingReceived"); }));

    auto call = panel();
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::ringing));
    EXPECT_EQ(call->statusLabel()->text(), QStringLiteral("Llamando..."));
    EXPECT_TRUE(call->durationLabel()->isHidden());
    EXPECT_EQ(call->nameLabel()->text(), QStringLiteral("Lucía Romero"));
    EXPECT_EQ(call->numberLabel()->text(), QStringLiteral("2002"));

    ASSERT_TRUE(far->answer());
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    EXPECT_EQ(call->statusLabel()->text(), QStringLiteral("En llamada"));
    EXPECT_EQ(call->badgeLabel()->text(), QStringLiteral("Llamada activa"));
    // The duration runs from the call's start.
    ASSERT_TRUE(waitFor([&] { return call->durationLabel()->text() == QStringLiteral("00:01"); }, 5'000));
    EXPECT_FALSE(call->durationLabel()->isHidden());
    keepPicture(call.get(), QStringLiteral("in-call"));

    // A second number while the call is up: refused, and kept for later.
    engine.callsTabShown = true;
    QTest::keyClicks(dial->numberField(), QStringLiteral("2003"));
    QTest::mouseClick(dial->callButton(), Qt::LeftButton);
    EXPECT_EQ(dial->number(), QStringLiteral("2003"));
    EXPECT_FALSE(dial->errorBox()->isHidden());
    EXPECT_EQ(dial->errorLabel()->text(), QStringLiteral("Ya estás en una llamada: cuélgala antes de marcar otra"));
    // The pad shows it: no notice besides.
    EXPECT_TRUE(engine.notices.items().isEmpty());
    keepPicture(dial.get(), QStringLiteral("dialpad-error"));
    QTest::mouseClick(dial->errorBox()->findChild<QAbstractButton *>(QStringLiteral("callErrorClose")), Qt::LeftButton);
    EXPECT_TRUE(dial->errorBox()->isHidden());

    QTest::mouseClick(call->control(QStringLiteral("mute")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return engine.sip->activeCall()->isMuted; }));
    EXPECT_EQ(call->control(QStringLiteral("mute"))->accessibleDescription(), QStringLiteral("Activado"));
    keepPicture(call.get(), QStringLiteral("in-call-muted"));
    QTest::mouseClick(call->control(QStringLiteral("mute")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !engine.sip->activeCall()->isMuted; }));

    QTest::mouseClick(call->control(QStringLiteral("hold")), Qt::LeftButton);
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::onHold));
    ASSERT_TRUE(waitFor([&] { return far->state() == QStringLiteral("PausedByRemote"); }));
    // Paused on this side too (after Pausing) before it can be resumed.
    ASSERT_TRUE(waitFor([&] { return engine.countLog(QStringLiteral("Llamada en espera")) >= 2; }));
    EXPECT_EQ(call->badgeLabel()->text(), QStringLiteral("Llamada en espera"));
    EXPECT_EQ(call->statusLabel()->text(), QStringLiteral("En espera"));
    EXPECT_EQ(call->control(QStringLiteral("hold"))->accessibleName(), QStringLiteral("Reanudar"));
    EXPECT_FALSE(call->durationLabel()->isHidden());
    keepPicture(call.get(), QStringLiteral("in-call-on-hold"));
    QTest::mouseClick(call->control(QStringLiteral("hold")), Qt::LeftButton);
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(waitFor([&] { return far->state() == QStringLiteral("StreamsRunning"); }));

    // The keypad sends exactly the key pressed.
    QTest::mouseClick(call->control(QStringLiteral("keypad")), Qt::LeftButton);
    EXPECT_TRUE(call->showsDTMFPad());
    call->resize(call->width(), std::max(call->height(), call->sizeHint().height()));
    keepPicture(call.get(), QStringLiteral("in-call-keypad"));
    QTest::mouseClick(call->dtmfKey(QStringLiteral("5")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return far->dtmf() == QStringLiteral("5"); }));
    QTest::mouseClick(call->dtmfKey(QStringLiteral("#")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return far->dtmf() == QStringLiteral("5#"); }));
    QTest::mouseClick(call->findChild<QAbstractButton *>(QStringLiteral("dtmfClose")), Qt::LeftButton);
    EXPECT_FALSE(call->showsDTMFPad());

    QTest::mouseClick(call->hangupButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return far->state() == QStringLiteral("Released") || far->state() == QStringLiteral("End"); }));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_EQ(call->nameLabel()->text(), QStringLiteral("Desconocido"));
}

TEST_F(CallScreensTest, BlindTransferFromTheSheetClosesItAndReachesTheTarget)
{
    connectCall();
    auto call = panel();
    QTest::mouseClick(call->control(QStringLiteral("transfer")), Qt::LeftButton);
    ASSERT_TRUE(call->showsTransfer());
    TransferCallView *sheet = call->transferView();
    sheet->setTransferNumber(QStringLiteral(" 2003\n"));
    keepPicture(call->transferSheet(), QStringLiteral("transfer-blind"));
    QTest::mouseClick(sheet->blindButton(), Qt::LeftButton);
    EXPECT_FALSE(call->showsTransfer());
    EXPECT_EQ(engine.fake->referTo(), QStringList{QStringLiteral("sip:2003@127.0.0.1")});
    // The target takes the call: it leaves this line, and the panel shows none.
    engine.fake->transferSucceeds();
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_EQ(call->nameLabel()->text(), QStringLiteral("Desconocido"));
}

TEST_F(CallsEndToEndTest, AttendedTransferAbandonedThenCompletedFromTheSheet)
{
    SipFarEnd target(QStringLiteral("2003"), kamailio->port());
    ASSERT_TRUE(target.registerAndWait());
    connectCall();
    auto call = panel();
    call->openTransfer();
    TransferCallView *sheet = call->transferView();
    ASSERT_NE(sheet, nullptr);
    sheet->setTransferNumber(QStringLiteral("2003"));

    // Abandoned: the held call comes back and the number stays typed.
    QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->currentScreen(), 1);
    EXPECT_EQ(sheet->callingTitle()->text(), QStringLiteral("Llamando a 2003..."));
    ASSERT_TRUE(waitFor([&] { return target.state() == QStringLiteral("IncomingReceived"); }));
    keepPicture(call->transferSheet(), QStringLiteral("transfer-attended-calling"));
    ASSERT_TRUE(target.answer());
    ASSERT_TRUE(waitFor([&] { return sheet->currentScreen() == 2; }));
    EXPECT_EQ(sheet->connectedTitle()->text(), QStringLiteral("En línea con 2003"));
    keepPicture(call->transferSheet(), QStringLiteral("transfer-attended-connected"));
    QTest::mouseClick(call->transferSheet()->findChild<QAbstractButton *>(QStringLiteral("recoverConnected")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->currentScreen() == 0; }));
    EXPECT_EQ(sheet->transferNumber(), QStringLiteral("2003"));
    EXPECT_TRUE(call->showsTransfer());
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(waitFor([&] { return far->state() == QStringLiteral("StreamsRunning"); }));
    // The engine takes a new consultation once the old one is released.
    ASSERT_TRUE(engine.waitLog(QStringLiteral("Consulta: Released - Call released")));

    // Completed: the sheet closes once the request is out.
    target.setAutoAnswer(true);
    QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->currentScreen() == 2; }));
    QTest::mouseClick(sheet->completeButton(), Qt::LeftButton);
    EXPECT_FALSE(call->showsTransfer());
    ASSERT_TRUE(waitFor([&] { return !far->referTo().isEmpty(); }));
    EXPECT_TRUE(far->referTo().first().contains(QStringLiteral("Replaces")));
    ASSERT_TRUE(waitFor(
        [&] { return target.remoteUser() == QStringLiteral("2002") && target.state() == QStringLiteral("StreamsRunning"); }));
    ASSERT_TRUE(engine.waitCallState(std::nullopt, 15'000));
}

// Completing when the engine cannot send the transfer used to close the
// sheet and lose the consultation without a word.
TEST_F(CallScreensTest, CompletingThatFailsKeepsTheSheetOpenWithTheReason)
{
    connectCall();
    auto call = panel();
    call->openTransfer();
    TransferCallView *sheet = call->transferView();
    sheet->setTransferNumber(QStringLiteral("2003"));
    QTest::mouseClick(sheet->attendedButton(), Qt::LeftButton);
    EXPECT_EQ(engine.fake->invited().last(), QStringLiteral("sip:2003@127.0.0.1"));
    engine.fake->consultRings();
    // The consultation is not established yet: nothing can be sent.
    sheet->complete();
    EXPECT_TRUE(call->showsTransfer());
    EXPECT_EQ(sheet->completeError()->text(), QStringLiteral("No se pudo completar la transferencia"));
    EXPECT_FALSE(sheet->completeError()->isHidden());
    EXPECT_TRUE(engine.hasLog(QStringLiteral("completeAttendedTransfer - la consulta no está establecida")));
    EXPECT_TRUE(engine.fake->referTo().isEmpty());

    // Established, but the library will not send the request: the sheet
    // stays on the consultation and says why.
    engine.fake->consultAnswers();
    ASSERT_EQ(sheet->currentScreen(), 2);
    engine.fake->refuseNextTransfer();
    sheet->complete();
    EXPECT_TRUE(call->showsTransfer());
    EXPECT_EQ(sheet->currentScreen(), 2);
    EXPECT_EQ(sheet->completeError()->text(), QStringLiteral("No se pudo completar la transferencia"));
    EXPECT_FALSE(sheet->completeError()->isHidden());
    EXPECT_TRUE(engine.hasLog(QStringLiteral("completeAttendedTransfer ERROR: liblinphone rechazó el REFER")));
    EXPECT_TRUE(engine.fake->referTo().isEmpty());

    // The consultation goes on and can still be abandoned.
    sheet->cancelConsultation();
    ASSERT_TRUE(waitFor([&] { return sheet->currentScreen() == 0; }));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
}

TEST_F(CallsEndToEndTest, IncomingCallsInTVModeAreAnsweredAndDeclinedFromTheCard)
{
    names.setContactNames({{QStringLiteral("2002"), QStringLiteral("Soporte Técnico Norte")}});
    navigation.setTvMode(true);
    CallOverlayHost host(*engine.sip, engine.silentRing, navigation, operators, names, engine.clock);
    EXPECT_TRUE(host.isHidden());

    ASSERT_TRUE(far->call(QStringLiteral("2001")));
    ASSERT_TRUE(waitFor([&] { return host.incomingCard() != nullptr; }));
    EXPECT_EQ(host.incomingCard()->nameLabel()->text(), QStringLiteral("Soporte Técnico Norte"));
    EXPECT_TRUE(host.incomingCard()->numberLabel()->text().contains(QStringLiteral("2002")));
    keepPicture(host.incomingCard(), QStringLiteral("incoming"));
    // Out of TV mode the card leaves it to the call bar.
    navigation.setTvMode(false);
    EXPECT_EQ(host.incomingCard(), nullptr);
    navigation.setTvMode(true);
    ASSERT_NE(host.incomingCard(), nullptr);

    QTest::mouseClick(host.incomingCard()->answerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return far->state() == QStringLiteral("StreamsRunning"); }));
    // Answered, the call is the call bar's, as outside TV mode (the board is
    // a window of its own, never over the bar); expanding the bar still
    // shows the panel.
    ASSERT_TRUE(waitFor([&] { return host.incomingCard() == nullptr && host.isHidden(); }));
    EXPECT_EQ(host.callPanel(), nullptr);
    navigation.setCallBarExpanded(true);
    ASSERT_NE(host.callPanel(), nullptr);
    // The far end hangs up: the panel goes with the call.
    ASSERT_TRUE(far->terminate());
    ASSERT_TRUE(waitFor([&] { return host.callPanel() == nullptr && host.isHidden(); }));
    navigation.setCallBarExpanded(false);

    ASSERT_TRUE(far->call(QStringLiteral("2001")));
    ASSERT_TRUE(waitFor([&] { return host.incomingCard() != nullptr; }));
    QTest::mouseClick(host.incomingCard()->declineButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return far->history().contains(QStringLiteral("Error")) || far->state() == QStringLiteral("Released"); }));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    EXPECT_EQ(host.incomingCard(), nullptr);
}

TEST_F(CallScreensTest, ReturnInTheEmptyFieldAnswersAndAPastedNumberIsCleanedByTheEngine)
{
    auto dial = pad();
    // Return with only spaces typed and nothing ringing does nothing.
    QTest::keyClicks(dial->numberField(), QStringLiteral("  "));
    QTest::keyClick(dial->numberField(), Qt::Key_Return);
    EXPECT_FALSE(engine.sip->activeCall().has_value());

    dial->setNumber(QString());
    engine.fake->incomingCall(QStringLiteral("2002"));
    ASSERT_TRUE(DialpadView::softphoneRinging(*engine.sip));
    EXPECT_FALSE(dial->callButton()->isEnabled());
    QTest::keyClick(dial->numberField(), Qt::Key_Return);
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Usuario contestó la llamada (↩ en el Teclado)")));
    EXPECT_EQ(engine.callState(), ActiveCallState::active);
    engine.fake->farEndHangsUp();
    ASSERT_TRUE(engine.waitCallState(std::nullopt));

    // A number pasted with brackets, spaces and dashes is dialled clean.
    QApplication::clipboard()->setText(QStringLiteral("(20) 0-2"));
    dial->numberField()->setFocus();
    dial->numberField()->paste();
    EXPECT_EQ(dial->number(), QStringLiteral("(20) 0-2"));
    QTest::keyClick(dial->numberField(), Qt::Key_Return);
    EXPECT_EQ(engine.fake->invited(), QStringList{QStringLiteral("sip:2002@127.0.0.1")});
    EXPECT_EQ(dial->number(), QString());
    EXPECT_TRUE(dial->errorBox()->isHidden());

    // Characters the engine rejects fail in the engine, shown in the box.
    engine.fake->farEndBusy();
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    dial->setNumber(QStringLiteral("20$2"));
    QTest::keyClick(dial->numberField(), Qt::Key_Return);
    EXPECT_EQ(dial->errorLabel()->text(), QStringLiteral("Número no válido"));
    EXPECT_FALSE(dial->errorBox()->isHidden());
    EXPECT_EQ(dial->number(), QString());
}

TEST_F(CallScreensTest, AnsweredCallOutsideTVModeShowsThePanelOnlyWithTheCallBarExpanded)
{
    CallOverlayHost host(*engine.sip, engine.silentRing, navigation, operators, names, engine.clock);
    engine.fake->incomingCall(QStringLiteral("2002"));
    ASSERT_EQ(engine.callState(), ActiveCallState::ringing);
    EXPECT_EQ(host.incomingCard(), nullptr);
    engine.sip->answerCall();
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    EXPECT_EQ(host.callPanel(), nullptr);
    navigation.setCallBarExpanded(true);
    ASSERT_NE(host.callPanel(), nullptr);
    navigation.setCallBarExpanded(false);
    EXPECT_EQ(host.callPanel(), nullptr);
}

} // namespace

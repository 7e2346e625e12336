// The own-call bar for a call on the desk phone: the PBX reports it at the
// operator's extension (the backend stand-in over HTTPS), the bar offers
// the PBX's actions only and sends them to the PBX.
#include "ConsoleFixture.h"

#include "operator/views/callbar/CallBarAction.h"
#include "operator/views/callbar/CallBarIdentity.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarView.h"
#include "support/ScaleTwo.h"
#include "support/TestPaths.h"
#include "ui/Fonts.h"
#include "ui/views/KitSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

class CallBarDeskPhoneTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ui::setAnimationsEnabled(false);
        ui::loadBundledFonts();
        ASSERT_TRUE(loadPanel());
        window = std::make_unique<QWidget>();
        auto *col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new QWidget(window.get()), 1);
        CallBarView::Services s;
        s.console = m_console.get();
        s.operatorMode = true;
        s.layout = &layout;
        bar = new CallBarView(s, window.get());
        col->addWidget(bar);
        window->resize(1200, 200);
        window->show();
    }

    QAbstractButton *control(const char *name) const
    {
        QWidget *row = bar->currentRow();
        return row ? row->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
    }
    bool waitBar(const std::function<bool()> &predicate)
    {
        return QTest::qWaitFor(
            [&] {
                bar->refreshNow();
                return predicate();
            },
            5000);
    }

    CallBarLayout layout;
    std::unique_ptr<QWidget> window;
    CallBarView *bar = nullptr;
};

TEST_F(CallBarDeskPhoneTest, OffersThePbxActionsAndSendsThemToThePbx)
{
    EXPECT_FALSE(bar->call().has_value());
    EXPECT_FALSE(bar->isVisible());

    // The operator picks up 202's ringing call: it lands on the desk phone.
    m_console->pickup(QStringLiteral("202"));
    ASSERT_TRUE(actionsDone());
    ASSERT_TRUE(waitBar([&] { return bar->call().has_value(); }));
    ASSERT_FALSE(bar->call()->isSip());
    const QString callId = bar->call()->pbxCall->id;
    EXPECT_TRUE(bar->isVisible());
    QCoreApplication::processEvents();
    EXPECT_GT(layout.height(), 0);

    QWidget *row = bar->currentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("callBarStatus"))->text(), QStringLiteral("Tu extensión (teléfono)"));
    // The status shows whole where the bar has room for it.
    auto *status = row->findChild<QLabel *>(QStringLiteral("callBarStatus"));
    EXPECT_GE(status->width(), QFontMetrics(status->font()).horizontalAdvance(status->text()));
    for (const char *softphoneOnly : {"callBarMute", "callBarKeypad", "callBarVideo"})
        EXPECT_EQ(control(softphoneOnly), nullptr) << softphoneOnly;
    EXPECT_NE(control("callBarPark"), nullptr);
    EXPECT_NE(row->findChild<QLineEdit *>(QStringLiteral("callBarNote")), nullptr);
    // In operator mode with a panel, transfer opens the palette for the own call.
    EXPECT_TRUE(control("callBarTransfer")->toolTip().startsWith(QStringLiteral("Elegir a quién")));
    auto *identity = row->findChild<CallBarIdentity *>(QStringLiteral("callBarIdentity"));
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(identity->dragsCall());
    EXPECT_EQ(m_console->ownCalls().dragPayload(*bar->call()).callId, callId);
    const QString dir = testpaths::artifactsDir() + QStringLiteral("/operator");
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/call-bar-desk-phone") + scaletwo::suffix()
                                    + QStringLiteral(".png")));
    // The keyboard focus shows on the dark bar (action and capsule alike).
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    control("callBarHold")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(control("callBarHold")->hasFocus());
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/call-bar-focus") + scaletwo::suffix() + QStringLiteral(".png")));
    control("callBarHangup")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/call-bar-focus-hangup") + scaletwo::suffix()
                                    + QStringLiteral(".png")));

    // A poll that leaves the own call as it was rebuilds nothing.
    const int builds = bar->rebuildCount();
    QTest::mouseClick(control("callBarTransfer"), Qt::LeftButton);
    EXPECT_EQ(m_console->palette(), PaletteMode::transfer);
    m_console->setPalette(std::nullopt);
    m_service->refresh();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_service->refreshesInFlight() == 0; }, 5000));
    bar->refreshNow();
    EXPECT_EQ(bar->rebuildCount(), builds);

    // Hold and resume go to the PBX; the bar follows the next snapshot.
    QTest::mouseClick(control("callBarHold"), Qt::LeftButton);
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("hold"))[QStringLiteral("call_id")].toString(), callId);
    ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->isHeld; }));
    EXPECT_EQ(qobject_cast<CallBarAction *>(control("callBarHold"))->title(), QStringLiteral("Reanudar"));
    QTest::mouseClick(control("callBarHold"), Qt::LeftButton);
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("resume"))[QStringLiteral("call_id")].toString(), callId);
    ASSERT_TRUE(waitBar([&] { return bar->call() && !bar->call()->isHeld; }));

    // Hang-up asks the PBX to end that call; the bar goes with it.
    QTest::mouseClick(control("callBarHangup"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return requests(QStringLiteral("hangup")) == 1; }, 5000));
    EXPECT_EQ(lastBody(QStringLiteral("hangup"))[QStringLiteral("call_id")].toString(), callId);
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(layout.height(), 0);
}

// The bar's transfer opens the palette; the target picked there goes the own
// call's one way (what the palette's console bridge calls): for a call on the
// desk phone, the PBX's transfer of that call.
TEST_F(CallBarDeskPhoneTest, TransferFromTheBarReachesThePbx)
{
    m_console->pickup(QStringLiteral("202"));
    ASSERT_TRUE(actionsDone());
    ASSERT_TRUE(waitBar([&] { return bar->call().has_value(); }));
    const QString callId = bar->call()->pbxCall->id;
    QTest::mouseClick(control("callBarTransfer"), Qt::LeftButton);
    ASSERT_EQ(m_console->palette(), PaletteMode::transfer);

    ASSERT_TRUE(m_console->ownCalls().transferOwnCall(QStringLiteral("301"), false));
    ASSERT_TRUE(QTest::qWaitFor([this] { return requests(QStringLiteral("transfer")) == 1; }, 15000));
    const QJsonObject sent = lastBody(QStringLiteral("transfer"));
    EXPECT_EQ(sent[QStringLiteral("call_id")].toString(), callId);
    EXPECT_EQ(sent[QStringLiteral("to")].toString(), QStringLiteral("301"));
    EXPECT_EQ(sent[QStringLiteral("type")].toString(), QStringLiteral("blind"));
    ASSERT_TRUE(actionsDone());
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); })) << "the call left the operator's extension";
}

TEST(CallBarDeskPhoneAtScaleTwo, RunsThePictureTestAtScaleTwo)
{
    if (scaletwo::active())
        GTEST_SKIP() << "already the scale-2 run";
    const scaletwo::Run run = scaletwo::rerun(QStringLiteral("CallBarDeskPhoneTest.*"), 120'000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
}

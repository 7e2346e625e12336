// The own-call bar for a call on the desk phone: the PBX reports it at the
// operator's extension (the backend stand-in over HTTPS), the bar offers
// the PBX's actions only and sends them to the PBX; its pictures at scale 1
// and 2 show the actions whole and the keyboard focus.
#include "ConsoleFixture.h"

#include "operator/views/callbar/CallBarAction.h"
#include "operator/views/callbar/CallBarIdentity.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarView.h"
#include "support/Pictures.h"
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
        s.clock = &m_console->clock();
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
    const pictures::Shots plain =
        pictures::keep(*window, QStringLiteral("operator"), QStringLiteral("call-bar-desk-phone"));
    EXPECT_TRUE(pictures::readable(*window));
    EXPECT_TRUE(pictures::showsText(*window, QStringLiteral("Tu extensión (teléfono)")));
    for (const char *action : {"callBarHold", "callBarTransfer", "callBarPark", "callBarHangup"}) {
        if (auto *a = qobject_cast<CallBarAction *>(control(action))) {
            EXPECT_TRUE(pictures::showsText(*window, a->title())) << action;
        }
    }
    // The keyboard focus shows on the dark bar (action and capsule alike).
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    for (const auto &[focused, picture] : {std::pair{"callBarHold", "call-bar-focus"},
                                           std::pair{"callBarHangup", "call-bar-focus-hangup"}}) {
        control(focused)->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(control(focused)->hasFocus());
        const pictures::Shots shots = pictures::keep(*window, QStringLiteral("operator"), QString::fromLatin1(picture));
        const QRect around = pictures::areaOf(*window, *control(focused)).adjusted(-4, -4, 4, 4);
        EXPECT_GT(pictures::difference(shots.one, plain.one, around), 2.0) << focused << ": no visible focus";
        EXPECT_GT(pictures::difference(shots.two, plain.two, around), 2.0) << focused << ": none at scale 2";
    }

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

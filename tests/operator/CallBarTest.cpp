// The own-call bar, its tone pad and transfer sheet driving the SIP facade
// over the scripted engine, the test playing the far ends: answering, hold,
// the tones sent, blind and attended transfers announced by their outcome,
// and the bar's height for what floats above it. Pictures at scale 1 and 2.
// The wire itself (tones heard, REFER received) is proven in tests/sip and
// tests/calls/CallsEndToEndTest.
#include "sip/SipTestEngine.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/views/callbar/CallBarAction.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarText.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/callbar/DtmfPad.h"
#include "operator/views/callbar/TransferCallSheet.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/TransferCallView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QScreen>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Looks for the whole text, not a part, among the notices held so far. An earlier notice with the
// same words would match as well, so checks that something was not said yet must come before the
// step that says it.
bool posted(const Notices &notices, const QString &text)
{
    for (const Notice &n : notices.items()) {
        if (n.text == text)
            return true;
    }
    return false;
}

// A panel extension with just number and name set; the name is read as UTF-8 so that accented
// names survive.
OperatorExtensionDTO line(const char *number, const char *name)
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QString::fromUtf8(name);
    return e;
}

// Builds a call with no PBX call attached, neither held nor muted unless a test sets that
// afterwards.
OwnCall sipCall(OwnCall::Phase phase, const QString &name, const QString &number)
{
    OwnCall c;
    c.phase = phase;
    c.peerName = name;
    c.peerNumber = number;
    return c;
}

void savePicture(QWidget *w, const QString &name)
{
    pictures::keep(*w, QStringLiteral("operator"), name);
}

} // namespace

// ------------------------------------------------------------- the rules

TEST(CallBarRules, SymbolsStatesAndTextsFollowTheCall)
{
    // The two SIP calls differ in direction only. An answered OwnCall is the same either way, so
    // the arrow in its symbol has to come from these.
    ActiveCall outbound = ActiveCall::outgoing(QStringLiteral("2002"));
    ActiveCall inbound = ActiveCall::incoming(QStringLiteral("2002"));
    // Name and number are equal here, as for a caller known by number alone; the number is then
    // not shown a second time.
    OwnCall ringing = sipCall(OwnCall::Phase::incoming, QStringLiteral("600111222"), QStringLiteral("600111222"));
    OwnCall named = sipCall(OwnCall::Phase::incoming, QStringLiteral("Lucía"), QStringLiteral("600111222"));
    OwnCall out = sipCall(OwnCall::Phase::outgoing, QStringLiteral("Ana"), QStringLiteral("2002"));
    OwnCall talking = sipCall(OwnCall::Phase::active, QStringLiteral("Ana"), QStringLiteral("2002"));
    OwnCall heldMuted = talking;
    heldMuted.isHeld = true;
    heldMuted.isMuted = true;
    OwnCall muted = talking;
    muted.isMuted = true;
    OwnCall desk = talking;
    // An empty PBX call is enough to make this a desk phone call: its symbol is the person even
    // though an outbound SIP call is passed along.
    desk.pbxCall = LiveCall{};

    // One row per rule: the call, the SIP call behind it if there is one, whether this computer is
    // silent, and the four results expected. A status of nullopt means that no status line is
    // shown.
    struct Case {
        const char *what;
        OwnCall call;
        std::optional<ActiveCall> sip;
        bool silent;
        QString symbol;
        QString pill;
        std::optional<QString> status;
        bool number;
    };
    const Case cases[] = {
        {"ringing, silent", ringing, inbound, true, QStringLiteral("phone.arrow.down.left.fill"), QStringLiteral("Sonando"),
         QStringLiteral("Este equipo no suena; puedes contestar"), false},
        {"ringing, number only", ringing, inbound, false, QStringLiteral("phone.arrow.down.left.fill"),
         QStringLiteral("Sonando"), QStringLiteral("Sonando…"), false},
        {"ringing, named", named, inbound, false, QStringLiteral("phone.arrow.down.left.fill"), QStringLiteral("Sonando"),
         std::nullopt, true},
        {"placing", out, outbound, false, QStringLiteral("phone.arrow.up.right.fill"), QStringLiteral("Llamando…"),
         QStringLiteral("Tu llamada"), true},
        {"talking, placed here", talking, outbound, false, QStringLiteral("phone.arrow.up.right.fill"),
         QStringLiteral("En curso"), QStringLiteral("Tu llamada"), true},
        {"talking, answered here", talking, inbound, false, QStringLiteral("phone.arrow.down.left.fill"),
         QStringLiteral("En curso"), QStringLiteral("Tu llamada"), true},
        {"talking, engine gone", talking, std::nullopt, false, QStringLiteral("person.fill"), QStringLiteral("En curso"),
         QStringLiteral("Tu llamada"), true},
        {"held wins over muted", heldMuted, outbound, false, QStringLiteral("pause.fill"), QStringLiteral("En espera"),
         QStringLiteral("Tu llamada"), true},
        {"muted", muted, outbound, false, QStringLiteral("phone.arrow.up.right.fill"), QStringLiteral("Silenciado"),
         QStringLiteral("Tu llamada"), true},
        {"desk phone", desk, outbound, false, QStringLiteral("person.fill"), QStringLiteral("En curso"),
         QStringLiteral("Tu extensión (teléfono)"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(callbar::callSymbol(c.call, c.sip), c.symbol);
        EXPECT_EQ(callbar::statePill(c.call).title, c.pill);
        const auto status = callbar::statusText(c.call, c.silent);
        // Reduces the optional status to its text, so that "no status" and a wrong text are both
        // caught by one comparison.
        EXPECT_EQ(status ? std::optional(status->text) : std::nullopt, c.status);
        EXPECT_EQ(callbar::showsNumber(c.call), c.number);
    }
    OwnCall colleague = talking;
    colleague.peerIsExtension = true;
    EXPECT_FALSE(callbar::showsNumber(colleague)) << "a colleague's extension number is not repeated";

    // The text about choosing a person needs both flags; with either one false the help falls back
    // to the direct or consulted transfer.
    EXPECT_EQ(callbar::transferHelp(false, true), QStringLiteral("Transferir: directa o con consulta"));
    EXPECT_EQ(callbar::transferHelp(true, false), QStringLiteral("Transferir: directa o con consulta"));
    EXPECT_TRUE(callbar::transferHelp(true, true).startsWith(QStringLiteral("Elegir a quién")));

    // Video waits only on an answered call placed here, while the panel is shut.
    outbound.hasRemoteVideo = true;
    // Both directions now have remote video, so only the direction can explain why one title
    // invites to watch and the other does not.
    inbound.hasRemoteVideo = true;
    EXPECT_EQ(callbar::videoTitle(false, outbound), QStringLiteral("Ver vídeo"));
    EXPECT_EQ(callbar::videoTitle(false, inbound), QStringLiteral("Vídeo"));
    EXPECT_EQ(callbar::videoHelp(true, outbound), QStringLiteral("Ocultar el panel de vídeo"));
    EXPECT_EQ(callbar::videoHelp(false, std::nullopt),
              QStringLiteral("Panel de vídeo: cámara y vídeo del interlocutor (portero, videoteléfono)"));
}

// ------------------------------------------------- the bar on a line

class CallBarTest : public ::testing::Test {
protected:
    // Builds the chain from the bottom up: a registered engine, the stored user name, the service
    // with its panel, the layouts and last the console, which is given raw pointers to the ones
    // before it.
    void SetUp() override
    {
        // Without animations the bar appears and goes at once, so heights can be read straight
        // after an event. The sliding test turns them on again for itself.
        ui::setAnimationsEnabled(false);
        ui::loadBundledFonts();
        ASSERT_TRUE(engine.registerAs(QStringLiteral("2001")));
        // The operator's own line is 2001 in three places: registered in the engine, stored as the
        // SIP user name and listed in the panel below. The transfer sheet is later expected to
        // leave it out.
        ASSERT_TRUE(keychain.set(QStringLiteral("2001"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.keychain = &keychain;
        s.notices = &engine.notices;
        // The engine's clock: its lamps and calls are dated by it.
        s.clock = &engine.clock;
        service = std::make_unique<OperatorService>(s);
        OperatorPanelSnapshot snap;
        snap.extensions = {line("2001", "Operadora"), line("2002", "Ana Ruiz"), line("2003", "Bruno Gil")};
        // Puts the panel in place directly, so no backend has to answer before the names can be
        // looked up.
        OperatorServiceTestAccess::apply(*service, snap);
        layouts = std::make_unique<OperatorLayoutStore>(keychain);
        OperatorConsole::Collaborators c;
        c.log = &m_basics.log;
        c.navigation = &m_basics.navigation;
        c.service = service.get();
        c.layoutStore = layouts.get();
        c.notices = &engine.notices;
        c.log = &engine.log;
        // The console's own waits (a transfer's outcome, 30 s) never come:
        // every outcome is played before them.
        c.clock = &consoleClock;
        // Asked through a function, so the console gets the pointer the engine holds at that
        // moment rather than one taken during set-up.
        c.sip = [this] { return engine.sip.get(); };
        c.demoActive = [] { return false; };
        c.isProvisioned = [] { return true; };
        // Reads the member at each call, so a test may still change operatorMode after SetUp. It
        // must do so before makeWindow, which copies the value into the bar's services.
        c.operatorEnabled = [this] { return operatorMode; };
        console = std::make_unique<OperatorConsole>(c);
    }
    // The window goes first because the bar and the pad in it were given pointers to the console,
    // the engine and the layout. Any call left by a failed test is then hung up and its end waited
    // for, while the engine still exists.
    void TearDown() override
    {
        window.reset();
        if (engine.sip->activeCall())
            engine.sip->hangupCall();
        engine.waitCallState(std::nullopt);
    }

    // The window's bottom: a content area, the bar under it, the tone pad
    // floating over the content's corner.
    void makeWindow(int width = 1000)
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        auto *col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        content = new QWidget(window.get());
        content->setAutoFillBackground(true);
        // The stretch of 1 gives the content whatever height the bar does not take. With no
        // margins or spacing the two meet exactly, which the sliding test measures.
        col->addWidget(content, 1);
        CallBarView::Services s;
        s.console = console.get();
        s.sip = engine.sip.get();
        s.silent = &engine.silentRing;
        s.operatorMode = operatorMode;
        s.log = &engine.log;
        s.layout = &layout;
        s.clock = &engine.clock;
        bar = new CallBarView(s, window.get());
        col->addWidget(bar);
        pad = new DTMFPadHost(*console, engine.sip.get(), content, window.get());
        window->resize(width, 320);
        window->show();
        // Lets the show and resize events through, so a test starts from settled geometry.
        QCoreApplication::processEvents();
    }

    // Searches only the row now shown, by object name and type, and returns null when there is no
    // row or no such control. Tests use a null result as proof that an action is not offered. Look
    // a control up again after the call changes instead of keeping the pointer.
    template<typename T = QAbstractButton> T *control(const char *name) const
    {
        QWidget *row = bar->currentRow();
        return row ? row->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    // Refreshes the bar before every look, so the predicate sees the present call without
    // depending on the bar's own moment to update. Returns false when the time runs out, so the
    // result has to be asserted.
    bool waitBar(const std::function<bool()> &predicate, int ms = 10'000)
    {
        return SipFarEnd::waitFor(
            [&] {
                bar->refreshNow();
                return predicate();
            },
            ms);
    }
    // A missing control fails the test but returns only from this helper; the lines after the call
    // in the test still run.
    void click(const char *name)
    {
        QAbstractButton *b = control(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // The operator calls 2002, which answers.
    void talkTo2002()
    {
        console->dial(QStringLiteral("2002"));
        // Checked before last(), which must not be called on an empty list.
        ASSERT_FALSE(engine.fake->invited().isEmpty());
        ASSERT_EQ(engine.fake->invited().last(), QStringLiteral("sip:2002@127.0.0.1"));
        // The far end has to ring before it answers, the order in which a real call goes through
        // its states.
        engine.fake->farEndRings();
        engine.fake->farEndAnswers();
        ASSERT_EQ(engine.callState(), ActiveCallState::active);
        // The engine being active is not enough: the bar has to have taken over the answered call
        // before its controls can be clicked.
        ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->phase == OwnCall::Phase::active; }));
    }

    // Read during the test by the console's callback and by makeWindow; tests for the plain mode
    // set it to false first.
    bool operatorMode = true;
    // Declared first and so destroyed last: the service, the console and the bar are all given
    // pointers into it.
    FakeSipTestEngine engine;
    ManualClock consoleClock;
    // Stands before the keychain, which is built on it; in the other order the keychain would
    // receive a store not yet constructed.
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/call-bar.conf")};
    ConsoleBasics m_basics;
    // Service, layouts and console are destroyed in reverse, so the console goes before the two
    // objects it was given pointers to.
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<OperatorLayoutStore> layouts;
    std::unique_ptr<OperatorConsole> console;
    CallBarLayout layout;
    std::unique_ptr<QWidget> window;
    QWidget *content = nullptr;
    CallBarView *bar = nullptr;
    DTMFPadHost *pad = nullptr;
};

// One answered call is carried through every control, so the steps depend on each other: the tones
// add up, the hold messages are counted from the start, and the note typed late is what the
// hang-up has to save. A second call is then declined.
TEST_F(CallBarTest, AnswersHoldsSendsTonesAndHangsUp)
{
    // Wider than the default 1000, so that the row with titles and note fits once the call is
    // answered.
    makeWindow(1200);
    EXPECT_FALSE(bar->isVisible()) << "no call, no bar";
    EXPECT_EQ(layout.height(), 0);

    // 2002 calls in while this computer is silent.
    engine.silentRing.setEnabled(true);
    engine.fake->incomingCall(QStringLiteral("2002"));
    ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->phase == OwnCall::Phase::incoming; }));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(layout.height(), 0);
    // Kept to compare with the answered bar, which must be lower.
    const int incomingHeight = layout.height();
    EXPECT_EQ(control("callBarHangup"), nullptr) << "a ringing call offers only reject and answer";
    EXPECT_NE(control("callBarReject"), nullptr);
    QWidget *row = bar->currentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QWidget *>(QStringLiteral("callBarGrip")), nullptr) << "no drag of a ringing call";
    // The chip is there because the silent ring was switched on before the call came in; while it
    // rings, the state pill is left out.
    EXPECT_NE(row->findChild<QWidget *>(QStringLiteral("callBarSilentChip")), nullptr);
    EXPECT_EQ(row->findChild<QWidget *>(QStringLiteral("callBarState")), nullptr);
    savePicture(window.get(), QStringLiteral("call-bar-incoming"));

    click("callBarAnswer");
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Usuario contestó la llamada (barra)")));
    ASSERT_TRUE(engine.waitCallState(ActiveCallState::active));
    ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->phase == OwnCall::Phase::active; }));
    // Lets the layout settle, as the heights and widths below are read from the widgets
    // themselves.
    QCoreApplication::processEvents();
    EXPECT_LT(layout.height(), incomingHeight) << "the taller insets go with the ringing";
    EXPECT_GT(layout.height(), 0);
    EXPECT_EQ(bar->variant(), CallBarView::Variant::titledWithNote);
    // Taken again, since the pointer held so far is to the row of the ringing call.
    row = bar->currentRow();
    EXPECT_GE(row->findChild<QWidget *>(QStringLiteral("callBarState"))->width(),
              row->findChild<QWidget *>(QStringLiteral("callBarState"))->sizeHint().width())
        << "the state pill is never cut";
    EXPECT_NE(row->findChild<QWidget *>(QStringLiteral("callBarGrip")), nullptr);
    EXPECT_NE(control("callBarPark"), nullptr);
    EXPECT_NE(control<QLineEdit>("callBarNote"), nullptr);
    savePicture(window.get(), QStringLiteral("call-bar-expanded"));

    // Narrower: first the note goes, then the titles; the name keeps 150.
    const int titledWidth = bar->row(CallBarView::Variant::titled)->sizeHint().width() + 40;
    // A row needs its size hint plus 40. With a hint of 860, for example, the limit would be 900:
    // at 899 the bar must already show the next smaller row.
    const int fullWidth = bar->row(CallBarView::Variant::titledWithNote)->sizeHint().width() + 40;
    // Were the limits equal or reversed, the two resizes below would not step through the variants
    // one by one.
    ASSERT_LT(titledWidth, fullWidth);
    window->resize(fullWidth - 1, 320);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->variant(), CallBarView::Variant::titled);
    window->resize(titledWidth - 1, 320);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->variant(), CallBarView::Variant::iconsOnly);
    EXPECT_GE(bar->currentRow()->findChild<QWidget *>(QStringLiteral("callBarIdentity"))->width(), 150);
    savePicture(window.get(), QStringLiteral("call-bar-collapsed"));
    // Back to full width, because the note field used further down exists only in the widest row.
    window->resize(1200, 320);
    QCoreApplication::processEvents();

    // The tone pad: keys and typed digits go out as tones.
    click("callBarKeypad");
    ASSERT_TRUE(pad->isShowingPad());
    EXPECT_EQ(pad->pad()->headerText(), QStringLiteral("Pulsa o escribe las cifras"));
    // One tone at a time, as a person presses keys.
    QTest::mouseClick(pad->pad()->key(QStringLiteral("1")), Qt::LeftButton);
    // Read with no wait: the tone must have reached the engine by the time the click returns.
    EXPECT_EQ(engine.fake->dtmfSent(), QStringLiteral("1"));
    QTest::mouseClick(pad->pad()->key(QStringLiteral("#")), Qt::LeftButton);
    EXPECT_EQ(engine.fake->dtmfSent(), QStringLiteral("1#"));
    // The third tone comes from the keyboard through the console, not from a pad button. A true
    // result means the console used the key up.
    ConsoleKeyPress nine;
    nine.text = QStringLiteral("9");
    nine.characters = QStringLiteral("9");
    EXPECT_TRUE(console->handleKey(nine));
    // The controller's own record and the engine's must agree after mixing clicks and typing: 1,
    // then #, then 9.
    EXPECT_EQ(console->ownCalls().dtmfSent(), QStringLiteral("1#9"));
    EXPECT_EQ(engine.fake->dtmfSent(), QStringLiteral("1#9"));
    EXPECT_EQ(engine.countLog(QStringLiteral("DTMF enviado")), 3);
    ASSERT_TRUE(waitBar([&] { return control<CallBarAction>("callBarKeypad")->isActive(); }));
    savePicture(window.get(), QStringLiteral("call-bar-tone-pad"));
    QTest::mouseClick(pad->pad()->closeButton(), Qt::LeftButton);
    // The close button has to clear the shared navigation flag as well as hide the pad; the flag
    // is what the console goes by.
    EXPECT_FALSE(console->navigation().dtmfPadOpen());
    EXPECT_FALSE(pad->isShowingPad());

    // Hold: the call is paused once the far end agrees; the bar says so.
    click("callBarHold");
    // Engine first, bar second: the bar can only show a hold that the engine has reached.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.fake->callState() == QStringLiteral("Paused"); }, 10'000));
    ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->isHeld; }));
    EXPECT_EQ(control<CallBarAction>("callBarHold")->title(), QStringLiteral("Reanudar"));
    EXPECT_TRUE(control<CallBarAction>("callBarHold")->isActive());
    savePicture(window.get(), QStringLiteral("call-bar-on-hold"));
    // Resumed once the pause is settled (liblinphone refuses a resume while pausing).
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.countLog(QStringLiteral("Llamada en espera")) == 2; }, 5000));
    // The same button now resumes, as its title said; which way it goes depends on the call being
    // held.
    click("callBarHold");
    ASSERT_TRUE(
        SipFarEnd::waitFor([&] { return engine.fake->callState() == QStringLiteral("StreamsRunning"); }, 10'000));
    ASSERT_TRUE(waitBar([&] { return bar->call() && !bar->call()->isHeld; }));

    // Mute, a note, hang up: the note goes to the log, the bar goes.
    click("callBarMute");
    ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->isMuted; }));
    auto *note = control<QLineEdit>("callBarNote");
    ASSERT_NE(note, nullptr);
    note->setFocus();
    QTest::keyClicks(note, QStringLiteral("volver a llamar"));
    // Notes are kept under the other party's number and follow each key typed, with no need to
    // press Enter.
    EXPECT_EQ(console->ownCalls().callNotes().value(QStringLiteral("2002")), QStringLiteral("volver a llamar"));
    // The call changing under the typing keeps the field and its text.
    click("callBarMute");
    ASSERT_TRUE(waitBar([&] { return bar->call() && !bar->call()->isMuted; }));
    // Looked up again because the bar may have been rebuilt around the change; the text is what
    // has to last.
    note = control<QLineEdit>("callBarNote");
    EXPECT_EQ(note->text(), QStringLiteral("volver a llamar"));
    // Opens the pad again just before the hang-up; otherwise the later check that the call's end
    // closes it would pass without proving anything.
    console->ownCalls().toggleDTMFPad();
    click("callBarHangup");
    // Checked before the call is seen to end, so the note has to be saved by the hang-up click
    // itself.
    EXPECT_TRUE(engine.hasLogStarting(QStringLiteral("Nota de llamada con ")));
    const auto &items = engine.notices.items();
    // The notice names the other party in the middle, so only its beginning and end are compared.
    const bool toldSaved = std::any_of(items.cbegin(), items.cend(), [](const Notice &n) {
        return n.text.startsWith(QStringLiteral("Nota de la llamada con "))
            && n.text.endsWith(QStringLiteral("guardada en Registros"));
    });
    EXPECT_TRUE(toldSaved) << "the note says where it went";
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); }));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(layout.height(), 0);
    EXPECT_FALSE(console->navigation().dtmfPadOpen()) << "the call's end closes the pad";
    // Tones belong to one call; left in place they would show up in the next call's pad.
    EXPECT_TRUE(console->ownCalls().dtmfSent().isEmpty());
    EXPECT_FALSE(pad->isShowingPad());

    // Another call, declined from the bar: the caller is told so.
    engine.fake->incomingCall(QStringLiteral("2002"));
    ASSERT_TRUE(waitBar([&] { return bar->call() && bar->call()->phase == OwnCall::Phase::incoming; }));
    click("callBarReject");
    EXPECT_TRUE(engine.hasLog(QStringLiteral("Llamada rechazada")));
    // The reason sent must be a refusal, not merely an ended call, since it is what the caller's
    // side is told.
    EXPECT_EQ(engine.fake->declinedWith(), FakeSIPEngine::Reason::Declined);
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); }));
}

// The bar comes in from the window's bottom edge and goes out to it, fading,
// in 0.22 s; the content above gives it room and takes it back in step, so
// the two never overlap. Gone, it leaves no height, and the window's bottom
// takes the next click.
TEST_F(CallBarTest, ComesInFromAndGoesOutToTheBottomEdge)
{
    // The window is built while animations are off and they are enabled only afterwards, so the
    // first slide is the one the call starts.
    makeWindow(1200);
    ui::setAnimationsEnabled(true);
    auto *reveal = bar->findChild<QVariantAnimation *>(QStringLiteral("callBarReveal"));
    ASSERT_NE(reveal, nullptr);
    // Each slide is held where it starts; the test moves its time.
    QObject::connect(reveal, &QAbstractAnimation::stateChanged, reveal, [reveal](QAbstractAnimation::State now) {
        // Pausing raises stateChanged once more, but with Paused, so the handler does not call
        // itself again.
        if (now == QAbstractAnimation::Running)
            reveal->pause();
    });
    // Moves the slide to a time in milliseconds. The events are processed twice because handling
    // the first round can post layout and paint work that belongs to the same moment.
    const auto at = [&](int ms) {
        reveal->setCurrentTime(ms);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const int windowHeight = window->height();
    const QColor under = window->palette().color(QPalette::Window);
    // The bar's left edge, just below its top: the gradient's start seen
    // through the bar's opacity.
    // As the window shows it (what is on screen, not the widgets drawn anew).
    const auto edgeColour = [&] {
        // The grabbed image is in device pixels, so the point is scaled: at scale 2, x = 3 becomes
        // 6.
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        return shot.pixelColor(QPoint(3, bar->y() + 3) * shot.devicePixelRatio());
    };
    // Up to 6 steps of difference per colour channel are accepted, which leaves room for rounding
    // in the blend and for the gradient a few pixels in.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6
               && std::abs(a.blue() - b.blue()) <= 6;
    };
    // QRect::bottom() is the last row inside, hence the + 1: a bar at y 260 and 60 high has its
    // bottom at 319 and ends at 320, the window's height. The content must end where the bar
    // begins, and the height published to floating parts must be the bar's present one.
    const auto inStep = [&] {
        return bar->geometry().bottom() + 1 == windowHeight && content->geometry().bottom() + 1 == bar->y()
               && layout.height() == bar->height();
    };

    talkTo2002();
    // Half of the 220 ms. More than half of the bar is expected by then, so the movement is quick
    // at first and slows down.
    at(110);
    ASSERT_TRUE(bar->isVisible());
    const qreal arriving = bar->revealed();
    EXPECT_GT(arriving, 0.5);
    EXPECT_LT(arriving, 1.0);
    EXPECT_GT(bar->height(), 0);
    EXPECT_TRUE(inStep()) << "content " << content->geometry().bottom() << ", bar " << bar->y();
    const int midHeight = bar->height();
    // The colour expected is worked out from the same share the bar reports, so fading and sliding
    // are tied to one progress value.
    EXPECT_TRUE(near(edgeColour(), ui::mix(under, ui::Hue::navy(), arriving)))
        << ui::mix(under, ui::Hue::navy(), arriving).name().toStdString() << " " << edgeColour().name().toStdString();
    savePicture(window.get(), QStringLiteral("call-bar-arriving"));

    at(220);
    // Exactly 1.0 and not nearly: a remainder would leave the bar slightly transparent for the
    // whole call.
    EXPECT_EQ(bar->revealed(), 1.0);
    EXPECT_EQ(bar->graphicsEffect(), nullptr) << "at rest the bar is drawn as itself";
    const int fullHeight = bar->height();
    EXPECT_GT(fullHeight, midHeight);
    EXPECT_TRUE(inStep());
    EXPECT_TRUE(near(edgeColour(), ui::Hue::navy())) << edgeColour().name().toStdString();

    // Hung up: the controls go at once, the picture of the bar slides out.
    click("callBarHangup");
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); }));
    // The row is gone while the bar itself is still visible, so a late click cannot reach a
    // control of the ended call.
    EXPECT_EQ(bar->currentRow(), nullptr);
    EXPECT_FALSE(bar->isAncestorOf(QApplication::focusWidget())) << "no key goes to a bar on its way out";
    at(110);
    ASSERT_TRUE(bar->isVisible()) << "mid-way the bar is still drawn";
    // Half the time again, but now less than half is left: the way out is quick at first too.
    const qreal leaving = bar->revealed();
    EXPECT_GT(leaving, 0.0);
    EXPECT_LT(leaving, 0.5);
    EXPECT_GT(bar->y(), windowHeight - fullHeight) << "lower";
    EXPECT_GT(bar->height(), 0);
    EXPECT_LT(bar->height(), fullHeight);
    EXPECT_TRUE(inStep());
    EXPECT_TRUE(near(edgeColour(), ui::mix(under, ui::Hue::navy(), leaving))) << "fainter: "
        << edgeColour().name().toStdString();
    savePicture(window.get(), QStringLiteral("call-bar-leaving"));

    // Reaching the full duration ends the animation, even though it was paused, and the bar must
    // then hide itself.
    at(220);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(reveal->state(), QAbstractAnimation::Stopped) << "nothing runs on once the bar has gone";
    EXPECT_EQ(layout.height(), 0);
    EXPECT_EQ(content->height(), windowHeight) << "the content has the whole window back";
    int presses = 0;
    // Counts presses reaching the content without changing them: returning false passes each event
    // on as usual.
    struct PressCount final : QObject {
        int *count;
        explicit PressCount(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            *count += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter(&presses);
    content->installEventFilter(&counter);
    // Sent to the native window, not to the content, so Qt has to find the widget under the point,
    // 4 pixels above the bottom edge. A bar left there would take the press.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(600, windowHeight - 4));
    EXPECT_EQ(presses, 1) << "where the bar was, the content takes the click";
    // Taken off before the counter, a local object, goes out of scope.
    content->removeEventFilter(&counter);
}

TEST_F(CallBarTest, SheetTransfersBlindAndSaysSoOnlyAfterTheOutcome)
{
    // Set before makeWindow so that the bar is built for the plain mode, where its transfer button
    // opens the sheet and not the palette.
    operatorMode = false;
    makeWindow();
    talkTo2002();
    EXPECT_EQ(control("callBarPark"), nullptr) << "no parking outside operator mode";
    EXPECT_EQ(control<QLineEdit>("callBarNote"), nullptr);
    EXPECT_EQ(control("callBarTransfer")->toolTip(), QStringLiteral("Transferir: directa o con consulta"));

    // The notice names the target: the contact, else the extension, else the number as typed.
    const auto noContact = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    // Knows just 2003, which is also a panel extension, so the next check shows that the contact's
    // name is preferred.
    const auto contact = [](const QString &n) -> std::optional<QString> {
        return n == QStringLiteral("2003") ? std::optional(QStringLiteral("Cliente Gil")) : std::nullopt;
    };
    EXPECT_EQ(OwnCallController::targetLabel(QStringLiteral("2003"), contact, service.get()), QStringLiteral("Cliente Gil"));
    // With no contact, the dash is ignored when looking for the extension: 20-03 finds 2003. The
    // label then gives the name and the clean number.
    EXPECT_EQ(OwnCallController::targetLabel(QStringLiteral("20-03"), noContact, service.get()),
              QStringLiteral("Bruno Gil (2003)"));
    EXPECT_EQ(OwnCallController::targetLabel(QStringLiteral("555 12"), noContact, service.get()), QStringLiteral("555 12"));

    click("callBarTransfer");
    // The open sheet is a flag of the own-call controller; the sheet itself is reached through the
    // bar.
    ASSERT_TRUE(console->ownCalls().showTransferSheet());
    TransferCallSheet *sheet = bar->transferSheet();
    ASSERT_NE(sheet, nullptr);
    QCoreApplication::processEvents();
    savePicture(sheet, QStringLiteral("call-bar-transfer-sheet"));

    // The panel's people but the own line, following the panel.
    ASSERT_NE(sheet->transferView()->picker(), nullptr);
    // Sorted before comparing, as the test is about who is listed and not in what order.
    QStringList shown = sheet->transferView()->picker()->shownNumbers();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("2002"), QStringLiteral("2003")}));
    OperatorPanelSnapshot more;
    more.extensions = {line("2001", "Operadora"), line("2002", "Ana Ruiz"), line("2003", "Bruno Gil"),
                       line("2004", "Carla Sanz")};
    // A new snapshot while the sheet is open: 2004 must appear without reopening it, and 2001 must
    // stay out.
    OperatorServiceTestAccess::apply(*service, more);
    shown = sheet->transferView()->picker()->shownNumbers();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2004")}));

    // A number the dial rules refuse: said, nothing sent, the sheet stays.
    sheet->transferView()->setTransferNumber(QStringLiteral("20/03"));
    sheet->transferView()->blind();
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("No se pudo transferir: el número no es válido")));
    EXPECT_TRUE(console->ownCalls().showTransferSheet());
    // Refused before the engine is asked, so the list of transfer requests is still empty and the
    // counts below start from zero.
    EXPECT_TRUE(engine.fake->referTo().isEmpty());

    // Dashes and spaces are fine; the notice waits for the call to go over.
    sheet->transferView()->setTransferNumber(QStringLiteral(" 20-03 "));
    sheet->transferView()->blind();
    // The sheet closes as soon as the request is sent; the outcome comes later and is told by a
    // notice.
    EXPECT_FALSE(console->ownCalls().showTransferSheet());
    EXPECT_EQ(engine.fake->referTo(), QStringList{QStringLiteral("sip:2003@127.0.0.1")});
    // The far end has taken the request and holds the call meanwhile.
    ASSERT_TRUE(waitBar([&] { return engine.callState() == ActiveCallState::onHold; }));
    EXPECT_FALSE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)"))) << "not before the outcome";
    // Plays the success by hand, so the checks before and after it stand on either side of the
    // outcome.
    engine.fake->transferSucceeds();
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)")));
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); }));
    ASSERT_TRUE(engine.waitCallState(std::nullopt));

    // A target nobody answers for: the far end takes the request, its new
    // leg fails, and the failure is what is said; the call stays here.
    talkTo2002();
    click("callBarTransfer");
    sheet = bar->transferSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->transferView()->setTransferNumber(QStringLiteral("2099"));
    sheet->transferView()->blind();
    EXPECT_FALSE(console->ownCalls().showTransferSheet());
    // The list keeps growing through the test: the first entry is 2003's and the second is this
    // one.
    ASSERT_EQ(engine.fake->referTo().size(), 2);
    EXPECT_EQ(engine.fake->referTo().last(), QStringLiteral("sip:2099@127.0.0.1"));
    engine.fake->transferFails();
    // 2099 is in neither the panel nor the contacts, so the notice gives the number alone,
    // followed by the engine's reason.
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("No se pudo transferir la llamada a 2099: "
                                                      "La transferencia no se pudo completar")));
    EXPECT_FALSE(posted(engine.notices, QStringLiteral("Transferida a 2099")));
    EXPECT_EQ(engine.callState(), ActiveCallState::active) << "the call stays here";
}

// Follows a consulted transfer in order: the target is called, rings, answers, and only then can
// the call be handed over. The first call has to be paused by that time too.
TEST_F(CallBarTest, ConsultsThenCompletesFromTheBar)
{
    operatorMode = false;
    makeWindow();
    talkTo2002();
    // The video panel opens and shuts from the bar.
    click("callBarVideo");
    EXPECT_TRUE(console->navigation().callBarExpanded());
    // The flag changes with the click, while the button shows it at the bar's next refresh, hence
    // the wait.
    ASSERT_TRUE(waitBar([&] { return control<CallBarAction>("callBarVideo")->isActive(); }));
    EXPECT_EQ(control("callBarVideo")->toolTip(), QStringLiteral("Ocultar el panel de vídeo"));
    click("callBarVideo");
    EXPECT_FALSE(console->navigation().callBarExpanded());
    ASSERT_TRUE(waitBar([&] { return !control<CallBarAction>("callBarVideo")->isActive(); }));

    click("callBarTransfer");
    EXPECT_FALSE(console->navigation().dtmfPadOpen()) << "the transfer closes the pad";
    TransferCallSheet *sheet = bar->transferSheet();
    ASSERT_NE(sheet, nullptr);
    // A pad opened again closes when the consultation starts.
    console->ownCalls().toggleDTMFPad();
    // Makes sure the pad really is open, or its closing by the consultation would not be tested.
    ASSERT_TRUE(console->navigation().dtmfPadOpen());
    sheet->transferView()->setTransferNumber(QStringLiteral("2003"));
    // Calls the target as a second call beside the first, so the last invitation is now 2003's.
    sheet->transferView()->startAttended();

    // Ringing at the target: the consult's controls, complete not yet.
    EXPECT_EQ(engine.fake->invited().last(), QStringLiteral("sip:2003@127.0.0.1"));
    engine.fake->consultRings();
    ASSERT_TRUE(waitBar([&] { return control("callBarCancel") != nullptr; }));
    EXPECT_EQ(control<QLabel>("callBarConsultText")->text(), QStringLiteral("Consultando con Bruno Gil…"));
    // Complete is shown but disabled while the target only rings; it becomes usable with the
    // answer.
    EXPECT_FALSE(control("callBarComplete")->isEnabled());
    EXPECT_FALSE(console->navigation().dtmfPadOpen()) << "a consultation closes the pad";
    EXPECT_EQ(control("callBarHold"), nullptr) << "the consult's controls replace the actions";

    engine.fake->consultAnswers();
    // The button is looked up and tested for null at each try, because the row may change between
    // refreshes.
    ASSERT_TRUE(waitBar([&] { return control("callBarComplete") && control("callBarComplete")->isEnabled(); }));
    EXPECT_EQ(control<QLabel>("callBarConsultText")->text(), QStringLiteral("En línea con Bruno Gil"));
    EXPECT_EQ(control("callBarComplete")->toolTip(), QStringLiteral("Pasar la llamada a Bruno Gil"));
    // The sheet gives way to the bar's consult (the pictures show the bar).
    console->ownCalls().setShowTransferSheet(false);
    QCoreApplication::processEvents();
    savePicture(window.get(), QStringLiteral("call-bar-consulting"));

    // The first call's pause has settled (liblinphone refers only a paused call).
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.fake->callState() == QStringLiteral("Paused"); }, 10'000));
    // Waits for at least two hold messages, the sign used in the hold test too that the pause has
    // settled and not just begun.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return engine.countLog(QStringLiteral("Llamada en espera")) >= 2; }, 5000));
    click("callBarComplete");
    // Here the notice is expected straight after the click, before the far end's success is played
    // below; the blind transfer waits for its outcome.
    EXPECT_TRUE(posted(engine.notices, QStringLiteral("Transferida a Bruno Gil (2003)")));
    ASSERT_EQ(engine.fake->referTo().size(), 1);
    // Replaces tells the far end which existing call to take over, which is what sets this apart
    // from a blind transfer. Only the beginning is compared, as the rest identifies that
    // particular call.
    EXPECT_TRUE(engine.fake->referTo().first().startsWith(QStringLiteral("sip:2003@127.0.0.1?Replaces=")));
    // The target takes the held party's call in the consultation's place.
    engine.fake->transferSucceeds();
    // Both legs must be gone: the engine reports no call, and the bar then lets go of its own.
    ASSERT_TRUE(engine.waitCallState(std::nullopt));
    ASSERT_TRUE(waitBar([&] { return !bar->call().has_value(); }));
}


// The own call as the PBX reports it on the operator's extension, and the
// rule that hides a softphone call that has just ended.
#include "support/ConsoleBasics.h"

#include "sip/SipTestEngine.h"

#include "operator/OperatorConsole.h"
#include "operator/OwnCallController.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/OperatorTestAccess.h"
#include "operator/PanelStore.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Notices.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The fixed moment from which the start times and judging times below are counted. UTC keeps it
// independent of the time zone of the machine that runs the tests.
const QDateTime ended(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Builds a panel row that is free and has no calls unless told otherwise. Presence and calls are
// set separately, so a test can pair a free line with a call that is still listed on it.
OperatorExtensionDTO line(const char *number, PresenceState presence = PresenceState::available,
                          QList<LiveCall> calls = {})
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QStringLiteral("Línea ") + e.number;
    e.presence = presence;
    e.calls = std::move(calls);
    return e;
}

// The id is fixed at "c-own" and the direction at outbound, so tests that need another id change
// it afterwards. A missing peerName and an empty one are different inputs: the first lets the
// number be shown, the second is kept as an empty name.
LiveCall pbxCall(const char *peer, LiveCallState state, std::optional<QDateTime> started,
                 std::optional<QString> peerName = std::nullopt)
{
    return LiveCall{QStringLiteral("c-own"), QString::fromLatin1(peer), std::move(peerName), CallDirection::outbound,
                    state, started, std::nullopt};
}

} // namespace

TEST(OwnCallRules, AJustEndedSoftphoneCallIsNotShownAgain)
{
    // Only 101 and 102 are extensions here. The 600, 699 and 700 numbers in the table are
    // therefore outside numbers, and 101 and 102 serve the extension check at the end.
    const OperatorService::NumberIndex index = OperatorService::buildNumberIndex({line("101"), line("102")});
    const QString endedPeer = QStringLiteral("600 111 222");
    // A row gives the call's start as an offset from the end of the softphone call, and the
    // judging time as seconds after that end. With an end at 10:00:00, addSecs(-30) is 09:59:30
    // and secondsAfterEnd 10 is 10:00:10.
    const struct {
        const char *what;
        PresenceState presence;
        const char *peer;
        std::optional<QDateTime> started;
        qint64 secondsAfterEnd;
        bool shown;
    } cases[] = {
        {"available line", PresenceState::available, "+34 600 111 222", ended.addSecs(5), 10, false},
        {"dnd line", PresenceState::dnd, "700", ended.addSecs(5), 10, false},
        {"same peer, older call", PresenceState::talking, "+34 600 111 222", ended.addSecs(-30), 10, false},
        {"same peer, a minute on", PresenceState::talking, "+34 600 111 222", ended.addSecs(-30), 60, true},
        {"same peer, newer call", PresenceState::talking, "+34 600 111 222", ended.addSecs(2), 10, true},
        {"same peer, no start", PresenceState::ringing, "600111222", std::nullopt, 10, false},
        {"another peer", PresenceState::held, "699 000 000", ended.addSecs(-30), 10, true},
    };
    for (const auto &c : cases) {
        // The call state is talking in all rows, also where the line rings or holds. Only the
        // presence passed beside it varies, which keeps the table about the line and not about the
        // call.
        const LiveCall call = pbxCall(c.peer, LiveCallState::talking, c.started);
        EXPECT_EQ(OwnCallController::isCurrentPBXCall(call, c.presence, index, endedPeer, ended,
                                                    ended.addSecs(c.secondsAfterEnd)),
                  c.shown)
            << c.what;
    }
    // No softphone call ended yet: a call on a busy line is current.
    EXPECT_TRUE(OwnCallController::isCurrentPBXCall(pbxCall("700", LiveCallState::talking, std::nullopt),
                                                  PresenceState::talking, index, std::nullopt, std::nullopt, ended));
    // Two extensions compare by their numbers, not their digits' endings.
    EXPECT_TRUE(OwnCallController::isCurrentPBXCall(pbxCall("101", LiveCallState::talking, std::nullopt),
                                                  PresenceState::talking, index, QStringLiteral("102"), ended,
                                                  ended.addSecs(1)));
}

// Builds a console without a softphone engine, so the own call can come only from the panel
// snapshot. Tests publish a snapshot with panel() and then read ownCalls() or the notices.
class OwnPbxCallTest : public ::testing::Test {
protected:
    OwnPbxCallTest()
    {
        // Makes 201 the operator's own extension, the line on which the tests place the own call.
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.keychain = &keychain;
        s.notices = &notices;
        s.clock = &clock;
        service = std::make_unique<OperatorService>(s);
        layouts = std::make_unique<OperatorLayoutStore>(keychain);
        OperatorConsole::Collaborators c;
        c.log = &m_basics.log;
        c.navigation = &m_basics.navigation;
        c.service = service.get();
        c.layoutStore = layouts.get();
        c.notices = &notices;
        c.clock = &clock;
        // Reads the member on each call, so a test can leave operator mode after the console has
        // been built.
        c.operatorEnabled = [this] { return operatorMode; };
        console = std::make_unique<OperatorConsole>(c);
    }
    // Publishes the given rows as if the server had sent them. Rows left out are not in the
    // snapshot, so a test that needs 105 as a known extension has to list it each time.
    void panel(QList<OperatorExtensionDTO> list)
    {
        OperatorPanelSnapshot snap;
        snap.extensions = std::move(list);
        OperatorServiceTestAccess::apply(*service, snap);
    }
    // Gives an empty string when nothing has been posted, so a comparison fails cleanly instead of
    // reading the last item of an empty list.
    QString lastNotice() const { return notices.items().isEmpty() ? QString() : notices.items().last().text; }

    // Declaration order matters: notices takes the clock and keychain takes the store, so those
    // come first. The console is declared last and so destroyed first, while the service, layouts
    // and clock it points to still exist.
    ManualClock clock;
    Notices notices{clock};
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/own-pbx-call.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<OperatorLayoutStore> layouts;
    std::unique_ptr<OperatorConsole> console;
    bool operatorMode = true;
};

TEST_F(OwnPbxCallTest, TheOwnLinesCallIsTheOwnCall)
{
    // The row still lists a talking call although the line is available. Presence wins, so the
    // operator has no own call, and the actions below must behave accordingly.
    panel({line("201", PresenceState::available, {pbxCall("612", LiveCallState::talking, ended)}), line("105")});
    EXPECT_EQ(console->ownCalls().ownCall(), std::nullopt) << "a free own line has no call";
    console->ownCalls().openTransfer();
    EXPECT_EQ(lastNotice(), QStringLiteral("No tienes ninguna llamada en curso"));
    console->ownCalls().transferOwnCall(QStringLiteral("105"), false);
    EXPECT_EQ(lastNotice(), QStringLiteral("No tienes ninguna llamada en curso"));
    console->ownCalls().parkOwnCall();
    console->ownCalls().hangUpOwnCall();
    EXPECT_EQ(console->actionsInFlight(), 0) << "nothing to park or end";

    // Ringing on the own line: incoming whatever the direction; an empty
    // peer name stays empty, a missing one shows the number.
    panel({line("201", PresenceState::ringing, {pbxCall("612", LiveCallState::ringing, std::nullopt, QString())}),
           line("105")});
    auto own = console->ownCalls().ownCall();
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(own->isSip());
    EXPECT_EQ(own->phase, OwnCall::Phase::incoming);
    EXPECT_EQ(own->peerName, QString());
    panel({line("201", PresenceState::held, {pbxCall("612", LiveCallState::held, ended)}), line("105")});
    own = console->ownCalls().ownCall();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->peerName, QStringLiteral("612"));
    EXPECT_TRUE(own->isHeld);
    // 612 has no row in the snapshot, so the peer is an outside number. The later snapshot with
    // peer 105, which does have a row, gives the opposite answer.
    EXPECT_FALSE(own->peerIsExtension);
    // Hold is not a phase of its own: a held call stays active and carries isHeld beside it.
    EXPECT_EQ(own->phase, OwnCall::Phase::active);
    // The payload holds the call id, the extension it is dragged from, the label for the operator
    // and the peer's label. For a PBX call the extension is the own line, 201.
    EXPECT_EQ(console->ownCalls().dragPayload(*own),
              (DraggableCall{QStringLiteral("c-own"), QStringLiteral("201"), QStringLiteral("Tú"), QStringLiteral("612")}));
    panel({line("201", PresenceState::talking, {pbxCall("105", LiveCallState::talking, ended)}), line("105")});
    own = console->ownCalls().ownCall();
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(own->peerIsExtension);

    // Opening its transfer: the transfer palette in operator mode, nothing otherwise.
    console->navigation().setShowShortcuts(true);
    // The pad and the shortcuts are opened first so that the checks below can show that opening
    // the transfer closes both.
    console->navigation().setDtmfPadOpen(true);
    console->ownCalls().openTransfer();
    EXPECT_FALSE(console->navigation().dtmfPadOpen());
    EXPECT_FALSE(console->navigation().showShortcuts());
    EXPECT_EQ(console->palette(), PaletteMode::transfer);
    EXPECT_EQ(console->paletteIdentityKey(), QStringLiteral("transfer-own"));
    // Clears the palette left by the first attempt. Otherwise the check outside operator mode
    // would find the old transfer palette and not the result of the second attempt.
    console->setPalette(std::nullopt);
    operatorMode = false;
    console->ownCalls().openTransfer();
    EXPECT_EQ(console->palette(), std::nullopt);
    EXPECT_FALSE(console->ownCalls().showTransferSheet()) << "a PBX call has no transfer sheet";

    // A transfer to the own line is refused before anything is sent.
    console->ownCalls().transferOwnCall(QStringLiteral("201"), false);
    EXPECT_EQ(lastNotice(), QStringLiteral("No puedes transferir la llamada a tu propia extensión"));
    EXPECT_EQ(console->actionsInFlight(), 0);

    // The palette's identity follows the call it transfers.
    LiveCall other = pbxCall("612", LiveCallState::talking, ended);
    // The id must differ from the helper's "c-own", since the palette key is formed from it:
    // "transfer-c-9" here, against "transfer-own" for the operator's call.
    other.id = QStringLiteral("c-9");
    OperatorExtensionDTO holder;
    holder.number = QStringLiteral("105");
    console->openTransferPalette(PaletteTransferSource::pbx(other, holder));
    EXPECT_EQ(console->paletteIdentityKey(), QStringLiteral("transfer-c-9"));
    // Switching to the general palette must also drop the transfer source, so that the call held
    // by 105 does not linger behind it.
    console->setPalette(PaletteMode::general);
    EXPECT_EQ(console->paletteIdentityKey(), QStringLiteral("general"));
    EXPECT_EQ(console->paletteSource(), std::nullopt);
}

TEST_F(OwnPbxCallTest, FavouriteKeysWithoutFavouritesAndOutOfRange)
{
    // Two extensions exist but neither is a favourite, so the key gives the hint on marking
    // favourites and not the message about a missing one.
    panel({line("101"), line("102")});
    console->favoriteKey(1, false);
    EXPECT_EQ(lastNotice(), QStringLiteral("Marca favoritos con ★ para usar las teclas 1–9"));
    layouts->toggleFavorite(QStringLiteral("101"));
    // Checks that the star set in the layout store has reached the panel. Without it, the calls
    // below would exercise the case with no favourites again.
    ASSERT_EQ(console->panelStore().panel().favorites.size(), 1);
    // Favourites count from 1, so with one favourite 0 lies below the range and 2 lies above it.
    // Both name the digit that was pressed.
    console->favoriteKey(0, false);
    EXPECT_EQ(lastNotice(), QStringLiteral("No hay favorito 0"));
    console->favoriteKey(2, true);
    EXPECT_EQ(lastNotice(), QStringLiteral("No hay favorito 2"));
    EXPECT_EQ(notices.items().last().icon, QStringLiteral("star"));
}

// In demo mode the consultation is simulated: calling, then answered 1.2 s
// later unless it was cancelled or replaced meanwhile.
TEST(DemoConsultation, CallsThenConnectsAndCompletesByHangingUp)
{
    SipTestEngine engine;
    engine.sip->activateDemoRegistration();
    // Only the console runs on this clock. Advancing it moves the simulated consultation without
    // touching the engine's clock, which the service uses.
    ManualClock clock;
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/demo-consult.conf")};
    ASSERT_TRUE(keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
    ConsoleBasics basics;
    OperatorService::Collaborators s;
    s.log = &basics.log;
    s.events = &basics.events;
    s.keychain = &keychain;
    s.clock = &engine.clock;
    OperatorService service(s);
    OperatorLayoutStore layouts(keychain);
    OperatorConsole::Collaborators c;
    c.log = &basics.log;
    c.navigation = &basics.navigation;
    c.service = &service;
    c.layoutStore = &layouts;
    c.notices = &engine.notices;
    c.clock = &clock;
    c.sip = [&engine] { return engine.sip.get(); };
    c.demoActive = [] { return true; };
    OperatorConsole console(c);

    engine.sip->makeCall(QStringLiteral("612345678"));
    // A consultation needs a call to transfer, and the demo engine brings it up in its own time,
    // so the test waits for it before going on.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return console.ownCalls().ownSIPCallInProgress(); }, 10'000));
    console.ownCalls().transferOwnCall(QStringLiteral("105"), true);
    EXPECT_EQ(console.ownCalls().consultState(), (ConsultState{QStringLiteral("105"), false}));
    // One millisecond short of the 1200 ms at which the target answers, so the consultation must
    // still be calling.
    clock.advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(console.ownCalls().consultState(), (ConsultState{QStringLiteral("105"), false}));
    // A second consultation replaces the first; the first one's timer does not connect it.
    console.ownCalls().transferOwnCall(QStringLiteral("106"), true);
    // This completes 1200 ms since the call to 105, when its timer would fire, while the
    // consultation with 106 is only 1 ms old. A timer that did not check which consultation it
    // belongs to would mark 106 as connected here.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(console.ownCalls().consultState(), (ConsultState{QStringLiteral("106"), false}));
    console.ownCalls().cancelConsult();
    // The timer for 106 had 1199 ms left, so 2000 ms goes well past it. The cancelled consultation
    // must not come back.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(console.ownCalls().consultState(), std::nullopt) << "cancelled before it connected";

    console.ownCalls().transferOwnCall(QStringLiteral("106"), true);
    // A fresh consultation starts its wait from zero and connects at exactly 1200 ms, so the limit
    // is inclusive.
    clock.advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(console.ownCalls().consultState(), (ConsultState{QStringLiteral("106"), true}));
    console.ownCalls().completeConsult();
    EXPECT_EQ(console.ownCalls().consultState(), std::nullopt);
    // No snapshot was published in this test, so there is no name for 106 and the notice shows the
    // number alone.
    EXPECT_EQ(engine.notices.items().last().text, QStringLiteral("Transferida a 106"));
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !console.ownCalls().ownSIPCallInProgress(); }, 10'000)) << "the demo call ends";
}

// Dialling from the softphone announces the call only when the engine
// placed it; a number it refuses shows the engine's error alone.
TEST(SoftphoneDial, TheCallingNoticeFollowsTheEngine)
{
    SipTestEngine engine;
    engine.sip->activateDemoRegistration();
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/softphone-dial.conf")};
    ASSERT_TRUE(keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
    ConsoleBasics basics;
    OperatorService::Collaborators s;
    s.log = &basics.log;
    s.events = &basics.events;
    s.keychain = &keychain;
    s.clock = &engine.clock;
    OperatorService service(s);
    OperatorLayoutStore layouts(keychain);
    OperatorConsole::Collaborators c;
    c.log = &basics.log;
    c.navigation = &basics.navigation;
    c.service = &service;
    c.layoutStore = &layouts;
    c.notices = &engine.notices;
    c.clock = &basics.clock;
    c.sip = [&engine] { return engine.sip.get(); };
    OperatorConsole console(c);

    console.dial(QStringLiteral("Lucía"));
    // Looks through the whole list and not just the last notice, because a calling notice could be
    // hidden behind the engine's error.
    for (const Notice &n : engine.notices.items())
        EXPECT_FALSE(n.text.startsWith(QStringLiteral("Llamando a"))) << n.text.toStdString();
    EXPECT_TRUE(engine.sip->lastCallError().has_value());

    console.dial(QStringLiteral("612345678"));
    ASSERT_FALSE(engine.notices.items().isEmpty());
    EXPECT_EQ(engine.notices.items().last().text, QStringLiteral("Llamando a 612345678…"));
    // The call was really placed, so it is ended and waited for before the console and the engine
    // go out of scope.
    engine.sip->hangupCall();
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !console.ownCalls().ownSIPCallInProgress(); }, 10'000));
}

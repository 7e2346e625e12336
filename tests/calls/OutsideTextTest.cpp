// What the SIP peer and the PBX say (a caller's display name, the reason a
// call failed), where the call screens show it: as written, never rendered.
#include "../sip/SipTestEngine.h"

#include "support/EventWaits.h"
#include "support/OutsideText.h"
#include "support/Pictures.h"

#include "calls/CallerNames.h"
#include "calls/views/ActiveCallView.h"
#include "calls/views/DialpadView.h"
#include "operator/OperatorService.h"
#include "ui/Fonts.h"
#include "ui/ShellNavigation.h"
#include "ui/views/KitSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// Both screens are driven with one markup string against the same fake engine, one after the
// other, so the first check has to leave the engine free for the second. What counts is the text
// that was drawn, not the value a widget holds.
TEST(OutsideText, MarkupFromTheSipPeerShowsAsWrittenOnTheCallScreens)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    ui::setAnimationsEnabled(false);
    const QString &markup = outsidetext::markup;
    FakeSipTestEngine engine;
    ASSERT_TRUE(engine.registerAs(u"2001"_s));
    CallerNames names;
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + u"/calls-markup.conf"_s};
    OperatorService::Collaborators c;
    c.keychain = &keychain;
    c.clock = &engine.clock;
    OperatorService operators(c);
    ShellNavigation navigation;

    struct Sink {
        const char *what;
        std::function<::testing::AssertionResult()> shows;
    };
    // The checks are lambdas over the objects above; they run in the loop below, in this order,
    // not here.
    const Sink sinks[] = {
        {"a caller's name on the call screen", [&]() -> ::testing::AssertionResult {
             engine.fake->incomingCall(u"600111222"_s, markup);
             engine.sip->answerCall();
             engine.fake->settle();
             // The view is built once the call is answered and settled, so it finds the caller's
             // name already there instead of receiving it as a later change.
             ActiveCallView view(*engine.sip, operators, names, engine.clock);
             view.resize(480, 640);
             view.show();
             QCoreApplication::processEvents();
             pictures::keep(view, u"calls"_s, u"markup-caller-name"_s);
             ::testing::AssertionResult shown = pictures::showsText(view, markup);
             // The text has been read by now, while the call was still up. Hanging up before
             // returning lets the dial pad's check start without this call in progress.
             engine.fake->farEndHangsUp();
             engine.fake->settle();
             return shown;
         }},
        {"the reason the PBX gave for a failed call, on the dial pad", [&]() -> ::testing::AssertionResult {
             DialpadView::Services s;
             s.sip = engine.sip.get();
             s.silent = &engine.silentRing;
             s.log = &engine.log;
             s.names = &names;
             s.navigation = &navigation;
             DialpadView pad(s);
             pad.resize(820, 760);
             pad.show();
             engine.sip->makeCall(u"2002"_s);
             // The pad is already on screen when the call fails, so the reason has to reach it as
             // an update.
             engine.fake->callFails(FakeSIPEngine::Reason::Unknown, markup);
             engine.fake->settle();
             // The engine's stored error is the sign that the failure has come through; reading
             // the pad before that could miss the text.
             if (!eventwaits::runUntil([&] { return engine.sip->lastCallError().has_value(); }))
                 return ::testing::AssertionFailure() << "no call error";
             QCoreApplication::processEvents();
             pictures::keep(pad, u"calls"_s, u"markup-call-error"_s);
             // The line may wrap: what counts is that the characters are drawn as written.
             const QString expected = u"Error en la llamada ("_s + markup + u")"_s;
             // Legible pieces are joined with no separator, so a message drawn as two lines still
             // reads as one string in the search below.
             QString drawn;
             for (const pictures::DrawnText &t : pictures::drawnTexts(pad)) {
                 if (t.legible())
                     drawn += t.text;
             }
             if (drawn.contains(expected))
                 return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << "drawn: " << drawn.toStdString();
         }},
    };
    for (const Sink &sink : sinks)
        EXPECT_TRUE(sink.shows()) << sink.what;
    ui::setAnimationsEnabled(true);
}

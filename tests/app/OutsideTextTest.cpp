// Names, numbers and texts from callers, contacts and the PBX, where the
// call screens, the operator console, the contacts, the desktop notifications
// and the application's alerts show them: as written, never rendered.
#include "support/EventWaits.h"
#include "support/NotificationServer.h"
#include "support/OutsideText.h"
#include "support/Pictures.h"

#include "app/AppDelegate.h"
#include "app/TrayTint.h"
#include "calls/CallerNames.h"
#include "calls/views/IncomingCallOverlay.h"
#include "contacts/views/ContactDetailView.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/ParkedCall.h"
#include "operator/QueueStatus.h"
#include "operator/views/queues/ParkedCallsActions.h"
#include "operator/views/queues/QueueTile.h"
#include "operator/views/tray/OperatorParkedStrip.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifications.h"
#include "sip/CallManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Fonts.h"
#include "ui/RemoteImages.h"
#include "ui/views/CardSection.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/PillButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QToolTip>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// Feeds the same markup string to each sink in a table and checks that it comes out character for
// character. The log, notification server, call manager and clock are built once and shared, so
// the sinks run in table order against the same objects; the widgets are local to their own
// lambda.
TEST(OutsideText, MarkupShowsAsWrittenInEverySinkOutsideTheChat)
{
    ASSERT_TRUE(ui::loadBundledFonts());
    const QString &markup = outsidetext::markup;
    ManualClock clock(QDateTime::currentDateTimeUtc());
    ActivityLogManager log(ActivityLogManager::defaultLogFilePath(), clock);
    NotificationServer server;
    ASSERT_TRUE(server.start());
    // A server that renders markup in bodies, as most desktops' do.
    server.setCapabilities({u"actions"_s, u"body"_s, u"body-markup"_s});
    // The capabilities are set before the client exists, and the wait below lasts until it has
    // learned of body-markup. A notification sent earlier could go out as if the server took plain
    // text, and the markup case would not be tested.
    DesktopNotifications center(server.clientBus());
    ASSERT_TRUE(eventwaits::runUntil([&] { return center.bodyIsMarkup(); }));
    SilentRingManager silent(log);
    CallManager calls(log, silent, center);
    CallerNames names;
    QNetworkAccessManager network;
    RemoteImages images(network);
    TrayTint tint;

    // Brings up the tooltip at a point of the widget and checks the text drawn in it. The result
    // is taken while the tip is still up; hiding it afterwards keeps it from being mistaken for
    // the next widget's tip.
    const auto tipOf = [](QWidget &widget, QPoint at, const QString &text) -> ::testing::AssertionResult {
        QLabel *tip = outsidetext::toolTipAt(widget, at);
        if (!tip)
            return ::testing::AssertionFailure() << "no tooltip";
        ::testing::AssertionResult shown = pictures::showsText(*tip, text);
        QToolTip::hideText();
        return shown;
    };
    // A sink is a function, not a ready result, so its widgets are created only when the loop at
    // the end calls it.
    struct Sink {
        const char *what;
        std::function<::testing::AssertionResult()> shows;
    };
    const Sink sinks[] = {
        {"a caller's name on the incoming call", [&] {
             IncomingCallOverlay overlay(names, u"600111222"_s, markup, false, {}, {});
             // No layout sizes a top-level widget here, so it gets its fixed width and the height
             // its content asks for before its picture is checked.
             overlay.resize(IncomingCallOverlay::kWidth, overlay.sizeHint().height());
             return pictures::showsText(overlay, markup);
         }},
        {"a caller's name in the call's desktop notification", [&]() -> ::testing::AssertionResult {
             calls.notifyIncomingCall(u"600111222"_s, markup, {});
             // The notification travels over the bus, so events have to run until the server has
             // it; reading last() on an empty list would be invalid.
             if (!eventwaits::runUntil([&] { return !server.posted().isEmpty(); }))
                 return ::testing::AssertionFailure() << "nothing posted";
             // The raw body is not compared, since it may be escaped for a markup server. It is
             // first turned into what such a server would display, which must be the name as
             // written followed by " (600111222)".
             const QString shown = outsidetext::asMarkupServerShows(server.posted().last().body);
             if (shown != markup + u" (600111222)"_s)
                 return ::testing::AssertionFailure() << "shows \"" << shown.toStdString() << "\"";
             return ::testing::AssertionSuccess();
         }},
        {"a caller's name when quitting asks to stay", [&]() -> ::testing::AssertionResult {
             AppDelegate delegate({}, nullptr, log, tint, [] {}, clock);
             delegate.showQuitConfirmation(markup, false);
             // The alert is fetched and examined while open, so showQuitConfirmation has to return
             // without waiting for an answer.
             QMessageBox *box = delegate.pendingQuitAlert();
             if (!box)
                 return ::testing::AssertionFailure() << "no alert";
             ::testing::AssertionResult shown =
                 pictures::showsText(*box, u"Si sales de Corvalto se colgará la llamada con "_s + markup + u"."_s);
             // The picture is checked before the box closes. Deferred deletions otherwise wait for
             // an event loop, so they are delivered here, while the delegate still exists.
             box->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             return shown;
         }},
        {"a parked caller in the chip's tooltip", [&] {
             ParkedCall parked;
             parked.id = u"p1"_s;
             parked.lot = u"701"_s;
             parked.peerNumber = u"600111222"_s;
             // Both names carry the markup, so the one tooltip covers the caller and whoever
             // parked the call.
             parked.peerName = markup;
             parked.parkedByName = markup;
             ParkedChip chip(parked, {}, clock);
             chip.resize(chip.sizeHint());
             chip.show();
             return tipOf(chip, chip.rect().center(), ParkedChip::tooltipText(parked));
         }},
        {"a queue's name in its tile's tooltip", [&] {
             QueueStatus queue;
             queue.number = u"6001"_s;
             queue.name = markup;
             QueueTile tile(queue, OperatorAlertSettings{}, false);
             tile.resize(tile.sizeHint());
             tile.show();
             return tipOf(tile, QPoint(4, 4), u"Ver agentes de "_s + markup);
         }},
        {"a contact's number and address in the card's tooltips", [&]() -> ::testing::AssertionResult {
             Contact contact;
             contact.id = 1;
             contact.firstName = u"Ana"_s;
             contact.phoneMobile = markup;
             contact.email = markup;
             ContactDetailView card(contact, {}, images);
             card.resize(420, 640);
             card.show();
             // findChild gives the first round button inside the data card, taken here as the
             // write button. A missing card gives null and ends in the failure below instead of a
             // crash.
             auto *write = card.dataCard() ? card.dataCard()->findChild<CircleIconButton *>() : nullptr;
             if (!card.callButton() || !write)
                 return ::testing::AssertionFailure() << "no call or write button";
             // A failed number check is returned at once, so the address is tried only after the
             // number has passed.
             if (auto number = tipOf(*card.callButton(), QPoint(4, 4), u"Llamar a "_s + markup); !number)
                 return number;
             return tipOf(*write, QPoint(4, 4), u"Escribir a "_s + markup);
         }},
    };
    // EXPECT lets the remaining sinks run after one fails, and the label tells which one it was.
    for (const Sink &sink : sinks)
        EXPECT_TRUE(sink.shows()) << sink.what;
}

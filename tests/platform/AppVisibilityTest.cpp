// What the user can see of the application, from a real window, the
// desktop's screen saver on a private bus and the sleep monitor.
#include "platform/AppVisibility.h"
#include "platform/SleepMonitor.h"

#include "support/EventWaits.h"
#include "support/NotificationServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using eventwaits::runUntil;

// Walks one real window through five states and checks the state and the signal count after each.
// The steps build on each other, so their order in the table matters.
TEST(AppVisibility, FollowsTheMainWindowOnScreen)
{
    auto window = std::make_unique<QWindow>();
    window->resize(320, 200);
    AppVisibility visibility;
    visibility.followWindow(window.get());
    EXPECT_FALSE(visibility.isWindowShown()) << "a window not yet shown is not on screen";
    // Attached after followWindow(), so the count starts from zero whatever following emitted.
    QSignalSpy changes(&visibility, &AppVisibility::windowShownChanged);

    struct Step {
        const char *what;
        std::function<void(QWindow &)> act;
        bool shown;
    };
    const Step steps[] = {
        {"shown", [](QWindow &w) { w.show(); }, true},
        {"minimised", [](QWindow &w) { w.showMinimized(); }, false},
        {"restored", [](QWindow &w) { w.showNormal(); }, true},
        {"hidden", [](QWindow &w) { w.hide(); }, false},
        {"shown again", [](QWindow &w) { w.show(); }, true},
    };
    // The first step is already a change, so one signal is expected after it; the post-increment
    // below raises that by one a step, to five after "shown again".
    int expectedChanges = 1;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*window);
        // The window system may report a change later than the call that asked for it, hence the
        // wait. A failure ends the test, as later steps start from this state.
        ASSERT_TRUE(runUntil([&] { return visibility.isWindowShown() == step.shown; }));
        // No sleep source is followed here, so the overall answer must equal the window's alone.
        EXPECT_EQ(visibility.isShown(), step.shown);
        EXPECT_EQ(changes.count(), expectedChanges++) << "one signal per real change";
    }
    // The window going away takes the inbox out of sight with it.
    window.reset();
    // Read with no wait: the destruction must be noticed before reset() returns, without an event
    // loop turn.
    EXPECT_FALSE(visibility.isWindowShown());
}

TEST(AppVisibility, TheMachineIsAsleepWhileItSleepsOrItsScreensAreOff)
{
    NotificationServer bus;
    ASSERT_TRUE(bus.start());
    QDBusConnection session = bus.clientBus();
    AppVisibility visibility;
    SleepMonitor monitor;
    visibility.followSleep(monitor);
    visibility.followScreenSaver(session);
    QSignalSpy asleep(&visibility, &AppVisibility::asleepChanged);
    // A second, separately named connection plays the desktop, so its signals cross the bus to the
    // one AppVisibility listens on.
    QDBusConnection saver = QDBusConnection::connectToBus(bus.address(), QStringLiteral("screen-saver"));
    ASSERT_TRUE(saver.isConnected());
    // Sending only hands the message over, so success also needs the state to arrive. It waits on
    // areScreensAsleep() because isAsleep() may already be true from the machine's own sleep and
    // would prove nothing.
    const auto screenSaver = [&](const char *path, const char *interface, bool active) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface), QStringLiteral("ActiveChanged"));
        signal << active;
        return saver.send(signal) && runUntil([&] { return visibility.areScreensAsleep() == active; });
    };

    struct Step {
        const char *what;
        std::function<bool()> act;
        bool asleep;
    };
    // Sleep and blanked screens overlap on purpose: waking in the third step must leave the result
    // asleep, since the screens are still off.
    const Step steps[] = {
        {"the machine goes to sleep", [&] { Q_EMIT monitor.willSleep(); return true; }, true},
        {"GNOME blanks the screens",
         [&] { return screenSaver("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true); }, true},
        {"the machine wakes with its screens still off", [&] { Q_EMIT monitor.didWake(); return true; }, true},
        {"the screens come back", [&] { return screenSaver("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", false); },
         false},
        {"freedesktop's saver starts",
         [&] { return screenSaver("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", true); }, true},
        {"and stops",
         [&] { return screenSaver("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", false); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.act());
        EXPECT_EQ(visibility.isAsleep(), step.asleep);
        EXPECT_EQ(visibility.isShown(), !step.asleep);
    }
    // Only the moves between awake and asleep are announced.
    ASSERT_EQ(asleep.count(), 4);
    // The six steps give true, true, true, false, true, false; dropping the repeats leaves these
    // four values. The count asserted above keeps the indexes valid.
    EXPECT_EQ(asleep.at(0).at(0).toBool(), true);
    EXPECT_EQ(asleep.at(1).at(0).toBool(), false);
    EXPECT_EQ(asleep.at(2).at(0).toBool(), true);
    EXPECT_EQ(asleep.at(3).at(0).toBool(), false);
    // Qt keeps a named connection until it is dropped by name; a later connectToBus() with the
    // same name would get this one back.
    QDBusConnection::disconnectFromBus(QStringLiteral("screen-saver"));
}

TEST(AppVisibility, FollowsTheApplicationsActiveState)
{
    AppVisibility visibility;
    visibility.setActive(false);
    // Following reads the state as it is, whatever was said before.
    visibility.followApplication();
    // Compared with the live state, not a constant, because whether the application is active at
    // this point depends on the platform.
    EXPECT_EQ(visibility.isActive(), QGuiApplication::applicationState() == Qt::ApplicationActive);
    QWindow window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    // Activation is only a request to the window system, so the result has to be waited for.
    ASSERT_TRUE(runUntil([&] { return visibility.isActive(); }));
    EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
}

} // namespace


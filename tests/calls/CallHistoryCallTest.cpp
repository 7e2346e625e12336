// A call the far end answers and hangs up (the scripted engine playing it):
// the record is in the history file and on the open history screen at once,
// through the application's own wiring.
#include "../sip/SipTestEngine.h"

#include "api/APIClient.h"
#include "app/Services.h"
#include "calls/CallHistoryStore.h"
#include "calls/views/CallHistoryView.h"
#include "contacts/ContactMatcher.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/UnreadCountManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Connects a history store to a scripted SIP engine and opens a history view on that same store,
// then plays one outbound call from dialling to hang-up. The view has to be loaded and empty
// before the call, so the single record found later can only come from that call. The result is
// checked first in the view's model and then in the JSON file on disk.
TEST(CallHistoryCall, AFinishedCallIsInTheFileAndOnScreenAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeSipTestEngine engine;
    CallHistoryStore::Environment env;
    env.provisioned = [] { return true; };
    env.demoActive = [] { return false; };
    env.sipUsername = [] { return std::optional<QString>(u"2001"_s); };
    env.clock = &Clock::system();
    env.log = &engine.log;
    env.folder = dir.filePath(u"Corvalto"_s);
    CallHistoryStore store(env);
    // Clearing also drops the id counter, which the expected id of -1 below relies on. No settings
    // path is set in this environment, so the temporary folder alone does not promise a fresh
    // counter.
    store.clearLocalHistory();

    wireSIPEngine(*engine.sip, store, engine.notices);
    ASSERT_TRUE(engine.registerAs(u"2001"_s));

    // The history screen is open, its server history off.
    BackendServer backend;
    backend.sim().setTokens(u"tok"_s, u"refresh"_s);
    APIClient::Config config;
    config.token = [] { return std::optional<QString>(u"tok"_s); };
    config.baseURL = [&backend] { return backend.baseURL(); };
    config.demoActive = [] { return false; };
    config.tls = backend.sslConfiguration();
    APIClient api(config);
    ContactMatcher contacts;
    UnreadCountManager unread;
    Notices notices(Clock::system());
    ShellNavigation navigation;
    CallHistoryView::Services s;
    s.model.api = &api;
    s.model.store = &store;
    s.matcher = &contacts;
    s.model.operatorEnabled = [] { return false; };
    s.unread = &unread;
    s.notices = &notices;
    s.navigation = &navigation;
    s.placeCall = [&engine](const QString &number, const QString &name) { engine.sip->makeCall(number, name); };
    CallHistoryView view(true, s);
    view.resize(700, 500);
    view.show();
    // Waits for the first load to end, since an empty list during loading would prove nothing.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !view.viewModel().isLoading(); }, 10'000));
    ASSERT_TRUE(view.viewModel().callHistory().isEmpty());

    engine.sip->makeCall(u"2002"_s, u"Recepción"_s);
    engine.fake->farEndRings();
    engine.fake->farEndAnswers();
    ASSERT_EQ(engine.callState(), ActiveCallState::active);
    engine.fake->farEndHangsUp();

    // No refresh turn is needed: the recorded call reloads the screen.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return view.viewModel().callHistory().size() == 1; }, 10'000));
    const CallRecord shown = view.viewModel().callHistory().constFirst();
    // Local records count down from -1, so this is the first one and not a server record.
    EXPECT_EQ(shown.id, -1);
    EXPECT_EQ(shown.direction, CallDirection::outbound);
    EXPECT_EQ(shown.status, CallStatus::answered);
    EXPECT_EQ(shown.calleeNumber, u"2002"_s);
    // On an outbound call the own number, given by the environment's sipUsername, takes the
    // caller's side.
    EXPECT_EQ(shown.callerNumber, u"2001"_s);
    EXPECT_EQ(view.listState(), CallHistoryView::ListState::list);

    QFile file(store.historyFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject o = records.at(0).toObject();
    EXPECT_EQ(o.value(u"callee_number"_s).toString(), u"2002"_s);
    EXPECT_EQ(o.value(u"callee_name"_s).toString(), u"Recepción"_s);
    EXPECT_EQ(o.value(u"status"_s).toString(), u"answered"_s);
    // Only the key is checked, because the value depends on the system clock.
    EXPECT_TRUE(o.contains(u"duration"_s));

    // Lets the reload set off by the recorded call finish before the view is hidden and the store
    // emptied.
    ASSERT_TRUE(SipFarEnd::waitFor([&] { return !view.viewModel().isLoading(); }, 10'000));
    view.hide();
    store.clearLocalHistory();
}

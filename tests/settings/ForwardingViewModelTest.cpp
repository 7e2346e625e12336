/*
 * Checks the call-forwarding model end to end against a simulated PBX: what it reads, when it
 * writes and what it tells the user. The usual path is to load, edit, move m_clock past the 400 ms
 * save window and then wait in real time for the reply, because the timers run on the hand-moved
 * clock while requests go through the event loop. Loading comes first, since a model whose read
 * failed refuses edits. Outcomes are compared in the request body, in the PBX's stored state and
 * in the model's own rules and notice.
 */
#include "ExtensionSettingsWire.h"

#include "settings/ForwardingViewModel.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {
const QString kStatus = QStringLiteral("/api/voipnow_bridge.php?action=status");
const QString kSaveAll = QStringLiteral("/api/voipnow_bridge.php?action=save_all");

// The pointer leads into the list passed in and is good no longer than that list; the callers read
// through it within the same expression, which keeps even a temporary list alive long enough. Null
// means that no rule has the type.
const ForwardingRule *ruleOf(const QList<ForwardingRule> &rules, ForwardingType type)
{
    for (const ForwardingRule &r : rules) {
        if (r.type == type)
            return &r;
    }
    return nullptr;
}
} // namespace

class ForwardingViewModelTest : public ExtensionSettingsWire {
protected:
    std::unique_ptr<ForwardingViewModel> makeModel()
    {
        // The lambda looks at m_demo when the model asks, not when it is built, and it holds this,
        // so a model must not outlive its fixture.
        return std::make_unique<ForwardingViewModel>(m_keychain, *m_api, *m_dnd, m_clock, [this] { return m_demo; });
    }
    // Runs an event loop until the coroutine ends, so a test can check the model on the next line
    // with the reply already handled.
    void load(ForwardingViewModel &vm) { QCoro::waitFor(vm.loadForwarding()); }

    bool m_demo = false;
};

// Load, three quick edits, one request 0.4 s after the last, the PBX's stored
// rules afterwards, and a fresh model reading back the same values.
TEST_F(ForwardingViewModelTest, EditsGoOutAsOneDebouncedSaveAndReadBackTheSame)
{
    auto vm = makeModel();
    load(*vm);
    ASSERT_EQ(sim().requests().last().url.query(), QStringLiteral("action=status&number=100"));
    EXPECT_TRUE(vm->canEdit());
    EXPECT_EQ(vm->extensionNumber(), QStringLiteral("100"));
    EXPECT_EQ(vm->extensionName(), QStringLiteral("Lucía Ferrer"));
    ASSERT_EQ(vm->rules().size(), 4);
    EXPECT_EQ(vm->rules().at(1).destinationName, QStringLiteral("Marcos Vidal"));
    EXPECT_EQ(vm->statusMessage(), std::nullopt);

    // Counted from here, the edits fall at 0, 300 and 600 ms. After 399 ms more the clock stands
    // at 999 and nothing has left, though windows opened by the first two would have run out at
    // 400 and 700; one more millisecond ends the last window at 1000.
    vm->setDndEnabled(true);
    m_clock.advance(300ms);
    vm->setRuleEnabled(ForwardingType::always, true);
    m_clock.advance(300ms);
    vm->updateRule(ForwardingType::always, QStringLiteral("600 123 456"), std::nullopt);
    vm->updateRule(ForwardingType::noAnswer, QStringLiteral("102"), 45);
    m_clock.advance(399ms);
    EXPECT_EQ(sim().requestCount(kSaveAll), 0) << "each change restarts the 0.4 s window";
    EXPECT_TRUE(vm->hasPendingSave());
    m_clock.advance(1ms);
    // Two waits, since the server sees the request before the model has its reply. The notice was
    // empty after loading, so its appearance marks the reply as handled, and the count below would
    // also show a second request sent meanwhile.
    ASSERT_TRUE(waitForRequests(kSaveAll, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->statusMessage().has_value(); }, 5000));
    EXPECT_EQ(sim().requestCount(kSaveAll), 1);
    EXPECT_EQ(sim().requests().last().url.query(), QStringLiteral("action=save_all&number=100"));
    EXPECT_EQ(vm->statusMessage(), (ForwardingViewModel::StatusMessage{QStringLiteral("Aplicado en VoIPNow"), false}));

    const QJsonObject body = lastBody(kSaveAll);
    EXPECT_EQ(body.value(QStringLiteral("dnd")), QJsonValue(true));
    const QJsonArray rules = body.value(QStringLiteral("rules")).toArray();
    ASSERT_EQ(rules.size(), 4);
    EXPECT_EQ(rules.at(0).toObject(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("always")},
                                                   {QStringLiteral("destination"), QStringLiteral("600 123 456")},
                                                   {QStringLiteral("enabled"), true}}))
        << "no timeout member for a rule without one, no id, no name";
    EXPECT_EQ(rules.at(2).toObject().value(QStringLiteral("timeout")), QJsonValue(45));

    const auto stored = pbx().state();
    EXPECT_TRUE(stored.dnd);
    EXPECT_EQ(stored.rules.at(0).destination, QStringLiteral("600 123 456"));
    EXPECT_TRUE(stored.rules.at(0).enabled);
    EXPECT_EQ(stored.rules.at(2).timeout, 45);
    EXPECT_TRUE(m_dnd->isEnabled()) << "the published switch follows what was written";

    m_clock.advance(3s);
    EXPECT_EQ(vm->statusMessage(), std::nullopt) << "the confirmation clears itself";

    auto again = makeModel();
    load(*again);
    EXPECT_TRUE(again->dndEnabled());
    for (int i = 0; i < 4; ++i) {
        ForwardingRule written = vm->rules().at(i);
        ForwardingRule read = again->rules().at(i);
        // The saved rules carry no name, so the two models may differ there without any loss in
        // what was written; blanking both sides leaves the rest of the rule to compare.
        written.destinationName = read.destinationName = std::nullopt;
        EXPECT_EQ(read, written) << i;
    }
}

// Whatever way the read fails, the rules on the PBX are never overwritten:
// editing is off, no change schedules a save and no write reaches the server.
TEST_F(ForwardingViewModelTest, AFailedReadNeverLeadsToAWrite)
{
    // Only the refusal brings a text from the server, which goes after the colon; a 500 and a
    // timeout give the bare message.
    const std::pair<Fault, QString> cases[] = {
        {Fault::status500, QStringLiteral("Error cargando configuración")},
        {Fault::refused, QStringLiteral("Error cargando configuración: Centralita en mantenimiento")},
        {Fault::timeout, QStringLiteral("Error cargando configuración")},
    };
    const auto seeded = pbx().state();
    for (const auto &[fault, text] : cases) {
        SCOPED_TRACE(faultName(fault));
        inject(kStatus, fault);
        auto vm = makeModel();
        load(*vm);
        ASSERT_TRUE(vm->statusMessage().has_value());
        EXPECT_EQ(vm->statusMessage()->text, text);
        EXPECT_TRUE(vm->statusMessage()->isError);
        EXPECT_FALSE(vm->canEdit());
        EXPECT_TRUE(vm->rules().isEmpty()) << "no default rules stand in for the PBX's";

        vm->setDndEnabled(true);
        vm->setRuleEnabled(ForwardingType::busy, false);
        vm->updateRule(ForwardingType::always, QStringLiteral("999"), 5);
        vm->scheduleSave();
        EXPECT_FALSE(vm->hasPendingSave());
        // 10 s is well past both the 400 ms save window and the 3 s after which a confirmation
        // clears, so a stray save or a clearing timer would show up here.
        m_clock.advance(10s);
        EXPECT_EQ(vm->statusMessage()->text, text) << "a load error stays";

        // Retry once the PBX answers: editing comes back with its rules.
        heal(kStatus);
        load(*vm);
        EXPECT_TRUE(vm->canEdit());
        EXPECT_EQ(vm->rules(), seeded.rules);
        EXPECT_EQ(sim().requestCount(kSaveAll), 0) << "after the reply that came last, still no write";
    }
    EXPECT_EQ(pbx().appliedWrites(), 0);
}

// A reply without data is no data, from the stand-in and in demo mode,
// whose router has no answer for the bridge: the four default rules, no
// notice, number, name and switch as they were, and a change is saved as
// shown ("Aplicado en VoIPNow").
TEST_F(ForwardingViewModelTest, AReplyWithoutDataShowsTheDefaultRulesAndSavesThem)
{
    // The demo round takes the SIP user out of the shared keychain and nothing puts it back, so it
    // has to stay last.
    const struct {
        const char *name;
        bool demo;
    } cases[] = {{"stand-in, data null", false}, {"demo mode", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim().clearRecords();
        APIClient::Config config;
        // Demo mode is set in two places, in the client here and in the model's lambda below, so
        // this test builds its own client instead of using the fixture's. The flag is captured by
        // value, so the callbacks do not depend on the loop variable.
        config.demoActive = [demo = c.demo] { return demo; };
        config.token = [] { return std::optional(s_server->sim().authToken()); };
        config.baseURL = [] { return s_server->baseURL(); };
        config.tls = s_server->sslConfiguration();
        config.clock = &m_clock;
        config.demoDelay = 1ms;
        APIClient api(config);
        if (c.demo) {
            // As demo provisioning leaves it: a short extension, no SIP user.
            ASSERT_TRUE(m_keychain.remove(KeychainManager::Key::sipUsername).has_value());
            ASSERT_TRUE(m_keychain.set(QStringLiteral("100"), KeychainManager::Key::sipExtensionShort).has_value());
        } else {
            inject(kStatus, Fault::noData);
        }
        // Starting from on gives the check below its meaning: a switch reset to off by the empty
        // reply would be noticed.
        m_dnd->adoptPbxState(true);
        ForwardingViewModel vm(m_keychain, api, *m_dnd, m_clock, [demo = c.demo] { return demo; });
        QCoro::waitFor(vm.loadForwarding());
        EXPECT_EQ(vm.rules(), ForwardingViewModel::defaultRules());
        EXPECT_EQ(vm.statusMessage(), std::nullopt);
        EXPECT_EQ(vm.extensionNumber(), std::nullopt);
        EXPECT_EQ(vm.extensionName(), std::nullopt);
        EXPECT_TRUE(vm.dndEnabled()) << "the switch keeps its value";
        EXPECT_TRUE(m_dnd->isEnabled());
        EXPECT_TRUE(vm.canEdit());

        vm.updateRule(ForwardingType::busy, QStringLiteral("205"), std::nullopt);
        vm.setRuleEnabled(ForwardingType::busy, true);
        m_clock.advance(400ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return vm.statusMessage().has_value(); }, 5000));
        EXPECT_EQ(vm.statusMessage(), (ForwardingViewModel::StatusMessage{QStringLiteral("Aplicado en VoIPNow"), false}));
        if (c.demo) {
            EXPECT_EQ(sim().totalRequests(), 0) << "demo mode asks no server";
        } else {
            const QJsonArray rules = lastBody(kSaveAll).value(QStringLiteral("rules")).toArray();
            ASSERT_EQ(rules.size(), 4);
            EXPECT_EQ(rules.at(1).toObject(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("busy")},
                                                           {QStringLiteral("destination"), QStringLiteral("205")},
                                                           {QStringLiteral("enabled"), true}}));
            EXPECT_EQ(rules.at(2).toObject().value(QStringLiteral("timeout")), QJsonValue(20));
            heal(kStatus);
        }
        m_clock.advance(3s);
    }
}

TEST_F(ForwardingViewModelTest, ARefusedOrFailedSaveIsShownAsAFailureWithTheServersText)
{
    auto vm = makeModel();
    load(*vm);
    // The PBX refuses an active rule without a destination (200, success false).
    vm->setRuleEnabled(ForwardingType::always, true);
    m_clock.advance(400ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->statusMessage().has_value(); }, 5000));
    EXPECT_EQ(vm->statusMessage(),
              (ForwardingViewModel::StatusMessage{QStringLiteral("Error aplicando cambios: Un desvío activo necesita un destino"),
                                                  true}));
    EXPECT_FALSE(pbx().state().rules.at(0).enabled);
    EXPECT_TRUE(vm->rules().at(0).enabled) << "the local change stays on screen";

    inject(kSaveAll, Fault::status500);
    vm->setRuleEnabled(ForwardingType::always, false);
    // Counted from the first edit, the first notice appeared at 400 ms and is due to go at 3400,
    // exactly where this step leaves the clock; the new save, due at 800, leaves on the way. With
    // the old notice still up, the next wait would end at once on the wrong text.
    m_clock.advance(3s); // the first notice's own clearing has passed
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->statusMessage().has_value(); }, 5000));
    EXPECT_EQ(vm->statusMessage()->text, QStringLiteral("Error aplicando cambios"));
    EXPECT_EQ(pbx().appliedWrites(), 0);
}

TEST_F(ForwardingViewModelTest, RulesAreTakenAsTheBridgeSendsThem)
{
    auto state = pbx().state();
    state.rules.clear();
    pbx().setState(state);
    auto vm = makeModel();
    load(*vm);
    EXPECT_EQ(vm->rules(), ForwardingViewModel::defaultRules()) << "an empty list on a good read: the four defaults";
    EXPECT_EQ(vm->rules().at(2).timeout, 20);

    // A good read with at least one rule is taken as it is: the list shrinks from four to one and
    // is not filled up with defaults. The 15 s timeout differs from the 20 s seen in the defaults,
    // so it can only come from the PBX.
    state.rules = {{std::nullopt, ForwardingType::busy, QStringLiteral("101"), std::nullopt, true, 15}};
    pbx().setState(state);
    load(*vm);
    ASSERT_EQ(vm->rules().size(), 1);
    vm->setRuleEnabled(ForwardingType::always, true);
    EXPECT_FALSE(vm->hasPendingSave()) << "no rule of that type: nothing changes, nothing is sent";
    // The two arguments differ in meaning: an empty destination is a value and clears the number,
    // while a missing timeout leaves 15 in place.
    vm->updateRule(ForwardingType::busy, QString(), std::nullopt);
    EXPECT_EQ(ruleOf(vm->rules(), ForwardingType::busy)->timeout, 15) << "no timeout given keeps the rule's";
    EXPECT_EQ(ruleOf(vm->rules(), ForwardingType::busy)->destination, QString());
}

TEST_F(ForwardingViewModelTest, WithoutAnExtensionNothingIsAsked)
{
    ASSERT_TRUE(m_keychain.set(QString(), KeychainManager::Key::sipUsername).has_value());
    auto vm = makeModel();
    load(*vm);
    EXPECT_EQ(vm->statusMessage()->text, QStringLiteral("No hay extensión SIP provisionada"));
    EXPECT_FALSE(vm->canEdit());
    EXPECT_EQ(sim().totalRequests(), 0);
}

// Demo mode keeps no SIP user: the demo user's short number is the extension.
TEST_F(ForwardingViewModelTest, InDemoModeTheShortNumberStandsForTheMissingSipUser)
{
    ASSERT_TRUE(m_keychain.set(QString(), KeychainManager::Key::sipUsername).has_value());
    ASSERT_TRUE(m_keychain.set(QStringLiteral("100"), KeychainManager::Key::sipExtensionShort).has_value());
    // Only the model is in demo mode; m_api still reaches the simulated server, which lets the
    // test read the number the model asked with.
    m_demo = true;
    auto vm = makeModel();
    load(*vm);
    ASSERT_GT(sim().totalRequests(), 0);
    EXPECT_EQ(sim().requests().last().url.query(), QStringLiteral("action=status&number=100"));
    EXPECT_TRUE(vm->canEdit());
}

// One published switch: the model starts from it, follows it, and reports
// what it read.
TEST_F(ForwardingViewModelTest, DoNotDisturbFollowsTheSharedSwitch)
{
    m_dnd->adoptPbxState(true);
    auto vm = makeModel();
    EXPECT_TRUE(vm->dndEnabled());
    load(*vm);
    EXPECT_FALSE(vm->dndEnabled());
    EXPECT_FALSE(m_dnd->isEnabled()) << "the PBX said off";
    // Attached after the load, whose own change from on to off would otherwise be counted too; one
    // outside change must give exactly one signal.
    QSignalSpy spy(vm.get(), &ForwardingViewModel::dndEnabledChanged);
    m_dnd->adoptPbxState(true); // the settings row switched it
    EXPECT_TRUE(vm->dndEnabled());
    EXPECT_EQ(spy.size(), 1);
}

// Closing the screen right after a change still sends it; the model goes
// once the save is done.
TEST_F(ForwardingViewModelTest, AChangeMadeJustBeforeClosingIsStillSent)
{
    // A bare pointer, as releaseWhenIdle() leads to the model deleting itself; a unique_ptr would
    // delete it a second time. The QPointer turns null when that happens, so the test can watch
    // for it.
    auto *vm = new ForwardingViewModel(m_keychain, *m_api, *m_dnd, m_clock, [] { return false; });
    QCoro::waitFor(vm->loadForwarding());
    QPointer<ForwardingViewModel> alive(vm);
    vm->updateRule(ForwardingType::busy, QStringLiteral("205"), std::nullopt);
    vm->releaseWhenIdle();
    EXPECT_TRUE(alive);
    m_clock.advance(400ms);
    ASSERT_TRUE(waitForRequests(kSaveAll, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
    EXPECT_EQ(pbx().state().rules.at(1).destination, QStringLiteral("205"));
}

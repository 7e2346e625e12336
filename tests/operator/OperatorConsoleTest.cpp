// The console's state, panel pipeline, requests and call actions against the
// backend stand-in: every notice follows the PBX's answer.
#include "operator/ConsoleFixture.h"

#include "operator/OperatorSidebarModel.h"
#include "operator/PaletteConsoleBridge.h"
#include "operator/PaletteContacts.h"
#include "operator/PaletteModel.h"
#include "operator/TrayItem.h"

#include <QSignalSpy>

class OperatorConsoleTest : public ConsoleFixture {
protected:
    // A call the PBX stopped listing stays tracked for a grace period; past
    // it, the next poll lets it go.
    void settleUnseenCalls()
    {
        m_clock.advance(std::chrono::milliseconds(qint64(OperatorService::callGrace * 1000) + 1000));
        QCoro::waitFor(m_service->refresh());
    }
};

TEST_F(OperatorConsoleTest, PanelFollowsThePollTheFiltersAndTheSettledSearch)
{
    EXPECT_TRUE(panel().sections.isEmpty()) << "an empty panel before the first poll";
    EXPECT_EQ(panel().experience, ConsoleExperience::reception);
    ASSERT_TRUE(loadPanel());
    const int total = panel().visibleCount;
    ASSERT_GT(total, 5);
    EXPECT_EQ(panel().counts.value(PresenceFilter::all), total);

    // A filter rebuilds at once.
    m_console->setPresenceFilter(PresenceFilter::ringing);
    ASSERT_EQ(panel().visibleCount, 1);
    EXPECT_EQ(panel().sections.value(0).items.value(0).number, QStringLiteral("202"));
    m_console->setPresenceFilter(PresenceFilter::all);

    // Typing waits for its pause; the typed text already counts as a filter.
    QSignalSpy query(m_console.get(), &OperatorConsole::queryChanged);
    m_console->search().setText(QStringLiteral("Ire"));
    m_console->search().setText(QStringLiteral("Irene"));
    EXPECT_TRUE(m_console->hasActiveFilters());
    EXPECT_EQ(m_console->query(), QString());
    EXPECT_EQ(panel().visibleCount, total);
    ASSERT_TRUE(query.wait(2000));
    EXPECT_EQ(query.size(), 1) << "one build per pause, not per keystroke";
    EXPECT_EQ(m_console->query(), QStringLiteral("Irene"));
    EXPECT_EQ(panel().visibleCount, 1);

    // Clearing does not wait for the debounce.
    m_console->setDepartmentFilter(QStringLiteral("Ventas"));
    m_console->clearFilters();
    EXPECT_FALSE(m_console->hasActiveFilters());
    EXPECT_EQ(m_console->query(), QString());
    EXPECT_EQ(panel().visibleCount, total);

    // An unchanged poll republishes nothing.
    QSignalSpy panelChanged(&m_console->panelStore(), &PanelStore::panelChanged);
    const int polls = m_server.sim().requestCount(QStringLiteral("/api/operator.php?action=panel"));
    QCoro::waitFor(m_service->refresh());
    EXPECT_GT(m_server.sim().requestCount(QStringLiteral("/api/operator.php?action=panel")), polls);
    EXPECT_EQ(panelChanged.size(), 0);

    // Hidden numbers leave the panel; the layout drives the rebuild.
    m_layouts->toggleHidden(QStringLiteral("202"));
    EXPECT_EQ(panel().visibleCount, total - 1);
}

TEST_F(OperatorConsoleTest, TvModeExperienceAndRequests)
{
    ASSERT_TRUE(loadPanel());
    bool fullScreen = false;
    int fullScreenCalls = 0;
    m_console->navigation().setFullScreenHooks([&] { return fullScreen; }, [&](bool on) {
        fullScreen = on;
        ++fullScreenCalls;
    });
    ASSERT_EQ(panel().experience, ConsoleExperience::reception) << "a small demo tenant";
    m_console->setTVMode(true, true);
    EXPECT_TRUE(m_console->navigation().tvMode());
    EXPECT_EQ(m_layouts->layout().experience, ConsoleExperience::switchboard);
    EXPECT_EQ(m_layouts->layout().viewMode, PanelViewMode::wall);
    EXPECT_TRUE(fullScreen);
    QSignalSpy layoutWrites(m_layouts.get(), &OperatorLayoutStore::layoutChanged);
    m_console->setTVMode(true, true);
    EXPECT_EQ(layoutWrites.size(), 0);
    EXPECT_EQ(fullScreenCalls, 1);
    m_console->setTVMode(false, true);
    EXPECT_FALSE(fullScreen);
    EXPECT_EQ(m_layouts->layout().viewMode, PanelViewMode::wall) << "leaving restores neither mode";

    m_console->setDepartmentFilter(QStringLiteral("Ventas"));
    m_console->setExperience(ConsoleExperience::reception);
    EXPECT_EQ(m_layouts->layout().experience, ConsoleExperience::reception);
    EXPECT_EQ(m_console->departmentFilter(), std::nullopt);

    // The search request goes to the tab that has a search field.
    QSignalSpy tabFocus(&m_console->navigation(), &ShellNavigation::sectionSearchRequest);
    EXPECT_FALSE(m_console->navigation().requestSearchFocus()) << "no tab yet";
    const struct {
        SidebarItem tab;
        bool handled;
        std::optional<SidebarItem> sent;
    } cases[] = {{SidebarItem::panel, true, SidebarItem::panel},       {SidebarItem::history, true, SidebarItem::calls},
                 {SidebarItem::contacts, true, SidebarItem::contacts}, {SidebarItem::parked, false, std::nullopt},
                 {SidebarItem::queues, false, std::nullopt},         {SidebarItem::settings, false, std::nullopt}};
    for (const auto &c : cases) {
        tabFocus.clear();
        m_console->navigation().setCurrentSection(c.tab);
        EXPECT_EQ(m_console->navigation().requestSearchFocus(), c.handled) << sidebar::rawValue(c.tab).toStdString();
        ASSERT_EQ(tabFocus.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(tabFocus.at(0).at(0).value<SidebarItem>(), *c.sent);
        }
    }

    // The tone pad: only opening clears what was sent.
    m_console->ownCalls().toggleDTMFPad();
    EXPECT_TRUE(m_console->navigation().dtmfPadOpen());
    EXPECT_EQ(m_console->ownCalls().dtmfSent(), QString());
}

TEST_F(OperatorConsoleTest, ActionsAnnounceSuccessOnlyAfterThePbxAccepted)
{
    ASSERT_TRUE(loadPanel());
    const LiveCall call100 = callOn("100");

    m_console->pickup(QStringLiteral("202"));
    EXPECT_TRUE(m_notices.items().isEmpty()) << "nothing before the answer";
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("pickup"))[QStringLiteral("target")].toString(), QStringLiteral("202"));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Capturando la llamada de Irene Campos (202)"));

    // Hold offers an undo that resumes, whose notice offers hold again.
    m_console->hold(call100);
    ASSERT_TRUE(actionsDone());
    const QString holdText = QStringLiteral("Llamada de ") + *call100.peerName + QStringLiteral(" retenida");
    const auto held = notice(holdText);
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(held->hasAction());
    EXPECT_EQ(*held->actionLabel, QStringLiteral("Deshacer"));
    EXPECT_EQ(callOn("100").state, LiveCallState::held);
    m_notices.runAction(held->id);
    ASSERT_TRUE(actionsDone());
    const auto resumed = notice(QStringLiteral("Llamada de ") + *call100.peerName + QStringLiteral(" reanudada"));
    ASSERT_TRUE(resumed.has_value());
    EXPECT_TRUE(resumed->hasAction());
    EXPECT_EQ(callOn("100").state, LiveCallState::talking);

    // The PBX path of dialling: the calling notice only after the originate
    // succeeded, the error notice alone when it was refused.
    const QString originate = QStringLiteral("/api/operator.php?action=originate");
    m_server.sim().setReply(originate, {200, R"({"success":false,"message":"busy"})"});
    m_console->dial(QStringLiteral("101"));
    ASSERT_TRUE(actionsDone());
    EXPECT_FALSE(noticeTexts().join(u'|').contains(QStringLiteral("Llamando a"))) << noticeTexts().join(u'|').toStdString();
    EXPECT_TRUE(noticeTexts().last().startsWith(QStringLiteral("No se pudo llamar")));
    m_server.sim().clearReply(originate);
    m_console->dial(QStringLiteral("101"));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Llamando a Diego Romero (101)…"));
    EXPECT_EQ(lastBody(QStringLiteral("originate"))[QStringLiteral("from")].toString(), QStringLiteral("201"));
    // The PBX is sent the number in its dial form.
    m_console->dial(QStringLiteral("+34 (600) 11-22-33"));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("originate"))[QStringLiteral("to")].toString(), QStringLiteral("+34600112233"));

    // Reject is a hang-up with its own wording; a failure shows only the service's notice.
    m_server.sim().forceStatus(QStringLiteral("/api/operator.php?action=hangup"), 500, R"({"success":false})", 1);
    m_console->reject(QStringLiteral("c-202"), QStringLiteral("Cliente"));
    ASSERT_TRUE(actionsDone());
    EXPECT_TRUE(noticeTexts().last().startsWith(QStringLiteral("No se pudo rechazar la llamada")));
    EXPECT_FALSE(notice(QStringLiteral("Llamada de Cliente rechazada")).has_value());

    // Do-not-disturb and its undo.
    m_console->setDND(QStringLiteral("101"), true);
    ASSERT_TRUE(actionsDone());
    const auto dnd = notice(QStringLiteral("«No molestar» activado en Diego Romero (101)"));
    ASSERT_TRUE(dnd.has_value());
    EXPECT_TRUE(m_service->extension(QStringLiteral("101"))->dnd);
    m_notices.runAction(dnd->id);
    ASSERT_TRUE(actionsDone());
    EXPECT_FALSE(m_service->extension(QStringLiteral("101"))->dnd);
    EXPECT_TRUE(notice(QStringLiteral("«No molestar» desactivado en Diego Romero (101)")).has_value());
}

TEST_F(OperatorConsoleTest, OwnNumberParkedRetrievalHidingAndTheOldestRingingCall)
{
    ASSERT_TRUE(loadPanel());
    // Only the operator's own line is refused: 101 is another line even
    // though the own number 201 ... and a longer own number ending in it.
    const struct {
        const char *own;
        const char *dialled;
        bool refused;
    } own[] = {{"201", "201", true}, {"201", "2 0 1", true}, {"2101", "101", false}, {"2101", "2101", true},
               {"201", "01", false}, {"201", "101", false}};
    for (const auto &c : own) {
        ASSERT_TRUE(m_keychain.set(QString::fromLatin1(c.own), KeychainManager::Key::sipUsername).has_value());
        EXPECT_EQ(m_console->isOwnNumber(QString::fromLatin1(c.dialled)), c.refused) << c.own << " / " << c.dialled;
    }
    ASSERT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
    const int originates = requests(QStringLiteral("originate"));
    m_console->dial(QStringLiteral("201"));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Es tu propia extensión"));
    EXPECT_EQ(requests(QStringLiteral("originate")), originates);

    // Parked calls by id: unknown ids do nothing.
    EXPECT_FALSE(m_console->retrieveParked(QStringLiteral("p-nope"), std::nullopt));
    const ParkedCall parked = m_service->parked().value(0);
    ASSERT_TRUE(m_console->retrieveParked(parked.id, QStringLiteral("203")));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("retrieve_park"))[QStringLiteral("extension")].toString(), QStringLiteral("203"));
    EXPECT_EQ(noticeTexts().last(), (parked.peerName ? *parked.peerName : parked.peerNumber)
                                        + QStringLiteral(" recuperada en Raúl Santos (203)"));

    // Hiding, and an undo that never hides a number shown meanwhile.
    m_console->navigation().setCurrentSection(SidebarItem::panel);
    m_console->setSelectedNumber(QStringLiteral("101"));
    m_console->hideFromPanel(QStringLiteral("101"));
    EXPECT_TRUE(m_layouts->layout().hidden.contains(QStringLiteral("101")));
    EXPECT_EQ(m_console->selectedNumber(), std::nullopt);
    const auto hidden = notice(QStringLiteral("Diego Romero (101) oculta del panel"));
    ASSERT_TRUE(hidden.has_value());
    m_layouts->toggleHidden(QStringLiteral("101"));
    m_notices.runAction(hidden->id);
    EXPECT_FALSE(m_layouts->layout().hidden.contains(QStringLiteral("101")));

    // The tray's oldest ringing call is captured; then nothing rings.
    const QList<TrayItem> tray = TrayItem::list(*m_service);
    ASSERT_FALSE(tray.isEmpty());
    ASSERT_TRUE(tray.first().isRinging());
    m_console->answerOldestRinging();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("pickup"))[QStringLiteral("target")].toString(), tray.first().ext.number);
    settleUnseenCalls();
    const QList<TrayItem> after = TrayItem::list(*m_service);
    ASSERT_TRUE(std::none_of(after.cbegin(), after.cend(), [](const TrayItem &i) { return i.isRinging(); }));
    m_console->answerOldestRinging();
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No hay llamadas sonando"));
}

// A SIP user with a tenant prefix: the PBX is told every digit of it as the
// operator's extension, while the panel's "201" is still the own line.
TEST_F(OperatorConsoleTest, ATenantPrefixedUserReachesThePbxWithEveryDigit)
{
    ASSERT_TRUE(m_keychain.set(QStringLiteral("3*201"), KeychainManager::Key::sipUsername).has_value());
    ASSERT_TRUE(loadPanel());
    const LiveCall call100 = callOn("100");

    m_console->park(call100.id, QStringLiteral("Cliente"));
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("park"))[QStringLiteral("operator")].toString(), QStringLiteral("3201"));

    m_console->dial(QStringLiteral("101"));
    ASSERT_TRUE(actionsDone());
    const QJsonObject originate = lastBody(QStringLiteral("originate"));
    EXPECT_EQ(originate[QStringLiteral("from")].toString(), QStringLiteral("3201"));
    EXPECT_EQ(originate[QStringLiteral("operator")].toString(), QStringLiteral("3201"));

    const ParkedCall parked = m_service->parked().value(0);
    ASSERT_TRUE(m_console->retrieveParked(parked.id, std::nullopt));
    ASSERT_TRUE(actionsDone());
    const QJsonObject retrieve = lastBody(QStringLiteral("retrieve_park"));
    EXPECT_EQ(retrieve[QStringLiteral("extension")].toString(), QStringLiteral("3201"));
    EXPECT_EQ(retrieve[QStringLiteral("operator")].toString(), QStringLiteral("3201"));

    // The own line in any of its forms is still refused, and nothing is sent.
    const int originates = requests(QStringLiteral("originate"));
    for (const char *own : {"201", "3201", "3*201"}) {
        m_console->dial(QString::fromLatin1(own));
        EXPECT_EQ(noticeTexts().last(), QStringLiteral("Es tu propia extensión")) << own;
    }
    EXPECT_EQ(requests(QStringLiteral("originate")), originates);
}

TEST_F(OperatorConsoleTest, SidebarBadgesFollowThePolledPanelAndTheConsolesExperience)
{
    OperatorSidebarModel sidebar(*m_service, m_layouts.get(), &m_console->panelStore());
    EXPECT_EQ(sidebar.state(), OperatorSidebarModel::State{});
    ASSERT_TRUE(loadPanel());
    EXPECT_EQ(sidebar.state().ringing, 1);
    EXPECT_EQ(sidebar.state().parked, 1);
    EXPECT_FALSE(sidebar.state().hideParked);

    m_console->pickup(QStringLiteral("202"));
    ASSERT_TRUE(actionsDone());
    settleUnseenCalls();
    EXPECT_EQ(sidebar.state().ringing, 0);
    m_console->retrieve(m_service->parked().value(0), std::nullopt);
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(sidebar.state().parked, 0);
    EXPECT_TRUE(sidebar.state().hideParked) << "the built panel is a reception one";
    m_console->setExperience(ConsoleExperience::switchboard);
    EXPECT_FALSE(sidebar.state().hideParked) << "the switchboard keeps its parked tab";
}

// A palette opened to transfer a PBX call stays open when the poll no
// longer shows the call; a choice then asks the PBX for that call, and the
// PBX's refusal is what the operator is told.
TEST_F(OperatorConsoleTest, ATransferPaletteOfAPbxCallOutlivesTheCall)
{
    ASSERT_TRUE(loadPanel());
    const LiveCall call100 = callOn("100");
    ASSERT_FALSE(call100.id.isEmpty());
    const PaletteTransferSource source = PaletteTransferSource::pbx(call100, *m_service->extension(QStringLiteral("100")));
    m_console->openTransferPalette(source);
    PaletteConsoleBridge bridge(*m_console);
    PaletteContacts contacts(*m_api, m_clock);
    PaletteModel model(source, bridge, contacts, m_clock);

    m_console->hangup(call100);
    ASSERT_TRUE(actionsDone());
    QCoro::waitFor(m_service->refresh());
    ASSERT_TRUE(m_service->extension(QStringLiteral("100"))->calls.isEmpty());
    EXPECT_EQ(m_console->palette(), PaletteMode::transfer) << "the palette stays";

    const QString transfer = QStringLiteral("/api/operator.php?action=transfer");
    m_server.sim().setReply(transfer, {200, R"({"success":false,"message":"La llamada ya no existe"})"});
    model.setQuery(QStringLiteral("101"));
    ASSERT_FALSE(model.results().isEmpty());
    const int before = requests(QStringLiteral("transfer"));
    model.activate(false);
    EXPECT_FALSE(m_console->palette().has_value()) << "the choice ran";
    ASSERT_TRUE(actionsDone());
    ASSERT_EQ(requests(QStringLiteral("transfer")), before + 1);
    const QJsonObject body = lastBody(QStringLiteral("transfer"));
    EXPECT_EQ(body[QStringLiteral("call_id")].toString(), call100.id);
    EXPECT_EQ(body[QStringLiteral("to")].toString(), QStringLiteral("101"));
    ASSERT_FALSE(noticeTexts().isEmpty());
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("No se pudo transferir la llamada: la centralita no lo ha aceptado"));
    m_server.sim().clearReply(transfer);

    // The general palette is no call's: polls leave it open too.
    m_console->setPalette(PaletteMode::general);
    QCoro::waitFor(m_service->refresh());
    EXPECT_EQ(m_console->palette(), PaletteMode::general);
}

// The settings screen's operator card: what each control shows for a layout
// and a panel size, what it writes back to the tenant's layout file, the
// ring thresholds' ranges (including a warning no stepper can reach), and
// the two buttons' requests to the console.
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/PanelStore.h"
#include "operator/views/settings/OperatorSettingsSection.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/views/PillButton.h"
#include "ui/views/ToggleSwitch.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Runs the real layout store, console and settings card against a file for the tenant "acme". A
// change made through a control goes to the store and from there to disk; a change made through
// the store or the panel comes back to the controls. Both take place within the call, so the tests
// check results without waiting.
class OperatorSettingsSectionTest : public ::testing::Test {
protected:
    OperatorSettingsSectionTest()
    {
        // Loaded before any widget is made, since sizes and pictures depend on the font's
        // measures.
        ui::loadBundledFonts();
        // The tenant name decides which layout file the store uses, so it must be in the keychain
        // before the store is built.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("acme"), KeychainManager::Key::tenantSubdomain).has_value());
        // A file left by an interrupted run would be read by the store and replace the defaults
        // the tests expect.
        QFile::remove(OperatorLayoutStore::filePath(QStringLiteral("acme")));
        m_store = std::make_unique<OperatorLayoutStore>(m_keychain);
        // Built without collaborators, as the console needs a service but nothing here polls or
        // sends an action.
        m_service = std::make_unique<OperatorService>(OperatorService::Collaborators{});
        m_console = std::make_unique<OperatorConsole>(m_basics.console(*m_service, *m_store, m_notices, m_clock));
        // Ten users lie below the switchboard and compact limits, so the automatic choices begin
        // as "Recepción" and "Cómoda".
        setUsers(10);
        m_section = std::make_unique<OperatorSettingsSection>(*m_store, *m_console);
        m_section->resize(640, m_section->sizeHint().height());
    }
    ~OperatorSettingsSectionTest() override
    {
        // The card refers to the store and the console, so it goes first while both still exist.
        m_section.reset();
        QFile::remove(OperatorLayoutStore::filePath(QStringLiteral("acme")));
    }

    void setUsers(int count)
    {
        // Changes a copy and hands it back whole, so the rest of the panel stays as it was and the
        // store can announce the new size.
        PanelData panel = m_console->panelStore().panel();
        panel.userCount = count;
        m_console->panelStore().setPanel(panel);
    }
    static void choose(QComboBox *picker, int index)
    {
        // Setting the index in code does not emit activated(), which Qt keeps for a user's choice.
        // Both steps together imitate a pick from the list.
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }
    void setAlerts(const OperatorAlertSettings &alerts)
    {
        // Replaces just the alert part and keeps the rest of the layout, going through the store
        // as a settings change would.
        OperatorLayout layout = m_store->layout();
        layout.alerts = alerts;
        m_store->setLayout(layout);
    }
    // What the tenant's file holds now.
    OperatorLayout onDisk() const { return OperatorLayoutStore::load(QStringLiteral("acme")); }
    void keep(const QString &name)
    {
        // The picture is stored before it is judged, so it is there to look at when the
        // readability check fails.
        pictures::keep(*m_section, QStringLiteral("operator"), name);
        EXPECT_TRUE(pictures::readable(*m_section)) << name.toStdString();
    }

    MemorySecretStore m_secrets;
    KeychainManager m_keychain{m_secrets, QDir::tempPath() + QStringLiteral("/operator-settings-section.conf")};
    ConsoleBasics m_basics;
    ManualClock m_clock;
    Notices m_notices{m_clock};
    std::unique_ptr<OperatorLayoutStore> m_store;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<OperatorConsole> m_console;
    std::unique_ptr<OperatorSettingsSection> m_section;
};

} // namespace

TEST_F(OperatorSettingsSectionTest, ShowsTheDefaultsAndKeepsAPicture)
{
    EXPECT_EQ(m_section->modePicker()->currentText(), QStringLiteral("Automático (Recepción)"));
    EXPECT_EQ(m_section->viewPicker()->currentText(), QStringLiteral("Rejilla"));
    EXPECT_EQ(m_section->densityPicker()->currentText(), QStringLiteral("Cómoda"));
    EXPECT_EQ(m_section->warnStepper()->label()->text(), QStringLiteral("15 s"));
    EXPECT_EQ(m_section->criticalStepper()->label()->text(), QStringLiteral("30 s"));
    EXPECT_EQ(m_section->queueWaitStepper()->label()->text(), QStringLiteral("1:00"));
    EXPECT_EQ(m_section->waitingCallsStepper()->label()->text(), QStringLiteral("4"));
    EXPECT_EQ(m_section->slaStepper()->label()->text(), QStringLiteral("85 %"));
    EXPECT_FALSE(m_section->soundSwitch()->isChecked());
    m_section->show();
    keep(QStringLiteral("operator-settings-section"));
    // What the controls hold is what a user reads on them.
    for (const QString &text : {m_section->modePicker()->currentText(), m_section->viewPicker()->currentText(),
                                m_section->densityPicker()->currentText(), m_section->slaStepper()->label()->text()})
        EXPECT_TRUE(pictures::showsText(*m_section, text));
    // At its least width nothing is cut off or piled up either.
    m_section->resize(m_section->minimumSizeHint().expandedTo(QSize(0, m_section->height())));
    keep(QStringLiteral("operator-settings-section-narrow"));
}

TEST_F(OperatorSettingsSectionTest, ConsoleModeFollowsThePanelSizeUntilChosen)
{
    setUsers(24);
    // 24 users still mean reception and 25 mean switchboard. Entry 0 names the mode that automatic
    // stands for at the moment, so its text changes while the selection stays on it.
    EXPECT_EQ(m_section->modePicker()->itemText(0), QStringLiteral("Automático (Recepción)"));
    setUsers(25);
    EXPECT_EQ(m_section->modePicker()->itemText(0), QStringLiteral("Automático (Centralita)"));
    EXPECT_EQ(m_section->modePicker()->currentIndex(), 0);

    choose(m_section->modePicker(), 1);
    EXPECT_EQ(m_store->layout().experience, ConsoleExperience::reception);
    EXPECT_EQ(onDisk().experience, ConsoleExperience::reception);
    choose(m_section->modePicker(), 2);
    EXPECT_EQ(onDisk().experience, ConsoleExperience::switchboard);
    EXPECT_EQ(m_section->modePicker()->currentText(), QStringLiteral("Centralita"));
    choose(m_section->modePicker(), 0);
    // Going back to automatic clears the stored mode instead of saving the one in effect, so the
    // panel size decides again.
    EXPECT_FALSE(onDisk().experience.has_value());
    EXPECT_FALSE(m_console->departmentFilter().has_value());

    choose(m_section->viewPicker(), 2);
    EXPECT_EQ(onDisk().viewMode, PanelViewMode::wall);
}

TEST_F(OperatorSettingsSectionTest, DensityIsAutomaticUntilTheOperatorPicksOne)
{
    // The limit for density lies higher than the one for the mode: 60 users are still comfortable,
    // 61 become compact.
    setUsers(60);
    EXPECT_EQ(m_section->densityPicker()->currentText(), QStringLiteral("Cómoda"));
    setUsers(61);
    EXPECT_EQ(m_section->densityPicker()->currentText(), QStringLiteral("Compacta"));

    // Attached after the size changes, so it counts just the writes caused by the pick.
    QSignalSpy writes(m_store.get(), &OperatorLayoutStore::layoutChanged);
    choose(m_section->densityPicker(), 1);
    EXPECT_EQ(writes.count(), 2); // the density, then that it was chosen
    EXPECT_TRUE(onDisk().densityChosen);
    EXPECT_EQ(onDisk().density, PanelDensity::comfortable);
    // At 61 and 300 users the automatic choice would be compact; the stored pick has to win at
    // every size.
    for (int users : {10, 61, 300}) {
        setUsers(users);
        EXPECT_EQ(m_section->densityPicker()->currentText(), QStringLiteral("Cómoda")) << users;
    }
}

TEST_F(OperatorSettingsSectionTest, StepperRangesAndLabels)
{
    // One pair of stored thresholds and what the critical stepper must make of it. Its floor is
    // the warning plus 5 s, but no less than 10 and no more than 300: a warning of 15 gives 20, 0
    // gives 10, 296 gives 300.
    struct Case {
        qint64 warn;
        qint64 critical;
        qint64 criticalLower;
        qint64 criticalUp;   // after one step up
        qint64 criticalDown; // after one step down
    };
    // A warning above 295 s (only from an edited file) would leave the
    // critical stepper no range at all: its floor stays at 300 instead.
    const Case cases[] = {
        {15, 30, 20, 35, 25}, {120, 30, 125, 125, 125}, {0, 30, 10, 35, 25},
        {5, 10, 10, 15, 10},  {295, 300, 300, 300, 300}, {296, 30, 300, 300, 300}, {1000, 30, 300, 300, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "warn " << c.warn << " critical " << c.critical);
        OperatorAlertSettings a;
        a.ringWarnSeconds = c.warn;
        a.ringCriticalSeconds = c.critical;
        setAlerts(a);
        ValueStepper *crit = m_section->criticalStepper();
        EXPECT_EQ(crit->lower(), c.criticalLower);
        EXPECT_EQ(crit->upper(), 300);
        EXPECT_LE(crit->lower(), crit->upper());
        // Shown as stored, even out of range.
        EXPECT_EQ(crit->label()->text(), QString::number(c.critical) + QStringLiteral(" s"));
        // A step is clamped to the range. With a warning of 120 and a stored 30 the floor is 125,
        // so a step either way lands on 125; with 15 and 30 the same steps give 35 and 25.
        EXPECT_EQ(crit->stepped(1), c.criticalUp);
        EXPECT_EQ(crit->stepped(-1), c.criticalDown);
    }

    // Raising the warning leaves the stored critical value as it was.
    OperatorAlertSettings a;
    a.ringWarnSeconds = 115;
    a.ringCriticalSeconds = 30;
    setAlerts(a);
    // 115 plus one step of 5 is 120, the top of the range, so the button switches itself off. The
    // stored critical value of 30 now lies below its floor of 125 and moves there only when its
    // own stepper is used.
    m_section->warnStepper()->upButton()->click();
    EXPECT_EQ(onDisk().alerts.ringWarnSeconds, 120);
    EXPECT_EQ(onDisk().alerts.ringCriticalSeconds, 30);
    EXPECT_FALSE(m_section->warnStepper()->upButton()->isEnabled());
    EXPECT_EQ(m_section->criticalStepper()->lower(), 125);
    m_section->criticalStepper()->upButton()->click();
    EXPECT_EQ(onDisk().alerts.ringCriticalSeconds, 125);

    // Queue wait in minutes and seconds, 15 s a step up to 10:00.
    a = OperatorAlertSettings{};
    // 585 s is 9:45, one step of 15 s below the limit of 600 s.
    a.queueAlertWaitSeconds = 585;
    setAlerts(a);
    EXPECT_EQ(m_section->queueWaitStepper()->label()->text(), QStringLiteral("9:45"));
    m_section->queueWaitStepper()->upButton()->click();
    EXPECT_EQ(onDisk().alerts.queueAlertWaitSeconds, 600);
    EXPECT_EQ(m_section->queueWaitStepper()->label()->text(), QStringLiteral("10:00"));
    EXPECT_FALSE(m_section->queueWaitStepper()->upButton()->isEnabled());

    const struct {
        ValueStepper *stepper;
        qint64 lower, upper, step;
    } ranges[] = {{m_section->warnStepper(), 5, 120, 5},
                  {m_section->queueWaitStepper(), 15, 600, 15},
                  {m_section->waitingCallsStepper(), 1, 50, 1},
                  {m_section->slaStepper(), 50, 100, 5}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.stepper->objectName().toStdString());
        EXPECT_EQ(r.stepper->lower(), r.lower);
        EXPECT_EQ(r.stepper->upper(), r.upper);
        // A step that would pass the upper end is cut to what is left. The queue wait already
        // stands at 600 from the click above, so its expected change is 0, while the service level
        // at 85 moves by the full 5.
        EXPECT_EQ(r.stepper->stepped(1) - r.stepper->value(), std::min(r.step, r.upper - r.stepper->value()));
    }
    // The alerts were reset to their defaults above, so one step down takes 85 to 80 here and the
    // waiting calls from 4 to 3 below.
    m_section->slaStepper()->downButton()->click();
    EXPECT_EQ(onDisk().alerts.slaTargetPercent, 80);
    m_section->waitingCallsStepper()->downButton()->click();
    EXPECT_EQ(onDisk().alerts.queueAlertWaitingCalls, 3);
    m_section->soundSwitch()->click();
    EXPECT_TRUE(onDisk().alerts.queueAlertSound);
    EXPECT_TRUE(m_section->soundSwitch()->isChecked());
}

TEST_F(OperatorSettingsSectionTest, ButtonsAskTheConsoleForTipsAndShortcuts)
{
    // Counts requests to switch section, which tells the two buttons apart: shortcuts open over
    // whatever is shown, whereas tips first need the panel.
    QSignalSpy sections(&m_console->navigation(), &ShellNavigation::sectionRequest);
    m_section->shortcutsButton()->click();
    EXPECT_TRUE(m_console->navigation().showShortcuts());
    EXPECT_EQ(sections.count(), 0);
    EXPECT_FALSE(m_console->navigation().showTips());

    m_section->tipsButton()->click();
    ASSERT_EQ(sections.count(), 1);
    // The request carries the section as its first argument, and the tips flag must be set along
    // with it.
    EXPECT_EQ(sections.at(0).at(0).value<SidebarItem>(), SidebarItem::panel);
    EXPECT_TRUE(m_console->navigation().showTips());
}

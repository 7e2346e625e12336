// Unlinking runs the composition root's table, and each step sees exactly
// the steps before it done: proven on the real services, by looking at what
// each one shows when every step starts.
#include "AppFixture.h"

#include "calls/CallHistoryStore.h"
#include "chat/WAChatPrefs.h"
#include "contacts/ContactMatcher.h"
#include "operator/OperatorService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <algorithm>
#include <functional>

using Key = KeychainManager::Key;

namespace {

// What one step leaves behind, read from the service that owns it.
struct Effect {
    // Must match an entry of the expected step list letter for letter: the final check looks the
    // step's place up by this name, and a name not found there fails the test.
    const char *step;
    // Asked again and again: once before unlinking, at the start of every step and once after. It
    // therefore only reads state, and reads it afresh each time.
    std::function<bool()> done;
};

} // namespace

TEST_F(AppTest, UnlinkingRunsTheTableInItsOrder)
{
    // Serves three times: as the table's declared names, as the order in which steps really start,
    // and as the index that tells where each effect belongs.
    const QStringList expected = {
        QStringLiteral("unlink counter"),
        QStringLiteral("refresh state and flags"),
        QStringLiteral("demo switch off"),
        QStringLiteral("pairing and background loops"),
        QStringLiteral("SIP account"),
        QStringLiteral("WebSocket"),
        QStringLiteral("operator polling"),
        QStringLiteral("keychain"),
        QStringLiteral("call history"),
        QStringLiteral("panel layouts"),
        QStringLiteral("scoped user defaults"),
        QStringLiteral("voice-note player"),
        QStringLiteral("attachments"),
        QStringLiteral("contact names"),
        QStringLiteral("do-not-disturb state"),
        QStringLiteral("response cache"),
        QStringLiteral("inbox"),
        QStringLiteral("own extension"),
        QStringLiteral("published state"),
        QStringLiteral("code state"),
        QStringLiteral("activity log"),
    };
    EXPECT_EQ(m_pm->unlinkStepNames(), expected);

    // A linked demo computer with a day of use behind it.
    m_pm->activateDemoMode();
    ASSERT_TRUE(m_pm->isProvisioned());
    ASSERT_TRUE(m_sip->isDemo());
    m_pm->setUnlinkPromptRequested(true);
    m_services->operatorService().startPolling(10);
    const QString history = m_services->callHistory().historyFilePath();
    // Both history files, one set aside as unreadable, and the id counter.
    const QString folder = QFileInfo(history).absolutePath();
    const QStringList historyFiles{history, folder + QStringLiteral("/deleted_call_ids.json"),
                                   folder + QStringLiteral("/call_history-ilegible-20260302-100000.json")};
    QDir().mkpath(folder);
    for (const QString &path : historyFiles) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[]");
    }
    // Only the key's presence is checked later, not its value.
    QSettings().setValue(QStringLiteral("call_history_next_local_id_v1"), -4);
    Contact contact;
    contact.firstName = QStringLiteral("Marta");
    contact.phoneMobile = QStringLiteral("+34 600 111 222");
    m_services->contacts().setAppContacts({contact});
    m_services->contacts().rebuildNames();
    ASSERT_FALSE(m_services->contacts().resolvedNames().isEmpty());
    ASSERT_FALSE(m_services->log().entries().isEmpty());
    // The chat marks followed the link to the demo tenant and are stored under it.
    WAChatPrefs &prefs = m_services->chatPrefs();
    // Worked out before unlinking, so that the probe below looks for the demo tenant's own key
    // whatever the current key is by then.
    const QString prefsKey = WAChatPrefs::defaultsKey(QStringLiteral("demo"));
    ASSERT_EQ(prefs.currentKey(), prefsKey);
    prefs.toggleMute(7);
    ASSERT_TRUE(QSettings().contains(prefsKey));

    const quint64 before = m_pm->session();
    // Steps without a probe here, such as "WebSocket" or "inbox", are checked for their place in
    // the order only.
    const Effect effects[] = {
        {"unlink counter", [&] { return m_pm->session() == before + 1; }},
        {"refresh state and flags", [&] { return !m_pm->unlinkPromptRequested(); }},
        {"demo switch off", [this] { return !m_services->demoMode().isActive(); }},
        {"SIP account", [&] { return !m_sip->isDemo(); }},
        {"operator polling", [this] { return !m_services->operatorService().isPolling(); }},
        {"keychain", [this] { return !m_services->keychain().get(Key::tenantSubdomain).has_value(); }},
        {"call history",
         [&] {
             return std::none_of(historyFiles.cbegin(), historyFiles.cend(), [this](const QString &f) { return QFile::exists(f); })
                    && !QSettings().contains(QStringLiteral("call_history_next_local_id_v1"));
         }},
        {"scoped user defaults",
         [&] { return prefs.muted().isEmpty() && !QSettings().contains(prefsKey); }},
        {"contact names", [this] { return m_services->contacts().resolvedNames().isEmpty(); }},
        {"published state", [&] { return !m_pm->isProvisioned(); }},
        {"code state", [&] { return m_pm->codeStatus() == ProvisioningManager::CodeProvisionStatus::idle; }},
        {"activity log", [this] { return m_services->log().entries().isEmpty(); }},
    };
    // An effect already there beforehand would prove nothing about its step, so the setup above
    // has to make each probe false first.
    for (const Effect &e : effects)
        ASSERT_FALSE(e.done()) << e.step << " before unlinking";

    // At the start of each step: which effects are already there.
    QStringList started;
    QList<QList<bool>> seen;
    // Sender and context are the same object, so the slot runs inside the emission and sees the
    // state at that very moment. Each row of `seen` is a step, each column an effect.
    QObject::connect(m_pm, &ProvisioningManager::unlinkStepStarting, m_pm, [&](const QString &name) {
        started << name;
        QList<bool> row;
        for (const Effect &e : effects)
            row << e.done();
        seen << row;
    });
    m_pm->unlinkDevice();

    // Has to stop the test on a mismatch: it also guarantees one row in `seen` per expected step,
    // which the indexing below relies on.
    ASSERT_EQ(started, expected);
    for (qsizetype i = 0; i < std::ssize(effects); ++i) {
        const qsizetype owner = expected.indexOf(QLatin1String(effects[i].step));
        ASSERT_GE(owner, 0) << effects[i].step;
        // The step's own row must still show false, since it is taken as the step starts.
        // "keychain" has index 7, so rows 0 to 7 must be false and rows 8 to 20 true.
        for (qsizetype step = 0; step < expected.size(); ++step)
            EXPECT_EQ(seen[step][i], step > owner)
                << effects[i].step << " seen at the start of " << expected[step].toStdString();
        // The only check that sees "activity log" done: it is the last step, and no later row
        // exists to show it.
        EXPECT_TRUE(effects[i].done()) << effects[i].step << " after unlinking";
    }
}

TEST_F(AppTest, ProvisioningBuiltAloneUnlinksOnlyItself)
{
    ProvisioningManager::Collaborators c;
    c.keychain = &m_services->keychain();
    c.network = &m_network;
    c.clock = &m_clock;
    c.log = &m_services->log();
    c.demoMode = &m_services->demoMode();
    ProvisioningManager alone(c);
    // The link check has to be over before demo mode is activated, so that the two don't overlap.
    ASSERT_TRUE(QTest::qWaitFor([&] { return alone.linkChecked(); }, 10000));
    alone.activateDemoMode();
    ASSERT_TRUE(alone.isProvisioned());
    // A bystander that is not handed to `alone`; its polling shows whether unlinking reaches
    // further than its collaborators.
    OperatorService::Collaborators oc;
    oc.log = &m_services->log();
    oc.events = &m_services->appNotifications();
    oc.clock = &m_clock;
    OperatorService other(oc);
    other.startPolling(10);
    QSignalSpy steps(&alone, &ProvisioningManager::unlinkStepStarting);

    alone.unlinkDevice();

    EXPECT_EQ(alone.session(), 1u);
    EXPECT_FALSE(alone.isProvisioned());
    // The demo switch is the fixture's own, passed in above, so it goes off even without a table.
    EXPECT_FALSE(m_services->demoMode().isActive());
    // No table: the other services are not its to clean.
    EXPECT_TRUE(other.isPolling());
    // The signal belongs to the table's steps: the unlinking itself happened, as the session count
    // shows, yet no step was announced.
    EXPECT_EQ(steps.count(), 0);
    other.stopPolling();
}

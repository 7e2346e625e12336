#include "app/AppFixture.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/TrayTint.h"
#include "app/MainWindow.h"
#include "app/MainWindowOpener.h"
#include "settings/views/CodeProvisionView.h"

#include "api/APIClient.h"
#include "api/DemoMode.h"
#include "model/ActivityLogManager.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "session/OwnLinePanel.h"
#include "session/ProvisioningManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "support/BackendServer.h"
#include "support/FastClock.h"
#include "session/AuthManager.h"
#include "settings/DNDManager.h"
#include "settings/views/AudioSection.h"
#include "settings/views/BusinessModulePicker.h"
#include "settings/views/DNDCard.h"
#include "settings/views/GainSlider.h"
#include "settings/views/SIPLineCard.h"
#include "settings/views/SettingsView.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SettingsLinkRow.h"
#include "ui/views/SettingsRow.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/Spinner.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/ToggleSwitch.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using Key = KeychainManager::Key;

namespace {

// Kept at scale 1 and 2; every picture's texts show whole and its laid-out
// parts stay apart.
void keep(QWidget &w, const QString &name)
{
    pictures::keep(w, QStringLiteral("settings"), name);
    // A non-fatal check: an unreadable picture fails the test, but the steps after it still run
    // and keep their pictures.
    EXPECT_TRUE(pictures::readable(w)) << name.toStdString();
}

// The whole scrolling page, not just what fits in the window.
void keepPage(SettingsView &view, const QString &name)
{
    keep(*view.scrollArea()->widget(), name);
}

} // namespace

// The operator panel lists no extension here: the own line's number is its own.
class NoPanel final : public OwnLinePanel {
public:
    std::optional<QString> matchingShortNumber(const QString &) const override { return std::nullopt; }
    std::optional<QString> exactShortNumber(const QString &) const override { return std::nullopt; }
    // The callback is dropped and an empty connection returned, since this panel has no changes to
    // report.
    QMetaObject::Connection followChanges(QObject *, std::function<void()>) override { return {}; }
};

// The screen over the services it shows, each made here: a keychain, the
// SIP engine (no account), provisioning, the own extension, the user and
// the do-not-disturb switch against the backend stand-in.
class SettingsScreenTest : public ::testing::Test {
protected:
    // Builds from the bottom up, because the later constructors take the earlier objects: the
    // silent ring before the SIP engine, the API client before provisioning, and both of those
    // before the do-not-disturb and user managers.
    void SetUp() override
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        // Settings outlive a single test. A transport override left by another one would turn the
        // expected "Transporte: auto" into something else.
        QSettings().clear();
        SIPManager::Options options;
        options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/linphone-settings-test");
        options.useFiles = true;
        options.clock = &m_sipClock;
        options.silenceLibraryLog = true;
        m_silent = std::make_unique<SilentRingManager>(m_log);
        m_sip = std::make_unique<SIPManager>(m_log, m_keychain, *m_silent, nullptr, nullptr, options);
        APIClient::Config c;
        c.token = [this] { return std::optional(m_backend.sim().authToken()); };
        c.baseURL = [this] { return m_backend.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_backend.sslConfiguration();
        m_api = std::make_unique<APIClient>(c);
        ProvisioningManager::Collaborators pc;
        pc.keychain = &m_keychain;
        pc.network = &m_network;
        pc.tls = m_backend.sslConfiguration();
        pc.clock = &m_clock;
        pc.api = m_api.get();
        pc.log = &m_log;
        pc.demoMode = &m_demo;
        pc.ownExtension = [this] { return &m_own; };
        pc.vendorDomain = QStringLiteral("corvalto.example");
        m_pm = std::make_unique<ProvisioningManager>(pc);
        // A timeout ends SetUp here with m_dnd and m_auth still null. GoogleTest then skips the
        // test body but still runs TearDown, where resetting a null pointer does nothing.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_pm->linkChecked(); }, 10000));
        m_dnd = std::make_unique<DNDManager>(m_keychain, *m_api, m_log, [this] { return m_demo.isActive(); });
        m_auth = std::make_unique<AuthManager>(*m_pm, *m_api, m_keychain);
        // Has to be in place before a view is shown, because showing a linked screen starts this
        // read. With "dnd":0 the switch starts off, so the first click in the do-not-disturb test
        // turns it on.
        m_backend.sim().setReply(QStringLiteral("/api/voipnow_bridge.php?action=status"),
                                 {200, R"({"success":true,"data":{"extension_number":"201","dnd":0}})"});
    }

    // Shown, and the do-not-disturb read it starts has been answered (a
    // request left on the wire would outlive the test's client).
    void showSettled(QWidget &view)
    {
        view.show();
        QCoreApplication::processEvents();
        // Without a stored user name there is no wait. The audio test never calls link() and
        // passes through here at once.
        if (m_keychain.get(Key::sipUsername)) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_dnd->loaded(); }, 5000));
        }
    }
    void TearDown() override
    {
        // Runs against the order of SetUp, so that a manager goes before the objects it was given:
        // the user manager before provisioning and the client, provisioning before the client, the
        // engine before the silent ring.
        m_auth.reset();
        m_dnd.reset();
        m_pm.reset();
        // Objects released with deleteLater() stay alive until their deferred delete is delivered.
        // Delivering it here destroys them while the API client and the engine still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_api.reset();
        m_sip.reset();
        m_silent.reset();
        ui::setAnimationsEnabled(true);
    }

    // Writes the seven entries of a provisioned line straight into the keychain, with no pairing
    // involved. Call it before the view is made, so that the view finds a linked line. No business
    // module is among the entries.
    void link()
    {
        for (const auto &[key, value] : {std::pair{Key::sipUsername, QStringLiteral("201")},
                                         std::pair{Key::sipPassword, QStringLiteral("s3cret")},
                                         std::pair{Key::sipDomain, QStringLiteral("pbx-host")},
                                         std::pair{Key::sipPort, QStringLiteral("5060")},
                                         std::pair{Key::sipTransport, QStringLiteral("UDP")},
                                         std::pair{Key::sipDisplayName, QStringLiteral("Recepción")},
                                         std::pair{Key::provisionedServer, QStringLiteral("pbx.corvalto.example")}})
            ASSERT_TRUE(m_keychain.set(value, key).has_value());
        // m_own was constructed while the keychain was still empty, so it is told to look again
        // after the direct writes.
        m_own.refresh();
    }

    // The pointers are borrowed: the fixture keeps ownership, and a view must be gone before
    // TearDown resets the services. The tests see to that by making their views local variables.
    // The makeForwarding factory stays unset here, which leaves the forwarding row disabled.
    SettingsView::Services services()
    {
        SettingsView::Services s;
        s.auth = m_auth.get();
        s.sip = m_sip.get();
        s.provisioning = m_pm.get();
        s.dnd = m_dnd.get();
        s.own = &m_own;
        s.keychain = &m_keychain;
        s.silentRing = m_silent.get();
        s.notices = &m_notices;
        // Asked through the member, so a test can flip m_soundDevices while the view is up and see
        // it at the next refresh.
        s.soundDevices = [this] { return m_soundDevices; };
        s.announceModule = [this] { ++m_announced; };
        return s;
    }

    // Order matters here: members are constructed top to bottom. The clock comes before the
    // notices and the log, the secrets before the keychain, and the keychain and the panel before
    // the own extension, since each is used in the later one's initializer.
    BackendServer m_backend;
    ManualClock m_clock;
    Notices m_notices{m_clock};
    // The engine's waits run at a hundredth of their time.
    FastClock m_sipClock{0.01};
    QNetworkAccessManager m_network;
    MemorySecretStore m_secrets;
    ActivityLogManager m_log{QDir::tempPath() + QStringLiteral("/settings-screen-registros.log"), m_clock};
    KeychainManager m_keychain{m_secrets, QDir::tempPath() + QStringLiteral("/settings-screen.conf")};
    DemoMode m_demo;
    NoPanel m_panel;
    OwnExtension m_own{m_keychain, m_panel, [] { return false; }};
    // Left null until SetUp, so that these services are made after the stored settings have been
    // cleared.
    std::unique_ptr<SilentRingManager> m_silent;
    std::unique_ptr<SIPManager> m_sip;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<ProvisioningManager> m_pm;
    std::unique_ptr<DNDManager> m_dnd;
    std::unique_ptr<AuthManager> m_auth;
    bool m_soundDevices = true;
    int m_announced = 0;
};

// Nothing connects in this test, so the texts are those of a linked line at rest. The about sheet,
// the whole page and a narrow window follow on the same view.
TEST_F(SettingsScreenTest, ShowsTheCardsInOrderWithTheLinkedLine)
{
    link();
    SettingsView view(services());
    view.resize(720, 900);
    showSettled(view);

    // No user fetched yet: the extension stands in for the name.
    EXPECT_EQ(view.nameLabel()->text(), QStringLiteral("Extensión ") + m_own.shortExtension());
    EXPECT_TRUE(view.emailLabel()->isHidden());
    EXPECT_EQ(view.presenceBadge()->text(), QStringLiteral("Sin conexión"));
    EXPECT_EQ(view.lineCard()->statusLabel()->text(), QStringLiteral("Desconectado"));
    EXPECT_EQ(view.lineCard()->serverLabel()->text(), QStringLiteral("pbx-host:5060 · UDP"));
    EXPECT_EQ(view.lineCard()->lineLabel()->text(), QStringLiteral("Recepción"));
    EXPECT_EQ(view.lineCard()->lineButton()->text(), QStringLiteral("Conectar"));
    // The button names the override and the server line the provisioned transport, so "auto" here
    // and "UDP" above belong together while no override is stored.
    EXPECT_EQ(view.lineCard()->transportButton()->text(), QStringLiteral("Transporte: auto"));
    EXPECT_EQ(view.audio()->micRow()->subtitleLabel()->text(), QStringLiteral("-3 dB · normal"));
    EXPECT_EQ(view.audio()->speakerRow()->subtitleLabel()->text(), QStringLiteral("0 dB · alto"));
    EXPECT_TRUE(view.audio()->echoSwitch()->isChecked());
    // No operator section is built yet: nothing stands between audio and telephony.
    EXPECT_TRUE(view.operatorSlot()->isHidden());
    // link() stores no module, and a missing entry counts as the none option.
    EXPECT_TRUE(view.modulePicker()->isChecked(ModuleOption::none));
    // The PBX extension's sheets are not built yet: their rows say so.
    EXPECT_FALSE(view.forwardingRow()->isEnabled());
    // Compared by name(), which gives #rrggbb, so a difference in alpha alone would not show.
    EXPECT_EQ(view.sipConfigRow()->row()->subtitleLabel()->palette().color(QPalette::WindowText).name(),
              ui::Color::textSecondary().name());
    EXPECT_FALSE(view.extensionSettingsRow()->isEnabled());

    // Top to bottom as a user scrolls.
    const QList<QWidget *> order{view.lineCard(), view.dndCard(), view.audio(), view.telephonySection(),
                                 view.aboutRow(), view.modulePicker(), view.unlinkRow()};
    // The widgets may have different parents, so mapTo() brings each origin into the view's
    // coordinates before the heights are compared. Seven widgets give six pairs, and two at the
    // same height fail.
    for (qsizetype i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1]->mapTo(&view, QPoint()).y(), order[i]->mapTo(&view, QPoint()).y()) << i;
    const auto footer = view.footerLines();
    // Fatal, because the lines are indexed right below and again for the page picture.
    ASSERT_EQ(footer.size(), 3);
    EXPECT_EQ(footer[0]->text(), QStringLiteral("Corvalto para Linux"));
    EXPECT_EQ(footer[2]->text(), QStringLiteral("Servidor: pbx.corvalto.example"));
    EXPECT_EQ(view.windowSubtitle(), QStringLiteral("Ext. ") + m_own.shortExtension()
                                         + QStringLiteral(" · Desconectado"));
    keep(view, QStringLiteral("settings-top"));
    for (QLabel *label : {view.nameLabel(), view.lineCard()->statusLabel(), view.lineCard()->serverLabel(),
                          view.lineCard()->lineLabel()})
        EXPECT_TRUE(pictures::showsText(view, label->text())) << label->text().toStdString();
    for (const QString &text : {view.presenceBadge()->text(), view.lineCard()->lineButton()->text(),
                                view.lineCard()->transportButton()->text()})
        EXPECT_TRUE(pictures::showsText(view, text)) << text.toStdString();

    // About: the provisioned server, selectable; Escape closes it.
    view.aboutRow()->click();
    // Fatal, as the sheet is dereferenced from here on. It exists as soon as the click returns,
    // with no wait needed.
    ASSERT_NE(view.aboutSheet(), nullptr);
    ASSERT_NE(view.aboutSheet()->serverLabel(), nullptr);
    EXPECT_EQ(view.aboutSheet()->serverLabel()->text(), QStringLiteral("pbx.corvalto.example"));
    EXPECT_TRUE(view.aboutSheet()->serverLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(view.aboutSheet()->size(), QSize(400, 340));
    keep(*view.aboutSheet(), QStringLiteral("settings-about"));
    EXPECT_TRUE(pictures::showsText(*view.aboutSheet(), QStringLiteral("pbx.corvalto.example")));
    QTest::keyClick(view.aboutSheet(), Qt::Key_Escape);
    // The wait runs the event loop, so the sheet may go some time after the key press. Do not keep
    // a pointer to it past this point.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.aboutSheet() == nullptr; }, 2000));
    keepPage(view, QStringLiteral("settings-page"));
    // The footer is below the fold: on the whole page.
    for (QLabel *label : {footer[0], footer[2]})
        EXPECT_TRUE(pictures::showsText(*view.scrollArea()->widget(), label->text())) << label->text().toStdString();
    // The same content in a smaller window: keep() checks readability as well, so text cut off or
    // parts colliding at this width fail here.
    view.resize(560, 480);
    keep(view, QStringLiteral("settings-narrow"));
    keepPage(view, QStringLiteral("settings-page-narrow"));
}

// The switch through the backend stand-in: on, then a refusal in the
// "No Molestar" alert with the state left as the PBX has it.
TEST_F(SettingsScreenTest, DoNotDisturbSwitchesOverHttpsAndShowsARefusal)
{
    // The entries must exist before the view is shown: with a user name stored, showSettled()
    // waits for the state to be read, and the request count below relies on that read being over.
    link();
    SettingsView view(services());
    view.resize(720, 900);
    showSettled(view);
    DNDCard *card = view.dndCard();
    // Shown: the state was read from the PBX, once.
    EXPECT_EQ(m_backend.sim().requestCount(QStringLiteral("/api/voipnow_bridge.php?action=status")), 1);

    card->toggle()->click();
    // The answer needs the event loop, which has not run since the click, so the busy state can be
    // checked without a race.
    EXPECT_TRUE(m_dnd->isBusy());
    EXPECT_TRUE(card->toggle()->isHidden()) << "the spinner stands in while the PBX answers";
    EXPECT_FALSE(card->spinner()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dnd->isEnabled() && !m_dnd->isBusy(); }, 5000));
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_FALSE(card->toggle()->isHidden());
    EXPECT_EQ(card->stateLabel()->text(), QStringLiteral("Activado — no recibirás llamadas en la extensión"));
    // Do-not-disturb outranks the connection: this line is not registered, yet the badge no longer
    // reads "Sin conexión".
    EXPECT_EQ(view.presenceBadge()->text(), QStringLiteral("No molestar"));
    keep(view, QStringLiteral("settings-dnd-on"));
    EXPECT_TRUE(pictures::showsText(view, card->stateLabel()->text()));
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("No molestar")));

    // The refusal travels in the body under HTTP status 200, so "success" has to be read and not
    // the status alone. The alert must show the "message" text unchanged.
    m_backend.sim().setReply(QStringLiteral("/api/voipnow_bridge.php?action=set_dnd"),
                              {200, R"({"success":false,"message":"La centralita no responde"})"});
    card->toggle()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.dndAlert() != nullptr; }, 5000));
    EXPECT_EQ(view.dndAlert()->windowTitle(), QStringLiteral("No Molestar"));
    EXPECT_EQ(view.dndAlert()->text(), QStringLiteral("La centralita no responde"));
    // The second click asked for off. A switch that is still on shows that the refused change did
    // not stick.
    EXPECT_TRUE(card->toggle()->isChecked());
    EXPECT_TRUE(m_dnd->isEnabled());
    view.dndAlert()->buttons().constFirst()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.dndAlert() == nullptr; }, 2000));
}

TEST_F(SettingsScreenTest, TransportMenuLineButtonAndModulePicker)
{
    link();
    SettingsView view(services());
    showSettled(view);
    SIPLineCard *line = view.lineCard();

    // The check marks come from the stored override, exact raw values only.
    QSettings().setValue(QStringLiteral("sip_transport_override_v1"), QStringLiteral("udp"));
    // The setting was written without the card's knowledge, so it has to be told to read it again.
    // Lower-case "udp" matches no accepted value and counts as no override.
    line->refresh();
    EXPECT_EQ(line->transportButton()->text(), QStringLiteral("Transporte: auto"));
    // The caller owns the menu it gets back, hence the unique_ptr. The menu is never opened: its
    // actions are read and triggered directly.
    std::unique_ptr<QMenu> menu(line->buildTransportMenu());
    QStringList items;
    // The chosen entry is marked by an icon, which the loop turns into a tick in the text so that
    // one list comparison covers both labels and mark.
    for (QAction *a : menu->actions())
        items << a->text() + (a->icon().isNull() ? QString() : QStringLiteral(" ✓"));
    EXPECT_EQ(items, (QStringList{QStringLiteral("Provisionado (servidor) ✓"), QStringLiteral("UDP"),
                                  QStringLiteral("TCP"), QStringLiteral("TLS")}));
    menu->actions().at(3)->trigger();
    EXPECT_EQ(QSettings().value(QStringLiteral("sip_transport_override_v1")).toString(), QStringLiteral("TLS"));
    EXPECT_EQ(line->transportButton()->text(), QStringLiteral("Transporte: TLS"));
    // Forcing a transport changes the last part alone: host and port 5060 stay as provisioned, and
    // "(forzado)" sets the choice apart from the server's own.
    EXPECT_EQ(line->serverLabel()->text(), QStringLiteral("pbx-host:5060 · TLS (forzado)"));
    EXPECT_EQ(line->serverLabel()->palette().color(QPalette::WindowText), ui::Color::warning());
    keep(view, QStringLiteral("settings-tls-forced"));
    // The palette holds the colour that was asked for; this takes the colour from the picture,
    // where the text has actually been drawn.
    EXPECT_EQ(pictures::textColour(view, line->serverLabel()->text()), ui::Color::warning());
    EXPECT_TRUE(pictures::showsText(view, QStringLiteral("Transporte: TLS")));
    menu.reset(line->buildTransportMenu());
    menu->actions().at(0)->trigger();
    // Going back to the provisioned transport removes the key altogether instead of storing a
    // value that means "none".
    EXPECT_FALSE(QSettings().contains(QStringLiteral("sip_transport_override_v1")));

    BusinessModulePicker *picker = view.modulePicker();
    picker->row(ModuleOption::veterinary)->click();
    EXPECT_TRUE(picker->isChecked(ModuleOption::veterinary));
    EXPECT_FALSE(picker->row(ModuleOption::none)->isChecked());
    // Stored off the UI thread, announced once stored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_announced == 1; }, 5000));
    EXPECT_EQ(m_keychain.get(Key::appModule), QStringLiteral("veterinary"));
    // Each wait sees one click through before the next is made, so the counts 1, 2 and 3 can be
    // matched to single clicks.
    picker->row(ModuleOption::none)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_announced == 2; }, 5000));
    EXPECT_EQ(m_keychain.get(Key::appModule), std::nullopt) << "none deletes the entry";
    picker->row(ModuleOption::none)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_announced == 3; }, 5000)) << "every click announces, also on the chosen row";
}

// Runs without link(), so the audio controls are shown to work with no line provisioned. The
// engine's values are read back next to the row's texts, to prove that the sliders reach it.
TEST_F(SettingsScreenTest, AudioControlsDriveTheEngineAndCalibrationNeedsADevice)
{
    SettingsView view(services());
    showSettled(view);
    AudioSection *audio = view.audio();
    audio->micSlider()->setValue(-10);
    EXPECT_FLOAT_EQ(m_sip->micGainDb(), -10);
    EXPECT_EQ(audio->micRow()->subtitleLabel()->text(), QStringLiteral("-10 dB · muy bajo"));
    // -40 lies below the slider's range, so it settles at its lower end and the engine receives
    // that value instead of the one requested.
    audio->micSlider()->setValue(-40);
    EXPECT_FLOAT_EQ(m_sip->micGainDb(), -15) << "the slider stops at -15";
    audio->speakerSlider()->setValue(3);
    EXPECT_EQ(audio->speakerRow()->subtitleLabel()->text(), QStringLiteral("3 dB · muy alto"));
    // Echo cancellation starts on, so a single click must switch it off in the engine and in the
    // control alike.
    audio->echoSwitch()->click();
    EXPECT_FALSE(m_sip->echoCancellationEnabled());
    EXPECT_FALSE(audio->echoSwitch()->isChecked());

    EXPECT_TRUE(view.lineCard()->noSoundLabel()->isHidden());
    m_soundDevices = false;
    // Flipping the flag notifies nobody; the card asks about sound devices again when it is
    // refreshed.
    view.lineCard()->refresh();
    EXPECT_FALSE(view.lineCard()->noSoundLabel()->isHidden()) << "the line card says calls will not be heard";
    // With no device reported the click must not start a calibration, and the row's subtitle gives
    // the reason in its place.
    audio->calibrateButton()->click();
    EXPECT_FALSE(m_sip->echoCalibrating());
    EXPECT_EQ(audio->calibrationRow()->subtitleLabel()->text(),
              QStringLiteral("No hay micrófono ni altavoz: conecta uno para calibrar"));
    keep(view, QStringLiteral("settings-no-sound-device"));
    // The line card's warning pushes the audio section below the fold.
    EXPECT_TRUE(pictures::showsText(*view.scrollArea()->widget(), audio->calibrationRow()->subtitleLabel()->text()));
    EXPECT_TRUE(pictures::showsText(view, view.lineCard()->noSoundLabel()->text()));
}

TEST(GainWords, LevelsAndSubtitles)
{
    // The values sit near the steps between levels: -10 is still "muy bajo" and -9.5 already
    // "bajo", 2 is "alto" and 3 "muy alto". A fraction loses its decimals towards zero here, so
    // -9.5 reads -9 and not -10. Values in between, such as -4, are not pinned down.
    const std::pair<float, const char *> cases[] = {{-15, "-15 dB · muy bajo"}, {-10, "-10 dB · muy bajo"},
                                                    {-9.5f, "-9 dB · bajo"},     {-6, "-6 dB · bajo"},
                                                    {-3, "-3 dB · normal"},      {-2, "-2 dB · normal"},
                                                    {0, "0 dB · alto"},          {2, "2 dB · alto"},
                                                    {3, "3 dB · muy alto"}};
    for (const auto &[db, text] : cases)
        EXPECT_EQ(AudioSection::gainSubtitle(db), QString::fromUtf8(text)) << db;
}

TEST(LineTexts, StatusServerLineAndPresence)
{
    EXPECT_EQ(SIPLineCard::lineStatusText(SIPRegistrationState::registering()), QStringLiteral("Conectando..."));
    EXPECT_EQ(SIPLineCard::lineStatusText(SIPRegistrationState::failed(QStringLiteral("Timeout"))),
              QStringLiteral("Error: Timeout"));
    // Absent parts take their separators with them: no user means no "@", and no port means no
    // colon.
    EXPECT_EQ(SIPLineCard::serverLine(std::nullopt, QStringLiteral("pbx-host"), std::nullopt, QStringLiteral("UDP"),
                                      std::nullopt),
              QStringLiteral("pbx-host · UDP"));
    // With the last two arguments both absent, the transport part falls back to "auto" instead of
    // being left out.
    EXPECT_EQ(SIPLineCard::serverLine(QStringLiteral("u201"), QStringLiteral("pbx-host"), QStringLiteral("5060"),
                                      std::nullopt, std::nullopt),
              QStringLiteral("u201@pbx-host:5060 · auto"));
    // The first argument is do-not-disturb and wins even over a connected line; the second decides
    // between the other two texts.
    EXPECT_EQ(SettingsView::presence(true, true).first, QStringLiteral("No molestar"));
    EXPECT_EQ(SettingsView::presence(false, true).first, QStringLiteral("Disponible"));
    EXPECT_EQ(SettingsView::presence(false, false).first, QStringLiteral("Sin conexión"));
}

// The screen inside the main window over a linked computer's real services:
// keyring, SIP engine, provisioning with its unlinking steps, and the backend
// stand-in for the do-not-disturb switch.
class SettingsUnlinkTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        // Set ahead of AppTest::SetUp(), because m_backend is dereferenced as soon as that
        // returns.
        m_useBackend = true;
        AppTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the lines below would go on to use services that may not have been made.
        if (HasFatalFailure())
            return;
        APIClient::Config c;
        c.token = [this] { return std::optional(m_backend->sim().authToken()); };
        c.baseURL = [this] { return m_backend->baseURL(); };
        // The client is told that demo mode is off although the test below activates it. The
        // do-not-disturb manager, by contrast, gets the real demo state.
        c.demoActive = [] { return false; };
        c.tls = m_backend->sslConfiguration();
        m_api = std::make_unique<APIClient>(c);
        m_dnd = std::make_unique<DNDManager>(m_services->keychain(), *m_api, m_services->log(),
                                             [this] { return m_services->demoMode().isActive(); });
        m_auth = std::make_unique<AuthManager>(*m_pm, *m_api, m_services->keychain());
        m_backend->sim().setReply(QStringLiteral("/api/voipnow_bridge.php?action=status"),
                                  {200, R"({"success":true,"data":{"extension_number":"201","dnd":0}})"});
    }

    // Shown, and the do-not-disturb read it starts has been answered (a
    // request left on the wire would outlive the test's client).
    void showSettled(QWidget &view)
    {
        view.show();
        QCoreApplication::processEvents();
        if (m_services->keychain().get(Key::sipUsername)) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_dnd->loaded(); }, 5000));
        }
    }
    void TearDown() override
    {
        // These three belong to this fixture and hold references to services of the base one, so
        // they go before AppTest::TearDown().
        m_auth.reset();
        m_dnd.reset();
        m_api.reset();
        AppTest::TearDown();
        ui::setAnimationsEnabled(true);
    }

    void link()
    {
        auto &k = m_services->keychain();
        for (const auto &[key, value] : {std::pair{Key::sipUsername, QStringLiteral("201")},
                                         std::pair{Key::sipPassword, QStringLiteral("s3cret")},
                                         std::pair{Key::sipDomain, QStringLiteral("pbx-host")},
                                         std::pair{Key::sipPort, QStringLiteral("5060")},
                                         std::pair{Key::sipTransport, QStringLiteral("UDP")},
                                         std::pair{Key::sipDisplayName, QStringLiteral("Recepción")},
                                         std::pair{Key::provisionedServer, QStringLiteral("pbx.corvalto.example")}})
            ASSERT_TRUE(k.set(value, key).has_value());
        m_services->ownExtension().refresh();
    }

    SettingsView::Services services()
    {
        SettingsView::Services s;
        s.auth = m_auth.get();
        s.sip = m_sip;
        s.provisioning = m_pm;
        s.dnd = m_dnd.get();
        s.own = &m_services->ownExtension();
        s.keychain = &m_services->keychain();
        s.silentRing = m_silent;
        s.notices = m_notices;
        s.soundDevices = [this] { return m_soundDevices; };
        s.announceModule = [this] { ++m_announced; };
        return s;
    }

    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<DNDManager> m_dnd;
    std::unique_ptr<AuthManager> m_auth;
    bool m_soundDevices = true;
    int m_announced = 0;
};

// Unlinking from the screen with a (demo) call up: quitting first asks and
// keeps the call; the unlink confirmation says what it always says,
// "Cancelar" keeps everything, "Desprovisionar" leaves nothing of the
// user in the keyring, the settings or the data folder, and the window
// goes back to pairing.
TEST_F(SettingsUnlinkTest, UnlinkFromTheScreenWithACallInProgress)
{
    MainWindowContext c = context();
    // The view is a child of a widget in the window, which may delete it. A QPointer then turns
    // null by itself instead of dangling.
    QPointer<SettingsView> shown;
    c.screenFactory = [this, &shown](SidebarItem item, QWidget *parent) -> QWidget * {
        if (item != SidebarItem::settings)
            return nullptr;
        shown = new SettingsView(services(), parent);
        return shown;
    };
    MainWindow window(c, QStringLiteral("240517"), [] {});
    window.resize(1100, 760);
    window.show();
    // Demo mode comes first and link() second, so that link()'s values are the ones in the
    // keyring. The search for traces at the end looks for exactly those.
    m_pm->activateDemoMode();
    link();
    QCoreApplication::processEvents();
    ASSERT_NE(window.sidebarView(), nullptr);
    window.sidebarView()->navigation().selectTab(SidebarItem::settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && shown->isVisible() && m_dnd->loaded(); }, 3000));
    // link() does not write this key, so the sweep over allKeys later covers an entry beyond those
    // seven.
    ASSERT_EQ(m_services->keychain().get(Key::sipExtensionShort), QStringLiteral("100"));
    QSettings().setValue(QStringLiteral("sip_transport_override_v1"), QStringLiteral("TCP"));
    // A call up on the (demo) line: quitting asks first and keeps it.
    m_sip->makeCall(QStringLiteral("+34 600 111 222"), QStringLiteral("Lucía Romero"));
    ASSERT_TRUE(m_sip->activeCall().has_value());
    MainWindowOpener::setMainWindow(&window);
    int terminated = 0;
    ManualClock quitClock;
    // The quit action is replaced by a counter, so a wrong decision to quit shows as terminated
    // being 1 and does not end the test process.
    AppDelegate delegate(QuitCallControl::forEngine(*m_sip), m_silent, m_services->log(), m_services->trayTint(),
                         [&] { ++terminated; }, quitClock);
    // The request is answered at once with "later", and the alert follows through the event loop,
    // hence the wait.
    EXPECT_EQ(delegate.quitRequest(), AppDelegate::QuitAnswer::later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.pendingQuitAlert() != nullptr; }, 2000));
    EXPECT_EQ(delegate.pendingQuitAlert()->text(), QStringLiteral("Tienes una llamada en curso"));
    // Buttons are looked up by object name, here and in the confirmation below, so the lookup does
    // not depend on the Spanish wording.
    delegate.pendingQuitAlert()->findChild<QPushButton *>(QStringLiteral("stay"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.pendingQuitAlert() == nullptr; }, 2000));
    EXPECT_EQ(terminated, 0);
    ASSERT_TRUE(m_sip->activeCall().has_value()) << "the call stays";
    // The opener is reached statically and window is a local variable, so the pointer is withdrawn
    // once the alert has been dealt with.
    MainWindowOpener::setMainWindow(nullptr);

    shown->unlinkRow()->click();
    ASSERT_NE(shown->unlinkConfirmation(), nullptr);
    QMessageBox *box = shown->unlinkConfirmation();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Desprovisionar equipo"));
    EXPECT_EQ(box->text(), QStringLiteral("Se eliminarán todas las credenciales de este equipo. Necesitarás un nuevo "
                                          "código de tu administrador para volver a conectar."));
    // With "Cancelar" as the default button, pressing Enter by reflex does not unlink the
    // computer.
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancelar"));
    keep(*box, QStringLiteral("settings-unlink-confirmation"));
    EXPECT_TRUE(pictures::showsText(*box, box->text()));
    // Button texts may carry an "&" that marks the shortcut letter. It is not drawn as such, so it
    // is removed before the picture is searched.
    for (QAbstractButton *button : box->buttons())
        EXPECT_TRUE(pictures::showsText(*box, button->text().remove(QLatin1Char('&'))));
    // box must not be used after this click; the second prompt is fetched afresh through
    // unlinkConfirmation().
    box->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->unlinkConfirmation() == nullptr; }, 2000));
    EXPECT_TRUE(m_pm->isProvisioned());

    // The session banner's re-link button lands on the same confirmation.
    m_pm->setUnlinkPromptRequested(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->unlinkConfirmation() != nullptr; }, 2000));
    // The view takes the request back when it opens the box, so one press of the banner's button
    // leads to one prompt.
    EXPECT_FALSE(m_pm->unlinkPromptRequested());
    // Created before the click, so the signal cannot slip by unseen. The delay before unlinking
    // leaves time for wait() to start first.
    QSignalSpy unlinked(shown.data(), &SettingsView::unlinked);
    shown->unlinkConfirmation()->findChild<QPushButton *>(QStringLiteral("unlink"))->click();
    EXPECT_TRUE(m_pm->isProvisioned()) << "the unlinking waits 0.3 s";
    ASSERT_TRUE(unlinked.wait(3000));
    EXPECT_FALSE(m_pm->isProvisioned());
    EXPECT_FALSE(m_auth->isAuthenticated());
    // A read that fails becomes "?", which differs from nullopt. An entry therefore counts as
    // removed when the read succeeds and finds nothing, never because the keyring refused to
    // answer.
    for (const Key key : KeychainManager::allKeys)
        EXPECT_EQ(m_services->keychain().read(key).value_or(std::optional<QString>(QStringLiteral("?"))), std::nullopt)
            << KeychainManager::rawValue(key).toStdString();
    // The forced transport belongs to this computer, not to the user: it stays.
    EXPECT_EQ(QSettings().value(QStringLiteral("sip_transport_override_v1")).toString(), QStringLiteral("TCP"));
    QSettings settings;
    // Names are searched as well as values, since a setting could carry the user's data in its
    // key. The port and the transport are not among the traces.
    for (const QString &key : settings.allKeys()) {
        const QString value = settings.value(key).toString();
        for (const QString &trace : {QStringLiteral("201"), QStringLiteral("pbx-host"), QStringLiteral("s3cret"),
                                     QStringLiteral("pbx.corvalto.example"), QStringLiteral("Recepción")})
            EXPECT_FALSE(key.contains(trace) || value.contains(trace)) << key.toStdString() << "=" << value.toStdString();
    }
    EXPECT_FALSE(m_services->demoMode().isActive());
    const QDir data(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvalto"));
    // A missing folder passes, and so does one that holds nothing but subfolders, because the
    // listing is restricted to files.
    EXPECT_TRUE(!data.exists() || data.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty()) << data.entryList().join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.pairingView() && window.pairingView()->isVisible(); }, 3000));
    // The engine forgot the account, and the call went with it.
    EXPECT_FALSE(m_sip->activeCall().has_value() && m_sip->activeCall()->state != ActiveCallState::ended);
}

// The PBX extension's sheets, once wired in: each opening builds a new page
// under the "Desvíos de llamada" header, and "Cerrar" closes it.
TEST_F(SettingsScreenTest, ForwardingSheetIsNewEachTime)
{
    SettingsView::Services s = services();
    // Declared before the view, because the factory appends to this list by reference. The
    // QPointers turn null when a page is deleted, which is how the test tells old pages from
    // living ones.
    QList<QPointer<QWidget>> pages;
    s.makeForwarding = [&pages](QWidget *parent) {
        auto *page = new QLabel(QStringLiteral("reglas"), parent);
        pages.append(page);
        return page;
    };
    SettingsView view(s);
    showSettled(view);
    // Setting the factory is what enables the row. The extension settings row was given none and
    // stays disabled.
    EXPECT_TRUE(view.forwardingRow()->isEnabled());
    EXPECT_FALSE(view.extensionSettingsRow()->isEnabled());
    view.forwardingRow()->click();
    ASSERT_NE(view.forwardingSheet(), nullptr);
    EXPECT_GE(view.forwardingSheet()->minimumWidth(), 560);
    auto *close = view.forwardingSheet()->findChild<SheetHeader *>()->closeButton();
    EXPECT_EQ(close->text(), QStringLiteral("Cerrar"));
    close->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.forwardingSheet() == nullptr; }, 2000));
    view.forwardingRow()->click();
    // Fatal, because both entries are indexed next. Two pages after two clicks show that the first
    // was not shown again.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].isNull()) << "the first page went with its sheet";
    EXPECT_FALSE(pages[1].isNull());
    // Closes the second sheet the way Escape would, so that none is left open when the view goes
    // out of scope.
    view.forwardingSheet()->reject();
}

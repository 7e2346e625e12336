/*
 * Works the settings sheet as a user would, with clicks and typed keys, and checks what it shows,
 * what it sends and the pictures it draws. A test opens the sheet, lets it read the simulated PBX,
 * edits widgets found by object name, presses a group's save button and then looks at the recorded
 * request and the banner. Reads and saves finish on the event loop, so tests wait through loaded()
 * or saved() before they check results. Animations are off, except in the test of the tab
 * transition, which stops them half-way to compare colours and pictures.
 */
#include "ExtensionSettingsWire.h"

#include "support/PictureBlends.h"
#include "support/Pictures.h"

#include "settings/ExtensionSettingsViewModel.h"
#include "settings/views/ExtensionSettingsSaveButton.h"
#include "settings/views/ExtensionSettingsView.h"
#include "ui/Theme.h"
#include "ui/views/FilterPill.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/ToggleSwitch.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {
const QString kSettings = QStringLiteral("/api/extensions.php?action=voipnow_settings");
const QString kGeneral = QStringLiteral("/api/extensions.php?action=update_general");
const QString kVoicemail = QStringLiteral("/api/extensions.php?action=update_voicemail");
const QString kRecording = QStringLiteral("/api/extensions.php?action=update_recording");
const QString kSip = QStringLiteral("/api/extensions.php?action=update_sip");

// Kept at scale 1 and 2: the sheet's texts show whole, its rows stay apart,
// and it shows what it holds.
void savePicture(QWidget *w, const QString &name, const QStringList &shown = {})
{
    // The picture is kept before the checks, and these are not fatal, so a failed check still
    // leaves an image to look at.
    pictures::keep(*w, QStringLiteral("settings"), name);
    EXPECT_TRUE(pictures::readable(*w)) << name.toStdString();
    for (const QString &text : shown)
        EXPECT_TRUE(pictures::showsText(*w, text)) << name.toStdString();
}

// Picks an option as a user does: the pop-up's choice.
void choose(QComboBox *picker, const QString &title)
{
    const int index = picker->findText(title);
    // findText() gives -1 for a title the picker lacks. The fatal check leaves only this helper,
    // not the test that called it, so the test goes on with the old choice.
    ASSERT_GE(index, 0) << title.toStdString();
    picker->setCurrentIndex(index);
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for choices made by the
    // user, so it is emitted by hand.
    Q_EMIT picker->activated(index);
}
} // namespace

// Holds one sheet at a time. The helpers below work on m_sheet, so openSheet() has to come first.
class ExtensionSettingsViewTest : public ExtensionSettingsWire {
protected:
    // Pictures show the settled screen, not a frame of a transition.
    ExtensionSettingsViewTest() { ui::setAnimationsEnabled(false); }
    // The switch is global to the process, so it is turned on again for tests that run later. This
    // also covers the transition test, which turns it on itself.
    ~ExtensionSettingsViewTest() override { ui::setAnimationsEnabled(true); }

    // Returns without waiting for the PBX, so a test can look at the sheet while it is still
    // loading. The pointer is borrowed: the fixture owns the sheet. The fixed size keeps the
    // layout the same from picture to picture.
    ExtensionSettingsView *openSheet()
    {
        auto *vm = new ExtensionSettingsViewModel(m_keychain, *m_api, *m_dnd, m_clock, [] { return false; });
        m_sheet = std::make_unique<ExtensionSettingsView>(vm, nullptr);
        m_sheet->resize(560, 720);
        m_sheet->show();
        return m_sheet.get();
    }
    // Returns true once the read has ended, even if it failed. The 5 s limit leaves room for the
    // client's 1.5 s timeout, so a stalled read also ends in time. The events processed afterwards
    // let pending updates reach the widgets.
    bool loaded()
    {
        const bool done = QTest::qWaitFor([&] { return !m_sheet->model().isLoading(); }, 5000);
        QCoreApplication::processEvents();
        return done;
    }
    // Gives null when no child has both this name and this type. Most callers use the result
    // unchecked, so a renamed widget shows up as a crash.
    template <typename T>
    T *find(const char *name)
    {
        return m_sheet->findChild<T *>(QLatin1StringView(name));
    }
    // Returns true when the save has ended, also when it was refused; the caller tells these apart
    // by the banner. It relies on the save starting within the click: were isSaving() still false
    // afterwards, the wait would end at once.
    bool saved(const char *button)
    {
        QTest::mouseClick(find<ExtensionSettingsSaveButton>(button), Qt::LeftButton);
        const bool done = QTest::qWaitFor([&] { return !m_sheet->model().isSaving(); }, 5000);
        QCoreApplication::processEvents();
        return done;
    }
    // The tabs are 0 general, 1 voicemail, 2 recording and 3 SIP.
    void showTab(int index)
    {
        QTest::mouseClick(m_sheet->tabPill(index), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // As a member of the derived class it is destroyed before the base fixture's client and
    // do-not-disturb manager, on which the sheet's model was built.
    std::unique_ptr<ExtensionSettingsView> m_sheet;
};

// The General tab with the simulated PBX's extension; its save writes its
// own group only, and the banner confirms it for 3 s.
TEST_F(ExtensionSettingsViewTest, GeneralTabShowsTheExtensionAndSavesItsGroup)
{
    ExtensionSettingsView *sheet = openSheet();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(sheet->showsLoading());
    ASSERT_NE(find<QWidget>("extensionCard"), nullptr);
    EXPECT_EQ(find<QLabel>("lineState")->text(), QStringLiteral("Registrada"));
    EXPECT_EQ(find<QComboBox>("noAnswerPicker")->currentText(), QStringLiteral("20s"));
    EXPECT_TRUE(find<ToggleSwitch>("callWaitingSwitch")->isChecked());
    EXPECT_FALSE(find<QWidget>("save-general-note")->isVisible());
    savePicture(sheet, QStringLiteral("extension-settings-general"),
                {QStringLiteral("Registrada"), QStringLiteral("20s")});

    // Call waiting starts on, so this click turns it off. Do-not-disturb is left alone and still
    // appears in the body below, because a save sends its whole group.
    QTest::mouseClick(find<ToggleSwitch>("callWaitingSwitch"), Qt::LeftButton);
    choose(find<QComboBox>("noAnswerPicker"), QStringLiteral("45s"));
    EXPECT_EQ(sim().requestCount(kGeneral), 0) << "editing sends nothing";
    ASSERT_TRUE(saved("save-general"));
    EXPECT_EQ(sim().requestCount(kGeneral), 1);
    EXPECT_EQ(sim().requestCount(kVoicemail) + sim().requestCount(kRecording) + sim().requestCount(kSip), 0);
    EXPECT_EQ(lastBody(kGeneral), (QJsonObject{{QStringLiteral("dnd"), false},
                                               {QStringLiteral("call_waiting"), false},
                                               {QStringLiteral("no_answer"), 45}}));
    EXPECT_EQ(sheet->bannerText(), QStringLiteral("Ajustes generales guardados"));
    EXPECT_FALSE(sheet->bannerIsError());
    m_clock.advance(3s);
    EXPECT_EQ(sheet->bannerText(), QString());

    // Another screen switches do-not-disturb: the tab follows.
    m_dnd->adoptPbxState(true);
    EXPECT_TRUE(find<ToggleSwitch>("dndSwitch")->isChecked());
}

TEST_F(ExtensionSettingsViewTest, EachTabEditsAndSavesItsOwnGroup)
{
    ExtensionSettingsView *sheet = openSheet();
    ASSERT_TRUE(loaded());

    showTab(1);
    EXPECT_EQ(sheet->selectedTab(), 1);
    EXPECT_TRUE(sheet->tabPill(1)->isSelected());
    EXPECT_TRUE(find<QWidget>("vmAccess")->isVisible());
    EXPECT_EQ(find<QLineEdit>("vmPin")->echoMode(), QLineEdit::Password);
    // The PBX never returns the PIN, so the field starts empty even when one is set.
    EXPECT_EQ(find<QLineEdit>("vmPin")->text(), QString());
    EXPECT_EQ(find<QLineEdit>("vmDays")->text(), QStringLiteral("30"));
    EXPECT_EQ(find<QComboBox>("vmNotify")->currentText(), QStringLiteral("Con adjunto"));
    QTest::keyClicks(find<QLineEdit>("vmPin"), QStringLiteral("4321"));
    // Qt tells the main Return key from the keypad's Enter, so both are tried.
    QTest::keyClick(find<QLineEdit>("vmPin"), Qt::Key_Return);
    QTest::keyClick(find<QLineEdit>("vmPin"), Qt::Key_Enter);
    EXPECT_TRUE(sheet->isVisible()) << "Return in a field neither closes the sheet nor saves";
    EXPECT_EQ(sim().requestCount(kVoicemail), 0);
    // Typing adds to the text already there, so without this the 30 from the PBX would stay in the
    // field beside the 15.
    find<QLineEdit>("vmDays")->clear();
    QTest::keyClicks(find<QLineEdit>("vmDays"), QStringLiteral("15"));
    choose(find<QComboBox>("vmNotify"), QStringLiteral("Solo alerta"));
    savePicture(sheet, QStringLiteral("extension-settings-voicemail"),
                {QStringLiteral("15"), QStringLiteral("Solo alerta")});
    ASSERT_TRUE(saved("save-voicemail"));
    EXPECT_EQ(lastBody(kVoicemail).value(QStringLiteral("password")), QJsonValue(QStringLiteral("4321")));
    EXPECT_EQ(lastBody(kVoicemail).value(QStringLiteral("auto_del_days")), QJsonValue(15));
    // The picker shows a title but the PBX stores a code: "Solo alerta" becomes "alert".
    EXPECT_EQ(pbx().state().voicemail.notify, QStringLiteral("alert"));
    // This edit is not saved; it only checks that the details follow the switch at once.
    QTest::mouseClick(find<ToggleSwitch>("vmSwitch"), Qt::LeftButton);
    EXPECT_FALSE(find<QWidget>("vmAccess")->isVisible()) << "voicemail off hides its details";

    showTab(2);
    // The seed has recording off, so the details stay hidden until the switch is turned on below.
    EXPECT_FALSE(find<QWidget>("recDetails")->isVisible());
    QTest::mouseClick(find<ToggleSwitch>("recSwitch"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find<QWidget>("recDetails")->isVisible());
    EXPECT_EQ(find<QComboBox>("recTrigger")->currentText(), QStringLiteral("Manual (*1)"));
    choose(find<QComboBox>("recTrigger"), QStringLiteral("Conferencias"));
    savePicture(sheet, QStringLiteral("extension-settings-recording"), {QStringLiteral("Conferencias")});
    ASSERT_TRUE(saved("save-recording"));
    // "Conferencias" is sent as trigger 3. Comparing the whole object also shows that nothing
    // besides the status and the trigger goes out.
    EXPECT_EQ(lastBody(kRecording),
              (QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("trigger"), 3}}));

    showTab(3);
    EXPECT_EQ(find<QComboBox>("sipTransport")->currentText(), QStringLiteral("TLS"));
    choose(find<QComboBox>("sipEncryption"), QStringLiteral("SDES+DTLS"));
    QTest::keyClicks(find<QLineEdit>("sipLimitIP"), QStringLiteral("10.1.0.0/16"));
    QTest::mouseClick(find<ToggleSwitch>("sipMWI"), Qt::LeftButton);
    savePicture(sheet, QStringLiteral("extension-settings-sip"),
                {QStringLiteral("TLS"), QStringLiteral("SDES+DTLS"), QStringLiteral("10.1.0.0/16")});
    ASSERT_TRUE(saved("save-sip"));
    const QJsonObject sip = lastBody(kSip);
    // The title and the wire value differ here too: "SDES+DTLS" on screen, "SDES/DTLS-SRTP" in the
    // request.
    EXPECT_EQ(sip.value(QStringLiteral("encryption")), QJsonValue(QStringLiteral("SDES/DTLS-SRTP")));
    EXPECT_EQ(sip.value(QStringLiteral("limit_ip")), QJsonValue(QStringLiteral("10.1.0.0/16")));
    EXPECT_EQ(sip.value(QStringLiteral("force_mwi")), QJsonValue(true));
    // Three groups were saved in turn, and none of those saves took the general group along.
    EXPECT_EQ(sim().requestCount(kGeneral), 0);
    EXPECT_EQ(sheet->bannerText(), QStringLiteral("Preferencias SIP actualizadas"));
}

// A tab's pill changes the tab inside one 0.2 s ease-in-out: half-way the
// chosen pill's fill lies between its two looks and the content between
// the tab it was and the tab it becomes; at the end the pills show the new
// choice and only the voicemail tab is drawn.
TEST_F(ExtensionSettingsViewTest, ATabPillEasesThePillsAndTheTabIntoTheChoice)
{
    ExtensionSettingsView *sheet = openSheet();
    ASSERT_TRUE(loaded());
    // Turned on only after the sheet has loaded and settled, so that the click below is what sets
    // the animations going.
    ui::setAnimationsEnabled(true);
    FilterPill *general = sheet->tabPill(0);
    FilterPill *voicemail = sheet->tabPill(1);
    // Inside the capsule's left end, clear of the symbol.
    const QPoint fillPoint(6, voicemail->height() / 2);
    const auto fillOf = [&](QWidget *pill) { return pill->grab().toImage().pixelColor(fillPoint); };
    // A separate pill with the same title, symbol and size, already selected. It supplies the
    // final colour to compare with before anything in the sheet has changed.
    FilterPill selectedLook(voicemail->title(), std::nullopt, voicemail->iconName(), true);
    selectedLook.resize(voicemail->size());
    const QColor unselected = fillOf(voicemail);
    const QColor selected = fillOf(&selectedLook);
    // If the two looks had the same fill, the half-way checks below would prove nothing.
    ASSERT_NE(unselected, selected);
    auto *content = sheet->findChild<QStackedWidget *>();
    ASSERT_NE(content, nullptr);
    const QRect contentArea(content->mapTo(sheet, QPoint()), content->size());
    // Grabbed through the sheet and not from the stack itself, so a label laid over the stack is
    // in the picture whichever of the two is its parent.
    const auto contentPicture = [&] { return sheet->grab(contentArea).toImage(); };
    const QImage before = contentPicture();

    QTest::mouseClick(voicemail, Qt::LeftButton);
    EXPECT_EQ(sheet->selectedTab(), 1);
    // Guarded pointers, because the animations may be deleted when the transition ends. The third
    // one, for the dissolving tab, hangs from the label's graphics effect and is added below.
    QList<QPointer<QVariantAnimation>> running{voicemail->findChild<QVariantAnimation *>(QStringLiteral("selection")),
                                               general->findChild<QVariantAnimation *>(QStringLiteral("selection"))};
    QPointer<QLabel> dissolve = sheet->findChild<QLabel *>(QStringLiteral("tabFade"));
    ASSERT_TRUE(dissolve && dissolve->graphicsEffect()) << "the General tab does not dissolve";
    running.append(dissolve->graphicsEffect()->findChild<QVariantAnimation *>());
    // 100 of 200 ms, the middle of the 0.2 s transition. The processed events then let the widgets
    // catch up before they are grabbed.
    ASSERT_TRUE(pictures::heldAt(running, 200, 100));
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::between(fillOf(voicemail), unselected, selected));
    EXPECT_TRUE(pictures::between(fillOf(general), selected, unselected));
    const QImage middle = contentPicture();
    pictures::keep(*sheet, QStringLiteral("settings"), QStringLiteral("extension-settings-tab-half-way"));

    // An animation that does not loop stops by itself when it is set to its full duration, so the
    // test need not wait for real time to pass.
    for (const auto &animation : running)
        animation->setCurrentTime(200);
    // The label goes away through the event loop, and the guarded pointer turns null once it is
    // gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dissolve.isNull(); }, 2000)) << "the General tab stays on top";
    EXPECT_EQ(fillOf(voicemail), selected);
    // Pill 2 was never chosen in this test, so its fill serves as the unselected look.
    EXPECT_EQ(fillOf(general), fillOf(sheet->tabPill(2)));
    EXPECT_TRUE(find<QWidget>("vmAccess")->isVisible());
    EXPECT_TRUE(pictures::showsText(*sheet, QStringLiteral("Los llamantes pueden dejar mensajes")));
    EXPECT_TRUE(pictures::showsNoText(*sheet, QStringLiteral("Rechaza todas las llamadas entrantes")))
        << "the General tab is still drawn";
    // Checked last because the second picture of the blend, the settled voicemail tab, exists only
    // now.
    EXPECT_TRUE(pictures::blendOf(middle, before, contentPicture()));
    savePicture(sheet, QStringLiteral("extension-settings-tab-chosen"), {QStringLiteral("Buzón de voz")});
}

// While the PBX is read the tabs show the spinner; a failed read shows the
// error with a retry, and no tab can save until a read succeeds.
TEST_F(ExtensionSettingsViewTest, AFailedReadLeavesEverySaveOffUntilARetry)
{
    // Set before the sheet is opened, so that its first read already meets the stalled route.
    inject(kSettings, Fault::timeout);
    ExtensionSettingsView *sheet = openSheet();
    // Once the request has arrived it is sure to be hanging, so the loading state can be checked
    // until the client's timeout ends it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim().requestCount(kSettings) == 1; }, 5000));
    EXPECT_TRUE(sheet->showsLoading());
    showTab(2);
    EXPECT_TRUE(sheet->tabPill(2)->isSelected());
    EXPECT_TRUE(sheet->showsLoading()) << "a tab chosen during the read waits for it";
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(sheet->bannerIsError());
    EXPECT_TRUE(sheet->bannerText().startsWith(QStringLiteral("Error cargando ajustes: ")));
    ASSERT_NE(sheet->retryButton(), nullptr);
    showTab(0);
    EXPECT_FALSE(find<ExtensionSettingsSaveButton>("save-general")->isEnabled());
    EXPECT_TRUE(find<QWidget>("save-general-note")->isVisible());
    EXPECT_FALSE(find<ToggleSwitch>("dndSwitch")->isEnabled()) << "no edit that could not be saved";
    savePicture(sheet, QStringLiteral("extension-settings-load-error"), {sheet->bannerText()});
    EXPECT_EQ(pictures::textColour(*sheet, sheet->bannerText()), ui::Color::alert());
    // A click on the disabled button must do nothing. The count of general writes at the end of
    // the test covers it.
    QTest::mouseClick(find<ExtensionSettingsSaveButton>("save-general"), Qt::LeftButton);

    heal(kSettings);
    QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
    // Waits for the second request first. Without this, loaded() could find the model idle before
    // the retry had begun and return too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim().requestCount(kSettings) == 2; }, 5000));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(sheet->bannerText(), QString());
    EXPECT_TRUE(find<ExtensionSettingsSaveButton>("save-general")->isEnabled());
    EXPECT_TRUE(find<ToggleSwitch>("dndSwitch")->isEnabled());
    EXPECT_EQ(sim().requestCount(kGeneral), 0);
}

TEST_F(ExtensionSettingsViewTest, ARefusedSaveShowsTheServersTextAndKeepsTheEdit)
{
    ExtensionSettingsView *sheet = openSheet();
    ASSERT_TRUE(loaded());
    showTab(1);
    // Two digits, so the PBX refuses the save, yet saved() still returns true because the attempt
    // has ended.
    QTest::keyClicks(find<QLineEdit>("vmPin"), QStringLiteral("12"));
    ASSERT_TRUE(saved("save-voicemail"));
    EXPECT_TRUE(sheet->bannerIsError());
    EXPECT_EQ(sheet->bannerText(), QStringLiteral("Error guardando buzón de voz: El PIN debe tener de 3 a 12 dígitos"));
    EXPECT_EQ(find<QLineEdit>("vmPin")->text(), QStringLiteral("12"));
    EXPECT_EQ(sheet->retryButton(), nullptr) << "a refused save is not a failed read";
    savePicture(sheet, QStringLiteral("extension-settings-refused"), {sheet->bannerText()});
    EXPECT_EQ(pictures::textColour(*sheet, sheet->bannerText()), ui::Color::alert());
}

// Without a provisioned line nothing is asked.
TEST_F(ExtensionSettingsViewTest, OpensAsASheetOverItsHost)
{
    // Overwrites the number 100 that the fixture stored.
    ASSERT_TRUE(m_keychain.set(QString(), KeychainManager::Key::sipUsername).has_value());
    QWidget host;
    host.resize(800, 600);
    host.show();
    // The sheet deletes itself when closed, so the test keeps only a guarded pointer. If a check
    // stops the test early, the host deletes it as its parent.
    QPointer<ExtensionSettingsView> sheet = ExtensionSettingsView::open(
        new ExtensionSettingsViewModel(m_keychain, *m_api, *m_dnd, m_clock, [] { return false; }), &host);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &host);
    EXPECT_GE(sheet->minimumWidth(), 540);
    sheet->close();
    // The deletion may come only after close() has returned, so the event loop has to run until
    // the pointer is null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "deleted when closed";
}

/*
 * Works the forwarding page as a user would, with mouse and keys sent to its controls, while a
 * real model behind it talks to the simulated PBX. A click changes the page at once; the save
 * leaves only after m_clock has moved 400 ms, and its result shows as a notice on the page. Tests
 * therefore wait in two ways, with loaded() for the read and savedAndShown() for the notice.
 * Pictures of the sheet are kept on the way and checked for whole, readable text.
 */
#include "ExtensionSettingsWire.h"

#include "support/Pictures.h"

#include "session/OwnExtension.h"
#include "session/OwnLinePanel.h"
#include "settings/ForwardingViewModel.h"
#include "settings/views/ForwardingRuleRow.h"
#include "settings/views/ForwardingView.h"
#include "settings/views/RuleEditorSheet.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/ToggleSwitch.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;

namespace {
const QString kStatus = QStringLiteral("/api/voipnow_bridge.php?action=status");
const QString kSaveAll = QStringLiteral("/api/voipnow_bridge.php?action=save_all");

// Knows no numbers and never calls back, so m_own has no panel to learn from and rests on the
// keychain.
class NoPanel final : public OwnLinePanel {
public:
    std::optional<QString> matchingShortNumber(const QString &) const override { return std::nullopt; }
    std::optional<QString> exactShortNumber(const QString &) const override { return std::nullopt; }
    QMetaObject::Connection followChanges(QObject *, std::function<void()>) override { return {}; }
};

// Kept at scale 1 and 2: the sheet's texts show whole, its rows stay apart,
// and it shows what the page says.
void savePicture(QWidget *w, const QString &name, const QStringList &shown = {})
{
    pictures::keep(*w, QStringLiteral("settings"), name);
    EXPECT_TRUE(pictures::readable(*w)) << name.toStdString();
    for (const QString &text : shown)
        EXPECT_TRUE(pictures::showsText(*w, text)) << name.toStdString();
}
} // namespace

class ForwardingViewTest : public ExtensionSettingsWire {
protected:
    ForwardingViewTest()
    {
        // Pictures show the settled screen, not a frame of a transition.
        ui::setAnimationsEnabled(false);
        // EXPECT, as ASSERT returns from its function and cannot be used in a constructor.
        EXPECT_TRUE(m_keychain.set(QStringLiteral("100"), KeychainManager::Key::sipExtensionShort).has_value());
    }

    // The animation setting is global to the process, so it is put back for the tests that follow.
    ~ForwardingViewTest() override { ui::setAnimationsEnabled(true); }

    // The sheet as the settings screen opens it, with this test's services.
    ForwardingView *openPage()
    {
        auto *vm = new ForwardingViewModel(m_keychain, *m_api, *m_dnd, m_clock, [] { return false; });
        auto *page = new ForwardingView(vm, m_own);
        m_sheet.reset(ForwardingView::openSheet(page, nullptr));
        // m_sheet owns the dialog, so it must not also delete itself when closed: the unique_ptr
        // would then delete it again.
        m_sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        m_sheet->resize(600, 720);
        return page;
    }
    static bool loaded(ForwardingView *page)
    {
        // True once reading has ended, well or badly; a test that needs the rules has to check
        // them itself.
        const bool done = QTest::qWaitFor([&] { return !page->model().isLoading(); }, 5000);
        // Rebuilt cards are shown and laid out by posted events.
        QCoreApplication::processEvents();
        return done;
    }
    static bool savedAndShown(ForwardingView *page)
    {
        // Any notice ends the wait, so one from an earlier save must have cleared first, or the
        // wait ends before the new result.
        const bool done = QTest::qWaitFor([&] { return !page->noticeText().isEmpty(); }, 5000);
        QCoreApplication::processEvents();
        return done;
    }

    // The order matters: m_own is built with m_panel, and m_sheet comes last so that the page goes
    // before the OwnExtension it was given.
    NoPanel m_panel;
    OwnExtension m_own{m_keychain, m_panel, [] { return false; }};
    std::unique_ptr<QDialog> m_sheet;
};

// The page with the simulated PBX's rules: header, both cards, each row's
// line, and every control wired to the model and on to the PBX.
TEST_F(ForwardingViewTest, ShowsTheRulesAndSendsWhatTheControlsChange)
{
    ForwardingView *page = openPage();
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->headerTitle(), QStringLiteral("Extensión 100"));
    EXPECT_EQ(page->headerSubtitle(), QStringLiteral("Lucía Ferrer"));
    // The two are busy and no answer; switching busy off below leaves one, and the word turns
    // singular.
    EXPECT_EQ(page->badgeText(), QStringLiteral("2 activos"));
    ASSERT_EQ(page->ruleRows().size(), 4);
    EXPECT_TRUE(page->conditionalCardShown());
    // Three forms of the row's line: a name standing for the number, a bare number with its
    // seconds, and a sentence on when the rule applies.
    EXPECT_EQ(page->rowFor(ForwardingType::busy)->subtitleText(), QStringLiteral("Marcos Vidal"));
    EXPECT_EQ(page->rowFor(ForwardingType::noAnswer)->subtitleText(), QStringLiteral("600111222 (20 s)"));
    EXPECT_EQ(page->rowFor(ForwardingType::unavailable)->subtitleText(),
              QStringLiteral("Desviar cuando la extensión no está registrada"));
    EXPECT_TRUE(page->dndSwitch()->isEnabled());
    QStringList texts{page->headerTitle(), page->headerSubtitle(), page->badgeText()};
    for (const ForwardingType type : {ForwardingType::busy, ForwardingType::noAnswer, ForwardingType::unavailable})
        texts << page->rowFor(type)->subtitleText();
    savePicture(m_sheet.get(), QStringLiteral("forwarding"), texts);

    // A rule's switch: the list changes at once, the PBX 0.4 s later.
    QTest::mouseClick(page->rowFor(ForwardingType::busy)->enabledSwitch(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->badgeText(), QStringLiteral("1 activo"));
    m_clock.advance(400ms);
    ASSERT_TRUE(waitForRequests(kSaveAll, 1));
    ASSERT_TRUE(savedAndShown(page));
    EXPECT_EQ(page->noticeText(), QStringLiteral("Aplicado en VoIPNow"));
    EXPECT_FALSE(pbx().state().rules.at(1).enabled);
    savePicture(m_sheet.get(), QStringLiteral("forwarding-applied"), {page->noticeText(), page->badgeText()});
    // Lets the first notice clear, 3 s being its lifetime, before the next change.
    m_clock.advance(3s);

    // The do-not-disturb switch writes the PBX's switch with the rules.
    QTest::mouseClick(page->dndSwitch(), Qt::LeftButton);
    m_clock.advance(400ms);
    ASSERT_TRUE(waitForRequests(kSaveAll, 2));
    // Waits on the shared switch itself, since the request's arrival does not yet mean that the
    // model has its reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_dnd->isEnabled(); }, 5000)) << "published once written";
    EXPECT_TRUE(pbx().state().dnd);

    // Another screen switches it off: the page shows it.
    m_dnd->adoptPbxState(false);
    EXPECT_FALSE(page->dndSwitch()->isChecked());
}

TEST_F(ForwardingViewTest, TheEditorAppliesOnceAndCancelTouchesNothing)
{
    ForwardingView *page = openPage();
    ASSERT_TRUE(loaded(page));
    // The click goes to the row itself and not to its switch, which would change the rule instead
    // of opening the editor.
    QTest::mouseClick(page->rowFor(ForwardingType::noAnswer), Qt::LeftButton, {}, QPoint(60, 10));
    RuleEditorSheet *editor = page->editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->timeoutPicker(), nullptr);
    EXPECT_EQ(editor->timeoutPicker()->currentText(), QStringLiteral("20 segundos"));
    EXPECT_EQ(editor->destinationField()->text(), QStringLiteral("600111222"));
    EXPECT_TRUE(editor->enabledSwitch()->isChecked());
    // Selected so that typing replaces the number; otherwise the keys would add to it.
    editor->destinationField()->selectAll();
    QTest::keyClicks(editor->destinationField(), QStringLiteral("205"));
    QTest::keyClick(editor->destinationField(), Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible()) << "Return alone keeps the editor and the text";
    editor->timeoutPicker()->setCurrentIndex(6);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test sends it. Entry 6 is the 45 s one, as the row shows after applying.
    Q_EMIT editor->timeoutPicker()->activated(6);
    savePicture(editor, QStringLiteral("forwarding-rule-editor"),
                {editor->timeoutPicker()->currentText(), editor->destinationField()->text()});
    QTest::keyClick(editor->destinationField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() == nullptr; }, 5000)) << "applied and closed";
    // The clock has not moved yet, so this line comes from the local rule and not from the PBX.
    EXPECT_EQ(page->rowFor(ForwardingType::noAnswer)->subtitleText(), QStringLiteral("205 (45 s)"));
    m_clock.advance(400ms);
    ASSERT_TRUE(waitForRequests(kSaveAll, 1));
    ASSERT_TRUE(savedAndShown(page));
    EXPECT_EQ(sim().requestCount(kSaveAll), 1) << "switch and destination leave as one request";
    const QJsonObject rule = lastBody(kSaveAll).value(QStringLiteral("rules")).toArray().at(2).toObject();
    EXPECT_EQ(rule.value(QStringLiteral("destination")), QJsonValue(QStringLiteral("205")));
    EXPECT_EQ(rule.value(QStringLiteral("timeout")), QJsonValue(45));

    // The busy editor has no time picker; Escape leaves everything as it was.
    page->openEditor(ForwardingType::busy);
    editor = page->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->timeoutPicker(), nullptr);
    // Typed without applying, so that Escape has something to discard: the model must still hold
    // 101.
    QTest::keyClicks(editor->destinationField(), QStringLiteral("999"));
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->editor() == nullptr; }, 5000)) << "cancelled and closed";
    EXPECT_EQ(page->model().rules().at(1).destination, QStringLiteral("101"));
    EXPECT_FALSE(page->model().hasPendingSave());
}

// A failed read: the error with a retry, nothing that could write; the
// retry brings the rules and editing back.
TEST_F(ForwardingViewTest, AFailedReadLocksEditingUntilARetrySucceeds)
{
    // Set before the page opens, because opening it starts the read.
    inject(kStatus, Fault::refused);
    ForwardingView *page = openPage();
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->noticeText(), QStringLiteral("Error cargando configuración: Centralita en mantenimiento"));
    ASSERT_NE(page->retryButton(), nullptr);
    EXPECT_FALSE(page->dndSwitch()->isEnabled());
    EXPECT_TRUE(page->ruleRows().isEmpty());
    savePicture(m_sheet.get(), QStringLiteral("forwarding-load-error"), {page->noticeText()});
    EXPECT_EQ(pictures::textColour(*m_sheet, page->noticeText()), ui::Color::alert());
    // The click goes to a disabled switch, which must neither change anything nor open a save
    // window.
    QTest::mouseClick(page->dndSwitch(), Qt::LeftButton);
    EXPECT_FALSE(page->model().hasPendingSave());

    heal(kStatus);
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    // Works because the click has already started the read; were isLoading() still false, this
    // would return at once with the old error.
    ASSERT_TRUE(loaded(page));
    EXPECT_TRUE(page->model().canEdit());
    EXPECT_EQ(page->retryButton(), nullptr);
    EXPECT_EQ(page->ruleRows().size(), 4);
    EXPECT_EQ(sim().requestCount(kSaveAll), 0);
}

TEST_F(ForwardingViewTest, ARefusedSaveShowsTheServersText)
{
    ForwardingView *page = openPage();
    ASSERT_TRUE(loaded(page));
    // The always rule has no destination on the PBX, which is what the server refuses.
    QTest::mouseClick(page->rowFor(ForwardingType::always)->enabledSwitch(), Qt::LeftButton);
    m_clock.advance(400ms);
    ASSERT_TRUE(savedAndShown(page));
    EXPECT_EQ(page->noticeText(), QStringLiteral("Error aplicando cambios: Un desvío activo necesita un destino"));
    savePicture(m_sheet.get(), QStringLiteral("forwarding-refused"), {page->noticeText()});
    EXPECT_EQ(pictures::textColour(*m_sheet, page->noticeText()), ui::Color::alert());
}

// The settings screen's way in: a sheet over its window around the page
// (here without a provisioned line, so nothing is asked).
TEST_F(ForwardingViewTest, OpensAsASheetOverItsHost)
{
    ASSERT_TRUE(m_keychain.set(QString(), KeychainManager::Key::sipUsername).has_value());
    QWidget host;
    host.resize(800, 600);
    host.show();
    auto *vm = new ForwardingViewModel(m_keychain, *m_api, *m_dnd, m_clock, [] { return false; });
    // Here the sheet keeps its own closing behaviour and no unique_ptr holds it, so the QPointer
    // only watches.
    QPointer<QDialog> sheet = ForwardingView::openSheet(new ForwardingView(vm, m_own), &host);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &host);
    EXPECT_NE(sheet->findChild<ForwardingView *>(), nullptr);
    sheet->close();
    // The deletion comes through the event loop, not inside close(), so it needs a wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 5000)) << "deleted when closed";
}

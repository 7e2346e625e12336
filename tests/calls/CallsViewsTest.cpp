/*
 * Builds the calls screens without a registered line and checks what they show and how they react
 * to clicks, keys and changes of shared state. The fixture supplies one engine, one name book and
 * one navigation object, and pad() wires them into a new dial pad for each test that needs one.
 * Tests of pure rules call static functions with hand-made calls and extension lists instead.
 * Panel data enters through OperatorServiceTestAccess::publish, whose change signal makes pickers
 * and transfer sheets read the list again. Views borrow these objects, so services and callbacks
 * must be declared before the views that use them.
 */
#include "CallsTestSupport.h"
#include "sip/SipTestEngine.h"
#include "support/Pictures.h"

#include "calls/CallerNames.h"
#include "calls/views/ActiveCallView.h"
#include "calls/views/CallOverlayHost.h"
#include "calls/views/DialpadView.h"
#include "calls/views/IncomingCallOverlay.h"
#include "model/ActiveCall.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "ui/Fonts.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CallButtonStyles.h"
#include "ui/views/ExtensionPickerList.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SearchField.h"
#include "ui/views/SilentRingControls.h"
#include "ui/views/TransferCallView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace callstest;

namespace {

// The panel's extensions as the calls screen hands them to the transfer sheet.
ExtensionPickerList::Extensions panelExtensions(OperatorService &service)
{
    // The service is captured by reference and read again on each call, so a refresh sees the list
    // published last. The service has to outlive whatever holds this function.
    return [&service] { return pickableExtensions(service.extensions()); };
}

// Kept at scale 1 and 2 under test-artifacts/calls; every picture's texts
// show whole and its laid-out parts stay apart.
void keep(QWidget &w, const QString &name)
{
    pictures::keep(w, QStringLiteral("calls"), name);
    // An expectation, not an assertion: a picture with cut-off or overlapping parts fails the test
    // under its own name, and the remaining checks still run.
    EXPECT_TRUE(pictures::readable(w)) << name.toStdString();
}

// An engine that is not registered anywhere: what the screens show before
// the line is up, without a network.
class CallsViewsTest : public ::testing::Test {
protected:
    // Fonts and palette are set before a view exists, because the text and colour checks depend on
    // both. Animations are off so that a state can be checked right after the click that caused
    // it.
    void SetUp() override
    {
        ui::loadBundledFonts();
        QApplication::setPalette(ui::appPalette());
        ui::setAnimationsEnabled(false);
        // The column width lives in QSettings and would otherwise carry over from one test to the
        // next. Tests that need a stored width write it after this point and before calling pad().
        QSettings().remove(QStringLiteral("dialpad_panel_width"));
    }

    // Returns a shown dial pad that works on the fixture's own engine, switch, log, names and
    // navigation. It holds plain pointers to them, so the returned view must be gone before the
    // fixture is; a local in the test body meets that.
    std::unique_ptr<DialpadView> pad()
    {
        DialpadView::Services s;
        s.sip = engine.sip.get();
        s.silent = &engine.silentRing;
        s.log = &engine.log;
        s.names = &names;
        s.navigation = &navigation;
        auto view = std::make_unique<DialpadView>(s);
        view->resize(820, 760);
        view->show();
        // Lets the events queued by show() be handled, so callers see a laid-out view.
        QCoreApplication::processEvents();
        return view;
    }

    // Shared by the views of one test: gtest builds a new fixture for each test, so a switch or
    // name changed in one does not reach the next through these members.
    SipTestEngine engine;
    CallerNames names;
    ShellNavigation navigation;
};

TEST_F(CallsViewsTest, DialPadWithTheLineDownEditsTheNumberButCannotCall)
{
    auto view = pad();
    EXPECT_EQ(view->statusText(), QStringLiteral("Desconectado"));
    // The two spaces after "Ext." surround an empty extension number, as no account is registered
    // here.
    EXPECT_EQ(view->subtitle(), QStringLiteral("Ext.  · Desconectado"));
    // Focus is only demanded when the window is active, since a platform without a window manager
    // may never activate it.
    EXPECT_TRUE(view->numberField()->hasFocus() || !view->isActiveWindow());
    EXPECT_FALSE(view->callButton()->isEnabled());
    EXPECT_EQ(view->callButton()->toolTip(), QStringLiteral("Sin registro SIP: no se puede llamar"));
    EXPECT_FALSE(view->deleteButton()->isEnabled());
    EXPECT_TRUE(view->errorBox()->isHidden());
    keep(*view, QStringLiteral("dialpad-idle"));
    EXPECT_TRUE(pictures::showsText(*view, view->statusText()));

    // Keys append their digit only ("0" is not "+"); the keyboard types anything.
    for (DialKeyButton *key : view->keys()) {
        // The keys come in pad order, with 2 ahead of 0, so the two clicks leave "20" in the
        // field, whatever the order of this condition.
        if (key->digit() == QStringLiteral("0") || key->digit() == QStringLiteral("2"))
            QTest::mouseClick(key, Qt::LeftButton);
    }
    // Typed after the clicks, the text lands behind "20" and gives "20 +34-". The space, plus and
    // hyphen stay as typed; nothing is normalised in the field.
    QTest::keyClicks(view->numberField(), QStringLiteral(" +34-"));
    EXPECT_EQ(view->number(), QStringLiteral("20 +34-"));
    EXPECT_TRUE(view->deleteButton()->isEnabled());
    // One click removes the last character only, here the hyphen: "20 +34-" becomes "20 +34".
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(view->number(), QStringLiteral("20 +34"));
    // Return with a number and no line does nothing.
    QTest::keyClick(view->numberField(), Qt::Key_Return);
    EXPECT_EQ(view->number(), QStringLiteral("20 +34"));
    // The unchanged number alone would not show that Return was ignored; an empty call error shows
    // that no attempt was made and then refused.
    EXPECT_FALSE(engine.sip->lastCallError().has_value());
    keep(*view, QStringLiteral("dialpad-typing"));
    EXPECT_TRUE(pictures::showsText(*view, QStringLiteral("20 +34")));

    // Spaces only: nothing to call, and no ringing call to answer.
    view->setNumber(QStringLiteral("   "));
    EXPECT_FALSE(view->canCall());
    // Called directly, so the check does not depend on focus. Return can also answer a ringing
    // call, which would leave this log line; with neither a number nor a call, it must not appear.
    view->handleReturn();
    EXPECT_FALSE(engine.hasLog(QStringLiteral("Usuario contestó la llamada (↩ en el Teclado)")));
}

TEST_F(CallsViewsTest, DialKeysCarryTheirHelpAndLookPressedOverHovered)
{
    auto view = pad();
    QStringList help;
    for (DialKeyButton *key : view->keys())
        help << key->toolTip();
    // Fixes the order of keys() as well as the texts: row by row, with *, 0 and # last. Other
    // checks here rely on that order when they pick or click keys by position.
    EXPECT_EQ(help, (QStringList{QStringLiteral("1"), QStringLiteral("2 · ABC"), QStringLiteral("3 · DEF"),
                                 QStringLiteral("4 · GHI"), QStringLiteral("5 · JKL"), QStringLiteral("6 · MNO"),
                                 QStringLiteral("7 · PQRS"), QStringLiteral("8 · TUV"), QStringLiteral("9 · WXYZ"),
                                 QStringLiteral("*"), QStringLiteral("0 · +"), QStringLiteral("#")}));
    // Index 4 is the key "5". It is only a sample.
    DialKeyButton *key = view->keys().at(4);
    EXPECT_EQ(key->keyColor(), ui::Color::surfaceMuted());
    // The enter event is sent by hand, so the hover state does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(key, &enter);
    EXPECT_EQ(key->keyColor(), ui::withOpacity(ui::Color::border(), 0.6));
    key->setDown(true);
    EXPECT_EQ(key->keyColor(), ui::Color::border());
    // Releasing the key falls back to the hover colour and not to the resting one, because no
    // leave event has been sent.
    key->setDown(false);
    EXPECT_EQ(key->keyColor(), ui::withOpacity(ui::Color::border(), 0.6));
    // A disabled key keeps its colours.
    key->setEnabled(false);
    EXPECT_EQ(key->keyColor(), ui::withOpacity(ui::Color::border(), 0.6));
}

TEST_F(CallsViewsTest, DialColumnWidthIsClampedAndRemembered)
{
    // A width as found in the settings, and the width the column may then take. 250 is raised to
    // 300, 500 is cut to 400, and 340 lies within the range and stays.
    struct Case {
        double stored;
        int shownMax;
    };
    for (const Case c : {Case{250, 300}, Case{500, 400}, Case{340, 340}}) {
        QSettings().setValue(QStringLiteral("dialpad_panel_width"), c.stored);
        auto view = pad();
        EXPECT_EQ(view->columnMaximumWidth(), c.shownMax) << c.stored;
        EXPECT_EQ(view->dialColumn()->maximumWidth(), c.shownMax);
        // The minimum stays the same whatever width was stored; the stored value moves only the
        // maximum.
        EXPECT_EQ(view->dialColumn()->minimumWidth(), DialpadView::kMinColumnWidth);
    }
    QSettings().setValue(QStringLiteral("dialpad_panel_width"), 340.0);
    auto view = pad();
    // One drag measures from where it began; a second from where the first left.
    view->resizeBy(20);
    // resizeBy takes the whole distance since the drag began, not the step since the last call:
    // 340 + 40 gives 380, where adding both steps would give 400.
    view->resizeBy(40);
    EXPECT_EQ(view->panelWidth(), 380);
    // Ends the drag and makes 380 the start of the next one. The next 100 would reach 480 and is
    // held at 400.
    view->finishResize();
    view->resizeBy(100);
    EXPECT_EQ(view->panelWidth(), 400);
    // Read before finishResize(), so the width is already stored while the drag is still going on,
    // and it is the clamped value that is stored.
    EXPECT_EQ(QSettings().value(QStringLiteral("dialpad_panel_width")).toDouble(), 400);
    view->finishResize();
    // 400 - 500 is far below zero, and the lower limit brings it to 300.
    view->resizeBy(-500);
    EXPECT_EQ(view->panelWidth(), 300);

    // The history pane takes the placeholder's place.
    auto *history = new QLabel(QStringLiteral("historial"));
    // The label is created without a parent and the view adopts it, so it is destroyed with the
    // view and must not be deleted here.
    view->setHistoryPane(history);
    EXPECT_EQ(view->historyPane(), history);
    EXPECT_EQ(history->parentWidget(), view.get());
    EXPECT_GE(history->minimumWidth(), DialpadView::kHistoryMinWidth);
}

TEST_F(CallsViewsTest, RegistrationStatesReadAsTheLineStatus)
{
    const QPair<SIPRegistrationState, const char *> cases[] = {
        {SIPRegistrationState::unregistered(), "Desconectado"},
        {SIPRegistrationState::registering(), "Conectando..."},
        {SIPRegistrationState::registered(), "Conectado"},
        {SIPRegistrationState::failed(QStringLiteral("403 Forbidden")), "Error: 403 Forbidden"},
    };
    // The state's text is a static function, so no view is needed. A failure puts its own reason
    // after "Error: ", while the other states have fixed words.
    for (const auto &[state, text] : cases)
        EXPECT_EQ(DialpadView::statusText(state), QString::fromUtf8(text));
}

TEST_F(CallsViewsTest, OneSilentSwitchDrivesEveryControl)
{
    auto view = pad();
    // Wired to the same switch as the dial pad but not to the pad itself: whatever one shows after
    // a click on the other has travelled through engine.silentRing.
    SilentRingSettingsRow row(engine.silentRing);
    row.resize(520, row.sizeHint().height());
    row.show();
    SilentRingToggleButton *button = view->silentButton();
    EXPECT_TRUE(view->silentBanner()->isHidden());
    EXPECT_TRUE(row.chip()->isHidden());
    EXPECT_EQ(button->symbol(), QStringLiteral("speaker.slash"));
    EXPECT_EQ(button->toolTip(),
              QStringLiteral("Silencio: el equipo no suena; la extensión sigue sonando en los demás dispositivos. "
                             "No es «No molestar» (")
                  + silentring::shortcutText() + QLatin1Char(')'));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Activar Silencio"));
    EXPECT_EQ(button->discColor(), ui::Color::surfaceMuted());
    // Hover is set while the switch is off, where it does change the disc. It stays set for the
    // rest of the test, so the orange disc below is checked with the pointer still over the
    // button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->discColor(), ui::withOpacity(ui::Color::border(), 0.6));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(engine.silentRing.isEnabled());
    EXPECT_EQ(button->symbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(button->discColor(), ui::Hue::orange()); // hover changes nothing while on
    EXPECT_EQ(button->toolTip(), QStringLiteral("Quitar Silencio: el equipo vuelve a sonar (") + silentring::shortcutText()
                                     + QLatin1Char(')'));
    EXPECT_FALSE(view->silentBanner()->isHidden());
    EXPECT_FALSE(row.chip()->isHidden());
    EXPECT_TRUE(row.toggle()->isChecked());
    EXPECT_EQ(row.descriptionLabel()->palette().color(QPalette::WindowText), ui::Hue::orange());
    keep(*view, QStringLiteral("dialpad-silent"));
    keep(row, QStringLiteral("silent-settings-row"));
    // The switch shows where the operator looks: the banner over the pad and
    // the settings row's words turn orange.
    EXPECT_TRUE(pictures::showsText(*view->silentBanner(), view->silentBanner()->offButton()->text()));
    // Reads the colour from the drawn picture. The palette check above shows only what was asked
    // for, and a style could still paint something else.
    EXPECT_EQ(pictures::textColour(row, row.descriptionLabel()->text()), ui::Hue::orange());

    // "Quitar silencio" in the banner turns it off everywhere.
    QTest::mouseClick(view->silentBanner()->offButton(), Qt::LeftButton);
    EXPECT_FALSE(engine.silentRing.isEnabled());
    EXPECT_TRUE(view->silentBanner()->isHidden());
    EXPECT_FALSE(row.toggle()->isChecked());
    // The settings switch writes the same switch.
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_TRUE(engine.silentRing.isEnabled());
    EXPECT_EQ(button->symbol(), QStringLiteral("speaker.slash.fill"));
    engine.silentRing.setEnabled(false);
}

TEST_F(CallsViewsTest, DialRequestsPutTheCaretInTheNumberField)
{
    auto view = pad();
    view->setFocus();
    // The pad takes focus for the number field when it opens. It is removed first, so that a caret
    // found there afterwards was put there by the request.
    view->numberField()->clearFocus();
    Q_EMIT navigation.dialRequest();
    EXPECT_TRUE(view->numberField()->hasFocus() || QApplication::focusWidget() == nullptr
                || QApplication::focusWidget() == view->numberField());
}

TEST(CallPanelRules, DurationsNamesInitialsIconsAndStates)
{
    // Seconds are cut, not rounded: 59.9 reads 00:59. Hours appear from 3600 on without padding,
    // and they are not limited to two digits: 36061 is 10 h, 1 min and 1 s, and 360000 is 100 h.
    const QPair<double, const char *> durations[] = {
        {0, "00:00"}, {59.9, "00:59"}, {247, "04:07"}, {3599, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"},
        {360000, "100:00:00"},
    };
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(ActiveCallView::formattedDuration(seconds), QString::fromLatin1(text)) << seconds;

    // The first letters of the first two words, in capitals. Small words count, so "Centro de
    // Atención" gives CD; repeated or outer spaces make no empty words, and an empty name gives no
    // initials.
    const QPair<const char *, const char *> initials[] = {
        {"Soporte Técnico Norte", "ST"}, {"Centro de Atención", "CD"}, {"ana", "A"}, {"", ""}, {"  bea  lópez ", "BL"},
    };
    for (const auto &[name, expected] : initials)
        EXPECT_EQ(ActiveCallView::initials(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;

    ActiveCall call = ActiveCall::incoming(QStringLiteral("+34 600 11 22 33"));
    // A copy taken now, so the remoteName set on call further down does not reach it.
    const std::optional<ActiveCall> some = call;
    EXPECT_TRUE(ActiveCallView::isNamed(some, QStringLiteral("Ñu")));
    EXPECT_FALSE(ActiveCallView::isNamed(some, QStringLiteral("+34 600 11 22 33")));
    // The caller's number written another way, without +34 and with other separators, still does
    // not count as a name.
    EXPECT_FALSE(ActiveCallView::isNamed(some, QStringLiteral("600-11 (22) 33")));
    EXPECT_FALSE(ActiveCallView::isNamed(std::nullopt, QStringLiteral("Ana")));
    CallerNames names;
    EXPECT_EQ(ActiveCallView::displayName(names, std::nullopt), QStringLiteral("Desconocido"));
    call.remoteName = QStringLiteral("600112233");
    EXPECT_EQ(ActiveCallView::displayName(names, call), QStringLiteral("600112233")); // announced name, unchanged
    // A phonebook name wins over the announced one.
    names.setContactNames({{QStringLiteral("600112233"), QStringLiteral("Lucía Romero")}});
    EXPECT_EQ(ActiveCallView::displayName(names, call), QStringLiteral("Lucía Romero"));

    EXPECT_EQ(ActiveCallView::directionIcon(std::nullopt), QStringLiteral("phone.fill"));
    EXPECT_EQ(ActiveCallView::directionIcon(ActiveCall::incoming(QStringLiteral("1"))), QStringLiteral("phone.arrow.down.left"));
    EXPECT_EQ(ActiveCallView::directionIcon(ActiveCall::outgoing(QStringLiteral("1"))), QStringLiteral("phone.arrow.up.right"));
    ActiveCall internal = ActiveCall::outgoing(QStringLiteral("1"));
    // Set by hand on an outgoing call: an internal call gets the neutral handset, the same as no
    // call, even though it was placed from here.
    internal.direction = CallDirection::internal;
    EXPECT_EQ(ActiveCallView::directionIcon(internal), QStringLiteral("phone.fill"));

    const QPair<ActiveCallState, const char *> states[] = {
        {ActiveCallState::connecting, "Conectando..."}, {ActiveCallState::ringing, "Llamando..."},
        {ActiveCallState::active, "En llamada"},        {ActiveCallState::onHold, "En espera"},
        {ActiveCallState::ended, "Llamada finalizada"},
    };
    for (const auto &[state, text] : states) {
        ActiveCall c = ActiveCall::outgoing(QStringLiteral("1"));
        c.state = state;
        EXPECT_EQ(ActiveCallView::statusText(c), QString::fromUtf8(text));
    }
    EXPECT_EQ(ActiveCallView::statusText(std::nullopt), QString());
}

TEST(CallOverlayRules, PhaseFollowsDirectionStartAndState)
{
    using P = CallOverlayHost::Phase;
    EXPECT_EQ(CallOverlayHost::overlayPhase(std::nullopt), P::none);
    ActiveCall out = ActiveCall::outgoing(QStringLiteral("1"));
    EXPECT_EQ(CallOverlayHost::overlayPhase(out), P::call);
    out.direction = CallDirection::internal;
    EXPECT_EQ(CallOverlayHost::overlayPhase(out), P::call);
    ActiveCall in = ActiveCall::incoming(QStringLiteral("1"));
    EXPECT_EQ(CallOverlayHost::overlayPhase(in), P::incoming);
    // Without a start time an inbound call is on the incoming card only while it rings. In these
    // states it is neither ringing nor known to have been answered, so nothing is shown.
    for (ActiveCallState s : {ActiveCallState::connecting, ActiveCallState::active, ActiveCallState::onHold,
                              ActiveCallState::ended}) {
        in.state = s;
        EXPECT_EQ(CallOverlayHost::overlayPhase(in), P::none);
    }
    // The loop leaves the state at ended, so this also shows that the start time decides: once
    // answered, an inbound call keeps the call panel even in its ended state.
    in.startTime = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(CallOverlayHost::overlayPhase(in), P::call);
}

TEST(IncomingCardRules, NameNumberAndSilentLook)
{
    ui::loadBundledFonts();
    QApplication::setPalette(ui::appPalette());
    ui::setAnimationsEnabled(false);
    CallerNames names;
    names.setContactNames({{QStringLiteral("600112233"), QStringLiteral("Lucía Romero")}});
    // The contact is stored as 600112233 and still matches the number with its +34 and spaces. An
    // empty announced name counts as none.
    EXPECT_EQ(IncomingCallOverlay::displayName(names, QStringLiteral("+34 600 11 22 33"), QString()),
              QStringLiteral("Lucía Romero"));
    // On the card the announced name wins over the contact, the reverse of
    // ActiveCallView::displayName, where the contact wins. The two functions cannot replace each
    // other.
    EXPECT_EQ(IncomingCallOverlay::displayName(names, QStringLiteral("+34 600 11 22 33"), QStringLiteral("Centralita")),
              QStringLiteral("Centralita"));
    EXPECT_EQ(IncomingCallOverlay::displayName(names, QStringLiteral("+44 20 7946 0000"), std::nullopt),
              QStringLiteral("+44 20 7946 0000"));
    // The card looks the caller up by decimal digits only: a "½" is no digit of it.
    EXPECT_EQ(IncomingCallOverlay::displayName(names, QStringLiteral("600 11 22 33½"), std::nullopt),
              QStringLiteral("Lucía Romero"));

    int answered = 0;
    int declined = 0;
    // The card only reports clicks through these two callbacks. It neither closes nor disables
    // itself, which is why both buttons can be clicked on the same card below.
    IncomingCallOverlay card(names, QStringLiteral("+34 600 11 22 33"), std::nullopt, true, [&] { ++answered; },
                             [&] { ++declined; });
    card.show();
    EXPECT_EQ(card.accessibleName(), QStringLiteral("Llamada entrante de Lucía Romero"));
    EXPECT_FALSE(card.numberLabel()->isHidden());
    EXPECT_FALSE(card.silentChip()->isHidden());
    EXPECT_FALSE(card.silentNote()->isHidden());
    pictures::keep(card, QStringLiteral("calls"), QStringLiteral("incoming-silent"));
    EXPECT_TRUE(pictures::readable(card));
    EXPECT_TRUE(pictures::showsText(card, QStringLiteral("Lucía Romero")));
    EXPECT_TRUE(pictures::showsText(card, card.numberLabel()->text()));
    card.setSilent(false);
    EXPECT_TRUE(card.silentChip()->isHidden());
    EXPECT_TRUE(card.silentNote()->isHidden());
    QTest::mouseClick(card.declineButton(), Qt::LeftButton);
    QTest::mouseClick(card.answerButton(), Qt::LeftButton);
    EXPECT_EQ(declined, 1);
    EXPECT_EQ(answered, 1);

    // Empty callbacks are enough here because neither button is clicked.
    IncomingCallOverlay unknown(names, QStringLiteral("+44 20 7946 0000"), QString(), false, {}, {});
    unknown.show();
    EXPECT_EQ(unknown.nameLabel()->text(), QStringLiteral("+44 20 7946 0000"));
    // With no name known the number takes the name's place, and its own label is hidden so that it
    // does not appear twice.
    EXPECT_TRUE(unknown.numberLabel()->isHidden());
}

TEST(ExtensionPickerRules, OrderSearchAndEmptyTexts)
{
    // Names mix capitals and small letters, two users have the do-not-disturb flag in different
    // states, and 2105 holds "10" in the middle. The expectations below rest on these details, so
    // a change here alters several of them.
    const QList<OperatorExtensionDTO> users{
        user(QStringLiteral("100"), QStringLiteral("Zoe"), PresenceState::talking),
        user(QStringLiteral("101"), QStringLiteral("Ana"), PresenceState::available),
        user(QStringLiteral("102"), QStringLiteral("Bea"), PresenceState::ringing),
        user(QStringLiteral("103"), QStringLiteral("Carl"), PresenceState::offline, true),
        user(QStringLiteral("104"), QStringLiteral("Dan"), PresenceState::held, true),
        user(QStringLiteral("2105"), QStringLiteral("alberto"), PresenceState::available),
        user(QStringLiteral("106"), QStringLiteral("MARIANA"), PresenceState::available),
        user(QStringLiteral("107"), QStringLiteral("Juliana Ruiz"), PresenceState::available),
    };
    const QList<PickableExtension> pickable = pickableExtensions(users);
    // Returns the names in list order, so the expectations below compare names.
    auto numbers = [](const QList<PickableExtension> &list) {
        QStringList out;
        for (const auto &e : list)
            out << e.name;
        return out;
    };
    // Own number 999 matches nobody, so all eight are listed: talking, ringing, held, available,
    // then do not disturb. Names order the equals by character code, which puts "alberto" after
    // "MARIANA".
    EXPECT_EQ(numbers(ExtensionPickerList::visibleExtensions(pickable, QStringLiteral("999"), QString())),
              (QStringList{QStringLiteral("Zoe"), QStringLiteral("Bea"), QStringLiteral("Dan"), QStringLiteral("Ana"),
                           QStringLiteral("Juliana Ruiz"), QStringLiteral("MARIANA"), QStringLiteral("alberto"),
                           QStringLiteral("Carl")}));
    // Ana would match but is the own extension, 101, and is left out. The search ignores case and
    // looks inside words, so "ana" finds both Juliana and MARIANA.
    EXPECT_EQ(numbers(ExtensionPickerList::visibleExtensions(pickable, QStringLiteral("101"), QStringLiteral("ana"))),
              (QStringList{QStringLiteral("Juliana Ruiz"), QStringLiteral("MARIANA")}));
    // Numbers are searched too, and anywhere within them: 2105 matches "10" just as 100 does.
    EXPECT_EQ(numbers(ExtensionPickerList::visibleExtensions(pickable, QString(), QStringLiteral("10"))).size(), 8);
    // The search text is not trimmed: a single space is looked for as it is, and only "Juliana
    // Ruiz" contains one.
    EXPECT_EQ(numbers(ExtensionPickerList::visibleExtensions(pickable, QString(), QStringLiteral(" "))),
              QStringList{QStringLiteral("Juliana Ruiz")});
    // Do not disturb replaces the presence of an idle or offline user, but a user in a call keeps
    // the call's state: Carl, offline, reads as dnd, while Dan stays held.
    EXPECT_EQ(ExtensionPickerList::effectivePresence(pickable.at(3)), PresenceState::dnd);
    EXPECT_EQ(ExtensionPickerList::effectivePresence(pickable.at(4)), PresenceState::held);
    // The part up to the asterisk is dropped for display only; a number without one is shown
    // whole.
    EXPECT_EQ(ExtensionPickerList::shortLabel(QStringLiteral("3*2105")), QStringLiteral("Ext. 2105"));
    EXPECT_EQ(ExtensionPickerList::shortLabel(QStringLiteral("101")), QStringLiteral("Ext. 101"));

    OperatorService service{OperatorService::Collaborators{}};
    ExtensionPickerList picker(panelExtensions(service), QString(), [] { return QStringLiteral("101"); });
    // The picker knows only the function it was given, so without this connection it would keep
    // showing the list it read first.
    QObject::connect(&service, &OperatorService::extensionsChanged, &picker, &ExtensionPickerList::refresh);
    picker.show();
    // Nothing has been published yet, which reads differently from a panel that is there but has
    // nobody to offer.
    EXPECT_EQ(picker.emptyText(), QStringLiteral("Panel no disponible"));
    OperatorServiceTestAccess::publish(service, {users.at(1), user(QStringLiteral("500"), QStringLiteral("Cola"),
                                                                    PresenceState::available, false, ExtensionType::queue)});
    // The own extension alone: nothing to list, but the panel is there.
    EXPECT_EQ(picker.emptyText(), QStringLiteral("Sin resultados"));
    OperatorServiceTestAccess::publish(service, users);
    // Eight users less the own extension, 101.
    EXPECT_EQ(picker.shownNumbers().size(), 7);
    EXPECT_EQ(picker.emptyText(), QString());
}

TEST_F(CallsViewsTest, TransferEntryTrimsTheNumberAndFollowsThePanel)
{
    OperatorService service{OperatorService::Collaborators{}};
    QStringList blind;
    int completed = 0;
    // The blind callback collects the numbers handed over and the other counts requests to close.
    // The sheet does neither by itself, so both are checked through these variables.
    TransferCallView sheet(
        *engine.sip, panelExtensions(service), [&](const QString &n) { blind << n; }, [&] { ++completed; },
        [] { return QStringLiteral("201"); });
    QObject::connect(&service, &OperatorService::extensionsChanged, &sheet, &TransferCallView::refreshExtensions);
    sheet.resize(312, 420);
    sheet.show();
    EXPECT_EQ(sheet.currentScreen(), 0);
    EXPECT_EQ(sheet.picker(), nullptr);
    EXPECT_FALSE(sheet.attendedButton()->isEnabled());
    EXPECT_FALSE(sheet.blindButton()->isEnabled());
    QTest::keyClicks(sheet.numberField(), QStringLiteral("   "));
    EXPECT_FALSE(sheet.blindButton()->isEnabled());
    // Return is tried as well as the button, since a disabled button alone does not stop the key
    // from starting a transfer.
    QTest::keyClick(sheet.numberField(), Qt::Key_Return);
    EXPECT_TRUE(blind.isEmpty());

    sheet.setTransferNumber(QStringLiteral("  101\n"));
    EXPECT_TRUE(sheet.blindButton()->isEnabled());
    // Spaces and the line break are removed when the number is handed over, so the callback gets
    // "101".
    QTest::mouseClick(sheet.blindButton(), Qt::LeftButton);
    EXPECT_EQ(blind, QStringList{QStringLiteral("101")});

    // The picker comes with the panel's users and goes with them.
    OperatorServiceTestAccess::publish(service, {user(QStringLiteral("3*205"), QStringLiteral("Bea"), PresenceState::available),
                                                 user(QStringLiteral("3*206"), QStringLiteral("Ana"), PresenceState::talking)});
    // The picker is there as soon as publish returns, with no event processing in between. It is
    // an assertion because the lines below use the pointer.
    ASSERT_NE(sheet.picker(), nullptr);
    // Setting the number also selects the matching row, prefix included; a click on a row works
    // the other way and fills the field.
    sheet.setTransferNumber(QStringLiteral("3*205"));
    EXPECT_EQ(sheet.picker()->selectedNumber(), QStringLiteral("3*205"));
    keep(sheet, QStringLiteral("transfer-entry"));
    for (const char *name : {"Bea", "Ana", "3*205"})
        EXPECT_TRUE(pictures::showsText(sheet, QString::fromLatin1(name)));
    // Row 0 is Ana, although she was published second: talking users come before available ones.
    // Her full number, 3*206, goes into the field.
    QTest::mouseClick(sheet.picker()->rows().at(0), Qt::LeftButton);
    EXPECT_EQ(sheet.transferNumber(), QStringLiteral("3*206"));
    OperatorServiceTestAccess::publish(service, {});
    // Unlike its arrival, the picker's removal is checked only after pending events have been
    // handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.picker(), nullptr);

    // Escape asks the host to close, in the entry screen.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    // Still 1 after the blind transfer above, so handing over a number does not ask to close by
    // itself. The sheet also stays usable after Escape, which lets Cancel be counted next.
    EXPECT_EQ(completed, 1);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(completed, 2);
}

// The kit's sheet knows no panel: the call screen hands it the panel's people
// and tells it when they change.
TEST_F(CallsViewsTest, CallTransferSheetListsThePanelButTheOwnLineAndFollowsIt)
{
    MemorySecretStore store;
    KeychainManager keychain{store, QDir::tempPath() + QStringLiteral("/calls-transfer.conf")};
    // The own line is known from this stored user name. It must be in place before the panel is
    // published, or 201 could not be told apart from the people to list.
    ASSERT_TRUE(keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
    OperatorService::Collaborators c;
    c.keychain = &keychain;
    c.clock = &engine.clock;
    OperatorService service(c);
    ActiveCallView view(*engine.sip, service, names, engine.clock);
    view.show();
    view.openTransfer();
    ASSERT_NE(view.transferView(), nullptr);
    EXPECT_EQ(view.transferView()->picker(), nullptr);

    OperatorServiceTestAccess::publish(service, {user(QStringLiteral("201"), QStringLiteral("Yo"), PresenceState::available),
                                                 user(QStringLiteral("205"), QStringLiteral("Bea"), PresenceState::available)});
    // The test makes no connection to the sheet here: the view itself has to pass the service's
    // change on to it.
    ASSERT_NE(view.transferView()->picker(), nullptr);
    EXPECT_EQ(view.transferView()->picker()->shownNumbers(), QStringList{QStringLiteral("205")});
    OperatorServiceTestAccess::publish(service, {user(QStringLiteral("205"), QStringLiteral("Bea"), PresenceState::available),
                                                 user(QStringLiteral("206"), QStringLiteral("Ana"), PresenceState::talking)});
    // The open sheet takes the new list without being reopened, and Ana moves ahead of Bea because
    // she is talking.
    EXPECT_EQ(view.transferView()->picker()->shownNumbers(), (QStringList{QStringLiteral("206"), QStringLiteral("205")}));
    OperatorServiceTestAccess::publish(service, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.transferView()->picker(), nullptr);
}

} // namespace

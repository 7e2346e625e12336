// The console's keys, pressed through QTest on the real main window in demo
// mode: the application-wide monitor decides before the focused widget and
// before the window's menu shortcuts.
#include "app/AppFixture.h"

#include "app/ConsoleKeyMonitor.h"
#include "app/MainWindow.h"
#include "app/TVWallboardHost.h"
#include "demo/SimulatedBackends.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "operator/TrayItem.h"
#include "ui/MainNavigation.h"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QGuiApplication>

namespace {

// Stands in for the command palette's model while it is on screen.
class FakePalette final : public QObject, public PaletteKeys {
public:
    // Calls are only recorded, in order, so a test can compare them with the keys it pressed: Down
    // arrives as 1 and Up as -1.
    void move(int by) override { moves.append(by); }
    void toggleActionFocus() override { ++tabs; }
    // The flag is true for Ctrl+Return and false for plain Return and for the keypad's Enter.
    void activate(bool alternate) override { activations.append(alternate); }
    QList<int> moves;
    int tabs = 0;
    QList<bool> activations;
};

// A menu entry's title as the menu shows it: its access key is an underline.
QString shown(const QString &title)
{
    QString out = title;
    // A doubled ampersand is a literal one, so it is parked as \x01 while the single ones are
    // removed and then put back: "&A && B" becomes "&A \x01 B", then "A \x01 B", then "A & B".
    return out.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

bool noticePosted(const Notices &notices, const QString &text)
{
    // Looks for an exact match anywhere in the list, since other notices may have been posted
    // after the wanted one.
    for (const Notice &n : notices.items()) {
        if (n.text == text)
            return true;
    }
    return false;
}

} // namespace

// Runs each test on a real main window in demo mode. The console is reset both before and after a
// test, because a failed ASSERT can leave panels, filters or TV mode switched on half way through.
class ConsoleKeyboardTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Demo mode has to be on before the window is built, so that the window starts out in it.
        m_pm->activateDemoMode();
        m_window = std::make_unique<MainWindow>(context(), QStringLiteral("240517"), [] {});
        m_window->show();
        // If the window is never exposed, set-up stops here; GoogleTest then skips the test body
        // but still runs TearDown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QCoreApplication::processEvents();
        resetConsole();
    }
    void TearDown() override
    {
        resetConsole();
        // Actions started by a test finish on their own time. They are waited for while the window
        // and the services still exist, so that none completes into a half-dismantled application.
        EXPECT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
        m_services->operatorService().stopPolling();
        // Tests toggle favourites and mark the tips as seen, and both are kept in the layouts;
        // without the reset they could reach the next test.
        m_services->layouts().resetAllLayouts();
        // The window is a member, so without this it would live until the fixture's destructor,
        // after the base class has already torn down.
        m_window.reset();
        AppTest::TearDown();
    }
    void resetConsole()
    {
        OperatorConsole &c = console();
        // Comes first so that the console lets go of a test's FakePalette, which is a local of the
        // test body and already gone when TearDown calls this.
        c.setActivePalette(nullptr, nullptr);
        c.setPalette(std::nullopt);
        c.navigation().setShowShortcuts(false);
        c.navigation().setShowTips(false);
        c.setTVMode(false, true);
        c.navigation().setDtmfPadOpen(false);
        c.setSelectedNumber(std::nullopt);
        c.clearFilters();
    }
    MainNavigation &nav() { return m_window->sidebarView()->navigation(); }
    void showTab(SidebarItem item)
    {
        // The tab is chosen in the window's own navigation and then checked in the console's, so
        // this also proves that the two follow each other. The ASSERT leaves only this helper; the
        // calling test goes on with the failure recorded.
        nav().selectTab(item);
        QCoreApplication::processEvents();
        ASSERT_EQ(console().navigation().currentSection(), item);
    }
    // Keys go where a user's would: to whatever holds the focus in the window.
    QWidget *target() const
    {
        // The focused widget may be null or belong to another window, such as the TV board. The
        // key then goes to the main window itself.
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->window() == m_window.get() ? focus : m_window.get();
    }
    // The target is looked up anew for each press, because one key can move the focus for the
    // next, as opening the palette does.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(target(), key, mods); }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ConsoleKeyboardTest, MonitorIsInstalledOnceWithTheSignedInWindow)
{
    ASSERT_NE(m_window->sidebarView(), nullptr);
    EXPECT_TRUE(console().keyMonitorInstalled());
    EXPECT_TRUE(ConsoleKeyMonitor::isInstalled());
    QMenu *menu = m_window->operatorMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shown(menu->title()), QStringLiteral("Operadora"));
    QStringList titles;
    for (QAction *a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : shown(a->text()));
    // Qt shows the text after a tab in the shortcut column without registering a shortcut, so
    // "Espacio" is only a hint here. Separators are listed as "-", which makes the grouping part
    // of the check.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Paleta de comandos…"), QStringLiteral("Buscar en esta sección"),
                                   QStringLiteral("-"), QStringLiteral("Atender la llamada que más espera\tEspacio"),
                                   QStringLiteral("Favoritos (teclas 1–9)"), QStringLiteral("Transferir mi llamada…"),
                                   QStringLiteral("-"), QStringLiteral("Modo Recepción"), QStringLiteral("Modo Centralita"),
                                   QStringLiteral("Modo TV del Muro"), QStringLiteral("-"),
                                   QStringLiteral("Atajos de teclado"), QStringLiteral("Consejos de uso")}));
    QMenu *favorites = menu->findChild<QMenu *>(QStringLiteral("op-favorites"));
    ASSERT_NE(favorites, nullptr);
    // All nine entries are expected although this test has set no favourites; the index counts
    // from 0, so at(2) is "Favorito 3".
    ASSERT_EQ(favorites->actions().size(), 9);
    EXPECT_EQ(shown(favorites->actions().at(2)->text()), QStringLiteral("Favorito 3: llamar o pasar mi llamada"));
    for (const auto &[name, keys] : {std::pair{"op-palette", "Ctrl+K"}, std::pair{"op-search", "Ctrl+F"},
                                     std::pair{"op-tv", "Ctrl+Shift+F"}, std::pair{"op-shortcuts", "Ctrl+/"}}) {
        QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        // toString() gives Qt's portable form by default, so the comparison does not depend on the
        // platform's or the language's names for the keys.
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(keys)) << name;
    }
}

TEST_F(ConsoleKeyboardTest, PaletteShortcutsSheetAndTheEscapeChain)
{
    showTab(SidebarItem::calls);
    // Ctrl+K hides the shortcuts sheet and opens the palette.
    console().navigation().setShowShortcuts(true);
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(console().navigation().showShortcuts());
    EXPECT_EQ(console().palette(), PaletteMode::general);

    // With the palette's model on screen its keys are swallowed and handed over.
    FakePalette palette;
    console().setActivePalette(&palette, &palette);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    press(Qt::Key_Return, Qt::ControlModifier);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    // Seven presses split three ways: Down, Down, Up give 1, 1, -1; Tab counts once; Return,
    // Ctrl+Return and the keypad's Enter give false, true, false.
    EXPECT_EQ(palette.moves, (QList<int>{1, 1, -1}));
    EXPECT_EQ(palette.tabs, 1);
    EXPECT_EQ(palette.activations, (QList<bool>{false, true, false}));
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(console().palette(), std::nullopt) << "Ctrl+K closes the open palette";
    // Reopened directly, so that Escape has a palette of its own to close after Ctrl+K closed the
    // first.
    console().setPalette(PaletteMode::general);
    press(Qt::Key_Escape);
    EXPECT_EQ(console().palette(), std::nullopt);

    // Ctrl+/ toggles the sheet; Return, Space or Enter close it.
    for (Qt::Key closing : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        press(Qt::Key_Slash, Qt::ControlModifier);
        // Without this check a closing key would also pass when the sheet had never opened in this
        // round.
        ASSERT_TRUE(console().navigation().showShortcuts());
        press(closing);
        EXPECT_FALSE(console().navigation().showShortcuts()) << closing;
    }

    // Escape closes the topmost thing, one per press, in this order.
    showTab(SidebarItem::panel);
    console().setPresenceFilter(PresenceFilter::ringing);
    console().setSelectedNumber(QStringLiteral("101"));
    console().setTVMode(true, true);
    console().navigation().setShowTips(true);
    console().navigation().setShowShortcuts(true);
    console().navigation().setDtmfPadOpen(true);
    // The setter is used instead of Ctrl+K, since that key hides the shortcuts sheet, and the
    // chain below needs all seven things open together.
    console().setPalette(PaletteMode::general);
    // The order of this array is the expected order of closing: entry i must be closed by press i,
    // counted from 0. A new layer in the Escape chain needs its predicate at the matching place,
    // and its state set above.
    const std::function<bool()> open[] = {
        [this] { return console().palette().has_value(); }, [this] { return console().navigation().dtmfPadOpen(); },
        [this] { return console().navigation().showShortcuts(); },       [this] { return console().navigation().showTips(); },
        [this] { return console().navigation().tvMode(); },              [this] { return console().selectedNumber().has_value(); },
        [this] { return console().hasActiveFilters(); }};
    for (size_t i = 0; i < std::size(open); ++i) {
        // Each round proves three things: the layer was still open, this press closed it, and all
        // later ones stayed. For i = 2 the third Escape closes the shortcuts sheet while tips, TV
        // mode, selection and filter remain.
        ASSERT_TRUE(open[i]()) << i;
        press(Qt::Key_Escape);
        EXPECT_FALSE(open[i]()) << i;
        for (size_t j = i + 1; j < std::size(open); ++j)
            EXPECT_TRUE(open[j]()) << i << " closed " << j << " too";
    }
    EXPECT_TRUE(m_services->layouts().layout().tipsSeen) << "closing the tips marks them seen";
    EXPECT_FALSE(m_window->isFullScreen()) << "leaving TV mode leaves full screen";

    // With nothing left to close the press goes on to the focused widget.
    auto *field = new QLineEdit(m_window->centralWidget());
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // field cannot take the focus.
    field->show();
    field->setFocus();
    field->setText(QStringLiteral("x"));
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    press(Qt::Key_Return);
    // Exactly one signal shows that the monitor let the key through and did not deliver it twice.
    EXPECT_EQ(returns.size(), 1) << "Return belongs to the field";
    delete field;
}

TEST_F(ConsoleKeyboardTest, TvModeOnThePanelAndTheMenuElsewhere)
{
    showTab(SidebarItem::panel);
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(console().navigation().tvMode());
    // The wallboard's own window goes full screen; the main window stays as it was.
    auto *tv = m_window->findChild<TVWallboardHost *>();
    ASSERT_NE(tv, nullptr);
    // Going full screen is up to the window system and can lag behind the tvMode flag, so it is
    // polled.
    EXPECT_TRUE(QTest::qWaitFor([tv] { return tv->isFullScreen(); }, 2000));
    EXPECT_FALSE(m_window->isFullScreen());
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(console().navigation().tvMode()) << "the key toggles on the panel";

    // Elsewhere the key is not the console's: the menu's "Modo TV del Muro"
    // takes it, which always goes to the panel and turns TV mode on.
    showTab(SidebarItem::calls);
    press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(console().navigation().currentSection(), SidebarItem::panel);
    EXPECT_TRUE(console().navigation().tvMode());
    // The menu's entry has left TV mode on; it is switched off so that Ctrl+F is tried on the
    // ordinary panel, which is now the current section.
    console().setTVMode(false, true);

    // Ctrl+F asks the current tab for its search field.
    QSignalSpy tabSearch(&navigation(), &ShellNavigation::sectionSearchRequest);
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(tabSearch.size(), 1);
    EXPECT_EQ(tabSearch.at(0).at(0).value<SidebarItem>(), SidebarItem::panel);
    showTab(SidebarItem::calls);
    press(Qt::Key_F, Qt::ControlModifier);
    // The spy keeps its earlier entries, so the second request makes the count 2 and sits at index
    // 1.
    ASSERT_EQ(tabSearch.size(), 2);
    EXPECT_EQ(tabSearch.at(1).at(0).value<SidebarItem>(), SidebarItem::calls);
}

// TV mode's board is a window of its own: Ctrl+Q there is still the
// window's "Salir", and Escape still leaves TV mode.
TEST_F(ConsoleKeyboardTest, OnTheTvBoardCtrlQQuitsAndEscapeLeaves)
{
    showTab(SidebarItem::panel);
    QAction *quit = nullptr;
    // The action is recognised by its shortcut; if several actions carried Ctrl+Q, the last one
    // found would be watched.
    for (QAction *a : m_window->findChildren<QAction *>()) {
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
            quit = a;
    }
    ASSERT_NE(quit, nullptr);
    QSignalSpy quits(quit, &QAction::triggered);
    console().setTVMode(true, true);
    auto *host = m_window->findChild<TVWallboardHost *>();
    ASSERT_NE(host, nullptr);
    // A QPointer becomes null when its object is destroyed, so a board that goes away does not
    // leave a dangling pointer here.
    QPointer<TVWallboard> tv = host->window();
    ASSERT_TRUE(tv);
    tv->activateWindow();
    // Qt matches shortcuts against the active window, so the board must really be active before
    // Ctrl+Q is pressed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tv.data()));
    // Sent straight to the board: press() would redirect it to the main window, because the board
    // is a window of its own.
    QTest::keyClick(tv.data(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits.size(), 1) << "Ctrl+Q on the board asks to quit";
    // Asking to quit must leave TV mode on, which also gives the Escape below something to close.
    EXPECT_TRUE(console().navigation().tvMode());
    QTest::keyClick(tv.data(), Qt::Key_Escape);
    EXPECT_FALSE(console().navigation().tvMode());
}

TEST_F(ConsoleKeyboardTest, SpaceAnswersAndDigitsAreFavouritesOnlyOnThePanel)
{
    ASSERT_TRUE(m_services->keychain().set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
    // The simulated PBX answers the shared service in demo mode.
    demo::installSimulatedBackends();
    // waitFor runs an event loop until the coroutine has finished, so the extensions are loaded
    // when the next line reads them.
    QCoro::waitFor(m_services->operatorService().refresh());
    ASSERT_FALSE(m_services->operatorService().extensions().isEmpty());
    for (const char *n : {"101", "200", "203"})
        m_services->layouts().toggleFavorite(QString::fromLatin1(n));
    // toggleFavorite would remove a number that was already a favourite, so the count confirms
    // that the test started from an empty list.
    ASSERT_EQ(console().panelStore().panel().favorites.size(), 3);

    showTab(SidebarItem::calls);
    press(Qt::Key_Space);
    press(Qt::Key_2);
    EXPECT_EQ(console().actionsInFlight(), 0) << "off the panel Space and digits are plain keys";
    EXPECT_EQ(console().selectedNumber(), std::nullopt);
    // Space may have pressed the focused top-bar button (the palette's):
    // close it and let it go before the panel's keys.
    console().setPalette(std::nullopt);
    // With the palette's field focused, a digit would be typed as text and not reach the
    // favourites. The focus is recognised by object name, and having no focus object at all is
    // fine too.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QObject *o = QGuiApplication::focusObject();
            return !o || o->objectName() != QLatin1String("paletteField");
        },
        2000));

    showTab(SidebarItem::panel);
    QSignalSpy scrolls(&console(), &OperatorConsole::scrollRequest);
    // Pressed before the main-row 2, while nothing is selected, so a keypad digit wrongly taken
    // for a favourite would show up as a selection.
    press(Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(console().selectedNumber(), std::nullopt) << "keypad digits are no favourite keys";
    press(Qt::Key_2);
    // Key 2 stands for index 1. The number is read from the panel store, so the test does not
    // depend on the order in which the favourites were added.
    const QString second = console().panelStore().panel().favorites.at(1).number;
    EXPECT_EQ(console().selectedNumber(), second);
    ASSERT_EQ(scrolls.size(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toString(), second);
    // The selection and the scroll request are there right after the key, while the call itself
    // runs as an action that has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
    EXPECT_TRUE(noticePosted(*m_notices, QStringLiteral("Llamando a ") + console().label(second) + QStringLiteral("…")));
    // Only three favourites exist, so 5 is a valid favourite key with nothing behind it: the user
    // gets a notice instead of silence.
    press(Qt::Key_5);
    EXPECT_TRUE(noticePosted(*m_notices, QStringLiteral("No hay favorito 5")));
    // The demo line placed that call; end it, and leave no button holding the focus.
    m_sip->hangupCall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !console().ownCalls().ownSIPCallInProgress(); }, 5000));
    m_window->centralWidget()->setFocus();

    // Space captures the longest-ringing outside call of the panel.
    const QList<TrayItem> tray = TrayItem::list(m_services->operatorService());
    // The list is taken before Space is pressed, because capturing may change it. Its first item
    // is the call Space is expected to pick, and it has to be ringing for the capture to mean
    // anything.
    ASSERT_FALSE(tray.isEmpty());
    ASSERT_TRUE(tray.first().isRinging());
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([this] { return console().actionsInFlight() == 0; }, 5000));
    EXPECT_TRUE(noticePosted(*m_notices, QStringLiteral("Capturando la llamada de ") + console().label(tray.first().ext.number)));
}

TEST_F(ConsoleKeyboardTest, TextFieldsAndSheetsKeepTheirKeys)
{
    showTab(SidebarItem::panel);
    auto *field = new QLineEdit(m_window->centralWidget());
    field->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    // With the pad open on the panel, digits have two other possible takers, tones and favourites;
    // the field must win over both.
    console().navigation().setDtmfPadOpen(true);
    QTest::keyClicks(field, QStringLiteral("12"));
    EXPECT_EQ(field->text(), QStringLiteral("12")) << "digits typed into a field are never tones or favourites";
    EXPECT_EQ(console().ownCalls().dtmfSent(), QString());
    EXPECT_EQ(console().selectedNumber(), std::nullopt);
    delete field;

    // A sheet over the window keeps every key, the console's shortcuts included.
    console().navigation().setDtmfPadOpen(false);
    m_window->showAbout();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->aboutSheet() && m_window->aboutSheet()->isVisible(); }, 2000));
    // Sent to the sheet directly, since press() delivers only to the main window. Ctrl+/ is a good
    // probe because it would visibly open the shortcuts sheet.
    QTest::keyClick(m_window->aboutSheet(), Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_FALSE(console().navigation().showShortcuts());
    m_window->aboutSheet()->close();
}

// The monitor's one table: modifiers, named keys, and the main-row digits
// told apart from the keypad's (also when Shift turns them into symbols).
TEST(ConsoleKeyTable, TranslatesModifiersKeysAndFavouriteDigits)
{
    const auto press = [](int key, Qt::KeyboardModifiers mods, const QString &text = {}, quint32 scanCode = 0) {
        // The three numbers after the modifiers are the native scan code, virtual key and
        // modifiers. Only the scan code varies here, as it lets a physical key be recognised
        // whatever the layout types.
        QKeyEvent e(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
        return ConsoleKeyMonitor::translate(e, nullptr, nullptr);
    };
    // With Ctrl held, the event's text is the control character \x06 and not a letter. Expecting
    // "f" shows that the characters come from the key code, and in lower case despite Shift.
    const ConsoleKeyPress ctrlShiftF = press(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("\x06"));
    EXPECT_TRUE(ctrlShiftF.ctrl);
    EXPECT_TRUE(ctrlShiftF.shift);
    EXPECT_FALSE(ctrlShiftF.alt);
    EXPECT_FALSE(ctrlShiftF.meta);
    EXPECT_EQ(ctrlShiftF.characters, QStringLiteral("f"));
    EXPECT_FALSE(ctrlShiftF.inMainWindow) << "no main window: never the console's";
    const ConsoleKeyPress metaAlt = press(Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_TRUE(metaAlt.meta);
    EXPECT_TRUE(metaAlt.alt);
    EXPECT_FALSE(metaAlt.ctrl);

    // Return and the keypad's Enter stay distinct values. Left stands for keys without a meaning
    // of their own, which come out as other.
    const struct {
        int key;
        ConsoleKeyPress::Key expected;
    } named[] = {{Qt::Key_Return, ConsoleKeyPress::Key::returnKey}, {Qt::Key_Enter, ConsoleKeyPress::Key::enter},
                 {Qt::Key_Tab, ConsoleKeyPress::Key::tab},          {Qt::Key_Space, ConsoleKeyPress::Key::space},
                 {Qt::Key_Escape, ConsoleKeyPress::Key::escape},    {Qt::Key_Down, ConsoleKeyPress::Key::down},
                 {Qt::Key_Up, ConsoleKeyPress::Key::up},            {Qt::Key_Left, ConsoleKeyPress::Key::other}};
    for (const auto &c : named)
        EXPECT_EQ(press(c.key, Qt::NoModifier).key, c.expected) << c.key;

    // A digit of 0 means "no favourite key". Scan code 12 gives 3 whether the text is "3", "#" or
    // "·"; with scan code 0 the key code decides, so Shift+9 still gives 9. The keypad modifier
    // rules a digit out.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char *text;
        quint32 scanCode;
        int digit;
    } digits[] = {
        {Qt::Key_3, Qt::NoModifier, "3", 12, 3},
        {Qt::Key_3, Qt::KeypadModifier, "3", 0, 0},           // the keypad's 3
        {Qt::Key_NumberSign, Qt::ShiftModifier, "#", 12, 3},  // Shift+3 on a US layout
        {Qt::Key_periodcentered, Qt::ShiftModifier, "·", 12, 3}, // ... and on a Spanish one
        {Qt::Key_0, Qt::NoModifier, "0", 19, 0},              // 0 is no favourite key
        {Qt::Key_9, Qt::ShiftModifier, "9", 0, 9},
        {Qt::Key_A, Qt::NoModifier, "a", 38, 0},
    };
    for (const auto &c : digits) {
        // The text is decoded as UTF-8 because "·" takes more than one byte; the check below
        // expects it to pass through translate unchanged.
        const ConsoleKeyPress k = press(c.key, c.mods, QString::fromUtf8(c.text), c.scanCode);
        EXPECT_EQ(k.favoriteDigit, c.digit) << c.text;
        EXPECT_EQ(k.text, QString::fromUtf8(c.text));
    }
}

// The panel's bars: the toolbar (search, "Modo", "Vista", options, hidden
// extensions, help), the presence and department filter row with its live
// pill, the connection banner and the favourites strip. Rules over a panel
// fed directly; the connection, retry and drop paths against the HTTPS
// backend stand-in.
#include "operator/ConsoleFixture.h"
#include "operator/OperatorTestAccess.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/panel/ConnectionBanner.h"
#include "operator/views/panel/FavoriteChip.h"
#include "operator/views/panel/FavoritesStrip.h"
#include "operator/views/panel/PanelFilterRow.h"
#include "operator/views/panel/PanelSearchField.h"
#include "operator/views/panel/PanelSegmentPicker.h"
#include "operator/views/panel/PanelToolbarRow.h"
#include "operator/views/panel/PresenceFilterChip.h"
#include "operator/views/queues/QueuesView.h"
#include "support/ConsoleBasics.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kPanelRoute = QStringLiteral("/api/operator.php?action=panel");

// Leaves the calls and the dnd flag as a new extension has them; tests that need those set them
// afterwards.
OperatorExtensionDTO ext(const QString &number, const QString &name, PresenceState presence = PresenceState::available,
                         std::optional<QString> department = std::nullopt)
{
    OperatorExtensionDTO e;
    e.number = number;
    e.name = name;
    e.presence = presence;
    e.department = std::move(department);
    return e;
}

// Only the call is ringing. The extension it is put on keeps its own presence, which is how tests
// get a line that is available and ringing at once.
LiveCall ringingCall(const char *id)
{
    LiveCall c;
    c.id = QString::fromLatin1(id);
    c.peerNumber = QStringLiteral("612345678");
    c.state = LiveCallState::ringing;
    return c;
}

// Separators come out as "—", so one comparison covers the entries, their order and the grouping.
QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out.append(a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

// Goes through the entries in order and into each submenu as it meets it, and returns the first
// entry with exactly this text, or nullptr. A submenu's title finds the entry that opens it, not
// something inside.
QAction *action(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu() && a->text() != text) {
            if (QAction *inner = action(*a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

// Unlike the search above, this looks only at the menu's direct entries.
QMenu *submenu(const QMenu &menu, const QString &title)
{
    for (QAction *a : menu.actions()) {
        if (a->menu() && a->text() == title)
            return a->menu();
    }
    return nullptr;
}

// Returns the first checked entry, or an empty text when none is checked.
QString checkedIn(const QMenu &menu)
{
    for (QAction *a : menu.actions()) {
        if (a->isChecked())
            return a->text();
    }
    return {};
}

// How fully a chip is drawn: the alpha of its capsule's rounded start, with
// the chip alone on a transparent ground (255: nothing under it shows through).
int bodyAlpha(QWidget &w)
{
    // The chip has no layout around it here, so it gets its preferred size by hand.
    w.resize(w.sizeHint());
    const qreal dpr = w.devicePixelRatioF();
    // The image is as large as the screen's real pixels. At a ratio of 2 the point read at the
    // end, x = 3, is therefore pixel 6; without that factor another part of the chip would be
    // read.
    QImage img(w.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the image
    // and make every chip look opaque.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return qAlpha(img.pixel(QPoint(3, w.height() / 2) * dpr));
}

// Kept at scale 1 and 2; every picture's texts fit and its parts stay apart.
void keep(QWidget &w, const QString &name)
{
    // The picture is kept before it is checked, and the check does not stop the test, so a failing
    // picture is still there to look at.
    pictures::keep(w, QStringLiteral("operator"), name);
    EXPECT_TRUE(pictures::readable(w)) << name.toStdString();
}

// Each entry of a menu as painted, without its mnemonic marks.
void expectEntriesShown(QMenu &menu)
{
    for (const QAction *a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        QString text = a->text();
        // In a Qt menu "&&" paints one ampersand and a single "&" only marks the shortcut letter.
        // The pair is parked as a control character while the marks are removed: "A&&B &C" becomes
        // "A&B C".
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        EXPECT_TRUE(pictures::showsText(menu, text)) << menu.title().toStdString();
    }
}

// A console over a service fed snapshots directly: panels of any shape,
// built at once, no network.
class LocalPanelTest : public ::testing::Test {
protected:
    // Builds from the bottom up: the user name is in the keychain before the service reads from
    // it, and the service and the layout store exist before the console, which receives plain
    // pointers to both.
    LocalPanelTest()
    {
        ui::loadBundledFonts();
        // With animations off a widget shows its final state at once, so the tests can read
        // colours and visibility right after a change.
        ui::setAnimationsEnabled(false);
        EXPECT_TRUE(m_keychain.set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        OperatorService::Collaborators s;
        s.log = &m_basics.log;
        s.events = &m_basics.events;
        s.keychain = &m_keychain;
        s.clock = &m_clock;
        s.notices = &m_notices;
        m_service = std::make_unique<OperatorService>(s);
        m_layouts = std::make_unique<OperatorLayoutStore>(m_keychain);
        OperatorConsole::Collaborators k;
        k.log = &m_basics.log;
        k.navigation = &m_basics.navigation;
        k.service = m_service.get();
        k.layoutStore = m_layouts.get();
        k.notices = &m_notices;
        k.clock = &m_clock;
        // Fixed answers in place of the application's own state: no demo, a provisioned device and
        // the operator console allowed.
        k.demoActive = [] { return false; };
        k.isProvisioned = [] { return true; };
        k.operatorEnabled = [] { return true; };
        m_console = std::make_unique<OperatorConsole>(k);
    }
    // Hands the service a snapshot holding just these extensions, as a poll's answer would. It
    // takes effect within the call, so tests read the result on the next line.
    void serve(const QList<OperatorExtensionDTO> &extensions)
    {
        OperatorPanelSnapshot snap;
        snap.extensions = extensions;
        OperatorServiceTestAccess::apply(*m_service, snap);
    }
    // Takes a copy of the layout, changes it and stores it once, so an edit of several fields
    // reaches the store as one change.
    void edit(const std::function<void(OperatorLayout &)> &change)
    {
        OperatorLayout l = m_layouts->layout();
        change(l);
        m_layouts->setLayout(l);
    }
    // Works for the Services struct of each bar, as long as it has the members service, store and
    // console. The pointers are borrowed from the fixture, so the widgets must not outlive it.
    template <typename Services>
    Services services()
    {
        Services s;
        s.service = m_service.get();
        s.store = m_layouts.get();
        s.console = m_console.get();
        return s;
    }
    // Refers to the store's own panel and not to a copy; call it again after a serve or an edit
    // instead of keeping older values.
    const PanelData &panel() const { return m_console->panelStore().panel(); }
    // A switchboard of `users` user extensions, some busy, in two
    // departments or (grouped automatically then) none.
    void serveSwitchboard(int users, bool departments = true)
    {
        QList<OperatorExtensionDTO> list;
        for (int i = 0; i < users; ++i) {
            // Every fifth person, starting with the first, is talking. With departments, odd
            // indexes go to Ventas and even ones to Soporte, so the counts tests expect can be
            // worked out from these two rules.
            const PresenceState p = i % 5 == 0 ? PresenceState::talking : PresenceState::available;
            list.append(ext(QString::number(100 + i), QStringLiteral("Persona %1").arg(i), p,
                            departments ? std::optional(i % 2 ? QStringLiteral("Ventas") : QStringLiteral("Soporte"))
                                        : std::nullopt));
        }
        serve(list);
    }

    // The order of these members matters. The notices take the clock and the keychain takes the
    // secrets, so those come first; the three pointers come last, so the console is destroyed
    // before the store and the service it points to.
    ManualClock m_clock;
    Notices m_notices{m_clock};
    MemorySecretStore m_secrets;
    KeychainManager m_keychain{m_secrets, QDir::tempPath() + QStringLiteral("/panel-bars.conf")};
    ConsoleBasics m_basics;
    std::unique_ptr<OperatorService> m_service;
    std::unique_ptr<OperatorLayoutStore> m_layouts;
    std::unique_ptr<OperatorConsole> m_console;
};

class PanelBarsTest : public ConsoleFixture {
protected:
    explicit PanelBarsTest(RequestTime time = RequestTime::system)
        : ConsoleFixture(time)
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
    }
    // Same helper as in the local fixture, here over the members inherited from ConsoleFixture.
    template <typename Services>
    Services services()
    {
        Services s;
        s.service = m_service.get();
        s.store = m_layouts.get();
        s.console = m_console.get();
        return s;
    }
    // One immediate poll, as "Reintentar" asks for, and its outcome.
    void pollOnce() { QCoro::waitFor(m_service->refresh()); }
};

} // namespace

// ---- filter row ----

TEST_F(LocalPanelTest, ChipsShowTheCountsAndToggleThePresenceFilter)
{
    QList<OperatorExtensionDTO> list{ext(QStringLiteral("100"), QStringLiteral("Ana")),
                                     ext(QStringLiteral("101"), QStringLiteral("Bea"), PresenceState::talking),
                                     ext(QStringLiteral("102"), QStringLiteral("Carlos"), PresenceState::ringing),
                                     ext(QStringLiteral("103"), QStringLiteral("Dani"))};
    // Dani stays available but has a ringing call, and is counted as ringing all the same. With
    // Carlos, whose presence is ringing, that makes the 2 expected below.
    list[3].calls = {ringingCall("c1")};
    // Served before the row exists, so the row has to read the current panel when it is built and
    // not wait for the next change.
    serve(list);
    PanelFilterRow row(services<PanelFilterRow::Services>());

    // A filter missing from the counts is taken as zero.
    for (PresenceFilterChip *chip : row.chips())
        EXPECT_EQ(chip->count(), panel().counts.value(chip->filter(), 0)) << rawValue(chip->filter()).toStdString();
    ASSERT_EQ(row.chip(PresenceFilter::ringing)->count(), 2);
    EXPECT_EQ(row.chip(PresenceFilter::ringing)->toolTip(), QStringLiteral("Sonando: 2"));
    EXPECT_EQ(row.chip(PresenceFilter::ringing)->accessibleName(), QStringLiteral("Sonando, 2"));
    // Empty filters fade, except "Todos"; a selected one is drawn fully.
    PresenceFilterChip &dnd = *row.chip(PresenceFilter::dnd);
    EXPECT_EQ(dnd.count(), 0);
    // The ringing chip is the yardstick: it is not selected but has a count, so nothing may fade
    // it.
    const int full = bodyAlpha(*row.chip(PresenceFilter::ringing));
    EXPECT_EQ(full, 255);
    EXPECT_LT(bodyAlpha(dnd), full * 2 / 3);
    // Selected through the console and not by a click, which shows that the chips follow the model
    // whoever changes it.
    m_console->setPresenceFilter(PresenceFilter::dnd);
    EXPECT_EQ(bodyAlpha(dnd), full);
    m_console->setPresenceFilter(PresenceFilter::all);

    // Clicks: another chip selects it, the selected one goes back to "Todos",
    // and "Todos" stays selected when clicked again.
    const struct {
        PresenceFilter click;
        PresenceFilter after;
    } steps[] = {{PresenceFilter::talking, PresenceFilter::talking}, {PresenceFilter::talking, PresenceFilter::all},
                 {PresenceFilter::all, PresenceFilter::all},         {PresenceFilter::offline, PresenceFilter::offline},
                 {PresenceFilter::ringing, PresenceFilter::ringing}};
    for (const auto &s : steps) {
        row.chip(s.click)->click();
        EXPECT_EQ(m_console->presenceFilter(), s.after) << rawValue(s.click).toStdString();
        // All chips are checked after each click, so a chip left selected by the step before would
        // show.
        for (PresenceFilterChip *chip : row.chips()) {
            EXPECT_EQ(chip->isSelected(), chip->filter() == s.after);
            EXPECT_EQ(chip->isChecked(), chip->filter() == s.after) << "accessibility sees the selection";
        }
    }
    // The counts follow the next poll.
    list[0].presence = PresenceState::dnd;
    // Ana moves from available to do not disturb, the first line counted there.
    serve(list);
    EXPECT_EQ(row.chip(PresenceFilter::dnd)->count(), 1);

    // On screen, a poll that kept every count repaints no chip and lays the
    // row out no more; one that moved two counts repaints those two.
    m_console->setPresenceFilter(PresenceFilter::all);
    row.resize(900, row.sizeHint().height());
    row.show();
    // A window that is not yet exposed gets no paint events, and the check that nothing is
    // repainted would then prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    // The first show's focus and paints are done first.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Notes which widgets are painted and how often a new layout is asked for. It returns false,
    // so the events still reach their widgets and nothing behaves differently for being watched.
    struct Watch final : QObject {
        QSet<QObject *> painted;
        int layouts = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted.insert(watched);
            if (event->type() == QEvent::LayoutRequest)
                ++layouts;
            return false;
        }
    } watch;
    // Installed only after the first events are done, on the row and on every child it has by
    // then, so the paints of the first show are not counted.
    row.installEventFilter(&watch);
    for (QWidget *w : row.findChildren<QWidget *>())
        w->installEventFilter(&watch);
    // Proves that the renamed line did reach the panel; otherwise "no repaint" could simply mean
    // that nothing arrived.
    QSignalSpy changed(&m_console->panelStore(), &PanelStore::panelChanged);
    list[1].name = QStringLiteral("Beatriz");
    serve(list);
    // Repaints and layout requests wait in the event queue, so they have to be delivered before
    // they can be counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count(), 1) << "a poll that changed the panel";
    EXPECT_TRUE(watch.painted.isEmpty());
    EXPECT_EQ(watch.layouts, 0);
    // Bea goes from talking to available: one count falls, the other rises, and do not disturb
    // keeps its value.
    list[1].presence = PresenceState::available;
    serve(list);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.painted.contains(row.chip(PresenceFilter::available)));
    EXPECT_TRUE(watch.painted.contains(row.chip(PresenceFilter::talking)));
    EXPECT_FALSE(watch.painted.contains(row.chip(PresenceFilter::dnd)));
}

TEST_F(LocalPanelTest, DepartmentMenuListsTheDepartmentsAndSetsTheFilter)
{
    serveSwitchboard(30);
    ASSERT_EQ(panel().experience, ConsoleExperience::switchboard);
    PanelFilterRow row(services<PanelFilterRow::Services>());
    EXPECT_FALSE(row.departmentButton()->isHidden());
    EXPECT_EQ(row.departmentButton()->text(), QStringLiteral("Departamento"));
    EXPECT_EQ(row.departmentButton()->toolTip(), QStringLiteral("Filtrar por departamento"));

    // The entries are made when the menu is filled, so tests fill it by hand before reading it and
    // again after each change.
    row.fillDepartmentMenu();
    QStringList expected{QStringLiteral("Todos los departamentos"), QStringLiteral("—")};
    for (const DepartmentInfo &d : panel().departments)
        expected.append(QStringLiteral("%1 — %2 libres de %3").arg(d.name).arg(d.free).arg(d.total));
    EXPECT_EQ(texts(*row.departmentMenu()), expected);
    // The expected list comes from the panel itself, so this fixes the real numbers: 15 of the 30
    // people have odd indexes, and 5, 15 and 25 among them are talking, which leaves 12 free.
    EXPECT_TRUE(expected.contains(QStringLiteral("Ventas — 12 libres de 15")));
    // The chosen entry is marked by an icon, so the tests look at the icon and not at isChecked().
    EXPECT_FALSE(row.departmentMenu()->actions().first()->icon().isNull()) << "checked while none is chosen";

    // The entry is found by its full text with the counts, but only the department's bare name
    // becomes the filter.
    action(*row.departmentMenu(), QStringLiteral("Ventas — 12 libres de 15"))->trigger();
    EXPECT_EQ(m_console->departmentFilter(), QStringLiteral("Ventas"));
    EXPECT_EQ(row.departmentButton()->text(), QStringLiteral("Ventas"));
    EXPECT_EQ(row.departmentButton()->look().fill.color(), ui::Color::brand());
    row.fillDepartmentMenu();
    EXPECT_TRUE(row.departmentMenu()->actions().first()->icon().isNull());
    for (QAction *a : row.departmentMenu()->actions()) {
        if (!a->isSeparator() && a != row.departmentMenu()->actions().first()) {
            EXPECT_EQ(!a->icon().isNull(), a->data().toString() == QStringLiteral("Ventas")) << a->text().toStdString();
        }
    }
    // The first entry takes the filter away altogether: the result is an unset value and not an
    // empty name.
    row.departmentMenu()->actions().first()->trigger();
    EXPECT_EQ(m_console->departmentFilter(), std::nullopt);

    // Reception shows no department menu, even with a department still chosen.
    m_console->setDepartmentFilter(QStringLiteral("Ventas"));
    edit([](OperatorLayout &l) { l.experience = ConsoleExperience::reception; });
    ASSERT_EQ(panel().experience, ConsoleExperience::reception);
    EXPECT_TRUE(row.departmentButton()->isHidden());
}

// The chips keep every label and count whole at any width: where the row
// runs out of room they go on to a second line, the department menu after
// them, and the live pill stays at the row's end.
TEST_F(LocalPanelTest, ChipsGoOnToASecondLineWhenTheyDoNotFit)
{
    serveSwitchboard(30);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *row = new PanelFilterRow(services<PanelFilterRow::Services>(), &window);
    layout->addWidget(row);
    // The stretch takes the spare height of the window, so the row keeps the height it needs and
    // height() tells one line from two.
    layout->addStretch(1);
    window.resize(1200, 200);
    window.show();
    QCoreApplication::processEvents();
    QList<QWidget *> items;
    for (PresenceFilterChip *chip : row->chips())
        items.append(chip);
    items.append(row->departmentButton());
    // A widget is whole when its visible part covers its full rectangle; if the row or the window
    // cuts off an edge, the visible part is smaller. The first one cut is named in the failure.
    const auto whole = [&] {
        for (QWidget *w : items) {
            if (w->visibleRegion().boundingRect() != w->rect())
                return ::testing::AssertionFailure() << w->objectName().toStdString() << " is cut";
        }
        return ::testing::AssertionSuccess();
    };
    // Counts lines by the different vertical centres of the items. Despite the name of the set
    // these are not top edges: the menu button and the chips may differ in height and still share
    // a line.
    const auto lines = [&] {
        QSet<int> tops;
        for (QWidget *w : items)
            tops.insert(w->mapTo(row, QPoint(0, 0)).y() + w->height() / 2);
        return tops.size();
    };
    EXPECT_TRUE(whole());
    EXPECT_EQ(lines(), 1) << "room for every chip";
    // Remembered so that the wrapped row can be compared with it instead of with a fixed number of
    // pixels.
    const int oneLine = row->height();

    window.resize(520, 200);
    // The resize only reaches the row's layout once the events have been handled.
    QCoreApplication::processEvents();
    EXPECT_TRUE(whole());
    EXPECT_GT(lines(), 1);
    EXPECT_GT(row->height(), oneLine);
    EXPECT_TRUE(pictures::showsText(*row, QStringLiteral("Desconectadas")));
    EXPECT_TRUE(pictures::showsText(*row, QStringLiteral("Departamento")));
    EXPECT_TRUE(pictures::showsText(*row, row->pillText()));
    EXPECT_TRUE(pictures::labelsFit(*row));
}

// ---- toolbar ----

TEST_F(LocalPanelTest, ToolbarShowsItsControlsByExperienceAndHiddenCount)
{
    serveSwitchboard(30);
    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    // Asks isHidden() and not isVisible(): the toolbar is never shown in this test, so isVisible()
    // would be false for every control, while isHidden() tells only what the toolbar itself hid.
    const auto shown = [&] {
        QStringList out;
        for (QWidget *w : std::initializer_list<QWidget *>{bar.modePicker(), bar.viewPicker(), bar.optionsButton(),
                                                           bar.hiddenButton(), bar.helpButton()}) {
            if (!w->isHidden())
                out.append(w->objectName());
        }
        return out;
    };
    ASSERT_NE(bar.searchField(), nullptr);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("modePicker"), QStringLiteral("viewPicker"),
                                    QStringLiteral("optionsMenu"), QStringLiteral("helpMenu")}));
    EXPECT_EQ(bar.modePicker()->value(), int(ConsoleExperience::switchboard)) << "the builder's automatic choice";

    // A department is chosen first, so that the change to reception has something to clear.
    m_console->setDepartmentFilter(QStringLiteral("Ventas"));
    // Segment 0 is reception and segment 1 the switchboard. Picking one writes the mode into the
    // stored layout, and the picker's value follows it.
    bar.modePicker()->pick(0);
    EXPECT_EQ(m_layouts->layout().experience, ConsoleExperience::reception);
    EXPECT_EQ(m_console->departmentFilter(), std::nullopt);
    EXPECT_EQ(bar.modePicker()->value(), int(ConsoleExperience::reception));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("modePicker"), QStringLiteral("helpMenu")}));

    // Hiding one extension is enough to bring the button in, and its count comes from the layout.
    m_layouts->toggleHidden(QStringLiteral("101"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("modePicker"), QStringLiteral("hiddenMenu"), QStringLiteral("helpMenu")}));
    EXPECT_EQ(bar.hiddenButton()->text(), QStringLiteral("Ocultas (1)"));
    EXPECT_EQ(bar.hiddenButton()->accessibleName(), QStringLiteral("Ocultas (1)"));

    bar.modePicker()->pick(1);
    EXPECT_EQ(m_layouts->layout().experience, ConsoleExperience::switchboard);
    // The grid comes last, so its segment is reached by a real change from the wall and not tested
    // on a view that might already be showing.
    const struct {
        int segment;
        PanelViewMode mode;
    } views[] = {{1, PanelViewMode::columns}, {2, PanelViewMode::wall}, {0, PanelViewMode::grid}};
    for (const auto &v : views) {
        bar.viewPicker()->buttons().at(v.segment)->click();
        EXPECT_EQ(m_layouts->layout().viewMode, v.mode);
        EXPECT_EQ(bar.viewPicker()->value(), int(v.mode));
        // Exactly one segment may be checked after each click.
        for (PanelSegmentButton *b : bar.viewPicker()->buttons())
            EXPECT_EQ(b->isChecked(), b == bar.viewPicker()->buttons().at(v.segment));
    }
    // Symbol-only segments carry their titles for the pointer and for assistive technologies.
    QStringList names, tips;
    for (PanelSegmentButton *b : bar.viewPicker()->buttons()) {
        names.append(b->accessibleName());
        tips.append(b->toolTip());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Rejilla"), QStringLiteral("Columnas"), QStringLiteral("Muro")}));
    EXPECT_EQ(tips, names);
    // A click on the mode already shown keeps its segment checked.
    QSignalSpy asks(bar.modePicker(), &PanelSegmentPicker::picked);
    // A lone checkable button would switch itself off on this click. The picker keeps it on and
    // still reports the pick once, and the layout does not change.
    bar.modePicker()->buttons().at(1)->click();
    EXPECT_TRUE(bar.modePicker()->buttons().at(1)->isChecked());
    EXPECT_EQ(asks.count(), 1);
    EXPECT_EQ(m_layouts->layout().experience, ConsoleExperience::switchboard);
}

TEST_F(LocalPanelTest, ToolbarFitsANarrowWindowBySheddingTitles)
{
    serveSwitchboard(30);
    // With an extension hidden the extra button takes room as well, so the narrow width is tested
    // with all controls present.
    m_layouts->toggleHidden(QStringLiteral("101"));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new PanelToolbarRow(services<PanelToolbarRow::Services>(), &window);
    layout->addWidget(bar);
    // True as soon as a visible control sticks out on the right, is narrower than its minimum or
    // covers another one. Each control is compared with those already accepted, so every pair is
    // looked at once.
    const auto overlaps = [&] {
        QList<QRect> boxes;
        for (QWidget *w : std::initializer_list<QWidget *>{bar->searchField(), bar->modePicker(), bar->viewPicker(),
                                                           bar->optionsButton(), bar->hiddenButton(), bar->helpButton()}) {
            if (w->isHidden())
                continue;
            if (w->geometry().right() > bar->rect().right() || w->width() < w->minimumSizeHint().width())
                return true;
            for (const QRect &b : boxes) {
                if (b.intersects(w->geometry()))
                    return true;
            }
            boxes.append(w->geometry());
        }
        return false;
    };
    // The width goes down and up again: the titles have to come back when there is room, not only
    // disappear when there is none.
    const struct {
        int width;
        bool compact;
    } cases[] = {{1100, false}, {640, true}, {1100, false}};
    window.show();
    for (const auto &c : cases) {
        window.resize(c.width, 60);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->isCompact(), c.compact) << c.width;
        EXPECT_EQ(bar->modePicker()->isCompact(), c.compact) << c.width;
        // The compact button loses its text but not its accessible name, which is checked at every
        // width below.
        EXPECT_EQ(bar->optionsButton()->text().isEmpty(), c.compact) << c.width;
        EXPECT_FALSE(overlaps()) << c.width;
        EXPECT_EQ(bar->optionsButton()->accessibleName(), QStringLiteral("Opciones"));
    }
}

TEST_F(LocalPanelTest, OptionsMenuAssignsGroupingSortingDensityAndFolding)
{
    // Without departments the panel groups by itself, and the entry about offline lines is offered
    // only then.
    serveSwitchboard(30, false);
    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    // The same menu object is filled again and again, so the reference stays good, but the entries
    // inside it have to be looked up after each filling.
    QMenu &menu = *bar.optionsMenu();
    bar.fillOptionsMenu();
    ASSERT_TRUE(panel().autoGrouped);
    EXPECT_EQ(texts(menu), (QStringList{QStringLiteral("Agrupar por"), QStringLiteral("Ordenar por"),
                                        QStringLiteral("Densidad"), QStringLiteral("Desconectadas aparte, al final"),
                                        QStringLiteral("—"), QStringLiteral("Plegar todas las secciones"),
                                        QStringLiteral("Desplegar todas las secciones")}));
    EXPECT_EQ(texts(*submenu(menu, QStringLiteral("Agrupar por"))),
              (QStringList{QStringLiteral("Departamento"), QStringLiteral("Tipo"), QStringLiteral("Estado"),
                           QStringLiteral("Grupos propios"), QStringLiteral("Sin agrupar")}));
    EXPECT_EQ(texts(*submenu(menu, QStringLiteral("Ordenar por"))),
              (QStringList{QStringLiteral("Estado"), QStringLiteral("Nombre"), QStringLiteral("Número"),
                           QStringLiteral("Actividad reciente")}));
    EXPECT_EQ(checkedIn(*submenu(menu, QStringLiteral("Agrupar por"))), QStringLiteral("Departamento"));

    // The entry is a switch: triggered once, it turns the separate offline section off.
    action(menu, QStringLiteral("Desconectadas aparte, al final"))->trigger();
    EXPECT_FALSE(m_layouts->layout().groupOffline);
    bar.fillOptionsMenu();
    // Entries are taken by position here: index 1 is "Nombre" in the list checked above.
    submenu(menu, QStringLiteral("Ordenar por"))->actions().at(1)->trigger();
    EXPECT_EQ(m_layouts->layout().sortMode, SortMode::name);
    bar.fillOptionsMenu();
    // Index 2 is "Estado". Choosing a grouping by hand also ends the automatic one, on which the
    // last check of this test depends.
    submenu(menu, QStringLiteral("Agrupar por"))->actions().at(2)->trigger();
    EXPECT_EQ(m_layouts->layout().groupMode, GroupMode::status);

    // Not grouped automatically: no offline toggle.
    ASSERT_FALSE(panel().autoGrouped);
    bar.fillOptionsMenu();
    EXPECT_EQ(action(menu, QStringLiteral("Desconectadas aparte, al final")), nullptr);
}

TEST_F(LocalPanelTest, DensityPickerShowsTheAutomaticDensityUntilOneIsChosen)
{
    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    // Fills the menu afresh on each call, since the checked density depends on the panel at that
    // moment.
    const auto shownDensity = [&] {
        bar.fillOptionsMenu();
        return checkedIn(*submenu(*bar.optionsMenu(), QStringLiteral("Densidad")));
    };
    // The limit lies between these two calls: 61 users give the compact density, 60 still the
    // comfortable one.
    serveSwitchboard(61);
    EXPECT_EQ(shownDensity(), QStringLiteral("Compacta"));
    serveSwitchboard(60);
    EXPECT_EQ(shownDensity(), QStringLiteral("Cómoda"));

    QSignalSpy saves(m_layouts.get(), &OperatorLayoutStore::layoutChanged);
    // Works on the menu as the last shownDensity() filled it; index 2 is the large density.
    submenu(*bar.optionsMenu(), QStringLiteral("Densidad"))->actions().at(2)->trigger();
    EXPECT_EQ(saves.count(), 2) << "the density, then the fact it was chosen";
    EXPECT_EQ(m_layouts->layout().density, PanelDensity::large);
    EXPECT_TRUE(m_layouts->layout().densityChosen);
    // 80 users would be compact if the density were still automatic.
    serveSwitchboard(80);
    EXPECT_EQ(shownDensity(), QStringLiteral("Grande")) << "a chosen density stays whatever the size";
}

TEST_F(LocalPanelTest, FoldingAllTouchesOnlyTheShownSectionsAndKeepsTheOfflineRule)
{
    QList<OperatorExtensionDTO> list;
    // The first four of the thirty are offline, which gives the panel an offline section besides
    // the others.
    for (int i = 0; i < 30; ++i)
        list.append(ext(QString::number(100 + i), QStringLiteral("Persona %1").arg(i),
                        i < 4 ? PresenceState::offline : PresenceState::available));
    serve(list);
    // A folded section this panel does not show. Neither of the two entries may touch it.
    edit([](OperatorLayout &l) { l.collapsedSections = {QStringLiteral("Elsewhere")}; });
    QStringList ids;
    for (const PanelSection &s : panel().sections)
        ids.append(s.id);
    // Without an offline section the rule tested at the end would not come into play, so the test
    // stops here.
    ASSERT_TRUE(ids.contains(OperatorLayout::offlineSection));
    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    bar.fillOptionsMenu();
    action(*bar.optionsMenu(), QStringLiteral("Plegar todas las secciones"))->trigger();
    for (const QString &id : ids)
        EXPECT_TRUE(m_layouts->layout().isSectionCollapsed(id)) << id.toStdString();
    bar.fillOptionsMenu();
    action(*bar.optionsMenu(), QStringLiteral("Desplegar todas las secciones"))->trigger();
    const OperatorLayout &l = m_layouts->layout();
    // Unfolding is stored differently for the offline section: it is entered among the expanded
    // ones, while the other shown sections just leave the collapsed set.
    EXPECT_TRUE(l.expandedSections.contains(OperatorLayout::offlineSection));
    EXPECT_EQ(l.collapsedSections, QSet<QString>{QStringLiteral("Elsewhere")}) << "a section not shown keeps its state";
}

TEST_F(LocalPanelTest, HiddenMenuNamesOrdersAndBringsBack)
{
    serve({ext(QStringLiteral("101"), QStringLiteral("ana")), ext(QStringLiteral("109"), QStringLiteral("109")),
           ext(QStringLiteral("3*110"), QStringLiteral("Extensión 110")), ext(QStringLiteral("102"), QStringLiteral("Bea"))});
    // Labels by the name rules, then in file-name order: digit runs by value.
    const QList<PanelToolbarRow::HiddenItem> items = PanelToolbarRow::hiddenItems(
        {QStringLiteral("109"), QStringLiteral("3*110"), QStringLiteral("101"), QStringLiteral("555")}, *m_service);
    // 555 is no known extension, so its bare number is the label. "ana" gets her number in
    // brackets. 109, named after its own number, becomes "Ext. 109", and "3*110" loses what stands
    // before the star. "ana" comes before "Ext." because case does not count, and 109 before 110
    // by value.
    EXPECT_EQ(items, (QList<PanelToolbarRow::HiddenItem>{{QStringLiteral("555"), QStringLiteral("555")},
                                                        {QStringLiteral("101"), QStringLiteral("ana (101)")},
                                                        {QStringLiteral("109"), QStringLiteral("Ext. 109")},
                                                        {QStringLiteral("3*110"), QStringLiteral("Ext. 110")}}));

    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    m_layouts->toggleHidden(QStringLiteral("101"));
    bar.fillHiddenMenu();
    // With a single hidden extension there is no "Mostrar todas", which would do the same as the
    // one entry.
    EXPECT_EQ(texts(*bar.hiddenMenu()), QStringList{QStringLiteral("Mostrar ana (101)")});
    m_layouts->toggleHidden(QStringLiteral("102"));
    EXPECT_EQ(bar.hiddenButton()->text(), QStringLiteral("Ocultas (2)"));
    bar.fillHiddenMenu();
    EXPECT_EQ(texts(*bar.hiddenMenu()), (QStringList{QStringLiteral("Mostrar ana (101)"), QStringLiteral("Mostrar Bea (102)"),
                                                     QStringLiteral("—"), QStringLiteral("Mostrar todas")}));

    // An entry whose number was shown again meanwhile does nothing.
    QAction *ana = bar.hiddenMenu()->actions().first();
    // The menu is not filled again between the two triggers, so the second one comes from an entry
    // that is out of date.
    ana->trigger();
    EXPECT_EQ(m_layouts->layout().hidden, QSet<QString>{QStringLiteral("102")});
    // If the entry merely toggled, this would hide 101 again; the set has to stay as it is.
    ana->trigger();
    EXPECT_EQ(m_layouts->layout().hidden, QSet<QString>{QStringLiteral("102")});

    // Two are hidden again, 102 and 109, so that the entry for all of them is offered.
    m_layouts->toggleHidden(QStringLiteral("109"));
    bar.fillHiddenMenu();
    action(*bar.hiddenMenu(), QStringLiteral("Mostrar todas"))->trigger();
    EXPECT_TRUE(m_layouts->layout().hidden.isEmpty());
    EXPECT_TRUE(bar.hiddenButton()->isHidden());
}

TEST_F(LocalPanelTest, HelpMenuOpensShortcutsTipsAndTvOnlyOnTheSwitchboardWall)
{
    serveSwitchboard(30);
    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    // The keys are written the way the platform writes them, so the expected text is built with
    // the same conversion and not typed out. Two blanks stand between the label and the keys.
    const QString shortcuts = QStringLiteral("Atajos de teclado  ") + QKeySequence(Qt::CTRL | Qt::Key_Slash).toString(QKeySequence::NativeText);
    const QString tv = QStringLiteral("Modo TV (pantalla completa)  ")
                       + QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F).toString(QKeySequence::NativeText);
    // The case that offers the TV mode is last on purpose: it leaves the layout on the
    // switchboard's wall and the menu filled with the entry that is triggered at the end.
    const struct {
        ConsoleExperience experience;
        PanelViewMode view;
        bool offersTv;
    } cases[] = {{ConsoleExperience::switchboard, PanelViewMode::grid, false},
                 {ConsoleExperience::switchboard, PanelViewMode::columns, false},
                 {ConsoleExperience::reception, PanelViewMode::wall, false},
                 {ConsoleExperience::switchboard, PanelViewMode::wall, true}};
    for (const auto &c : cases) {
        // Both fields change in one edit, so no mixed state lies between two cases.
        edit([&](OperatorLayout &l) {
            l.experience = c.experience;
            l.viewMode = c.view;
        });
        bar.fillHelpMenu();
        QStringList expected{shortcuts, QStringLiteral("Consejos de uso")};
        if (c.offersTv)
            expected << QStringLiteral("—") << tv;
        EXPECT_EQ(texts(*bar.helpMenu()), expected) << rawValue(c.view).toStdString();
    }
    EXPECT_EQ(bar.helpButton()->accessibleName(), QStringLiteral("Ayuda"));
    action(*bar.helpMenu(), shortcuts)->trigger();
    EXPECT_TRUE(m_console->navigation().showShortcuts());
    action(*bar.helpMenu(), QStringLiteral("Consejos de uso"))->trigger();
    EXPECT_TRUE(m_console->navigation().showTips());
    bool fullScreen = false;
    // The two hooks stand for the window: one tells whether it is full screen, the other switches
    // it. They have to be in place before the entry is triggered for the change to show in the
    // local variable.
    m_console->navigation().setFullScreenHooks([&] { return fullScreen; }, [&](bool on) { fullScreen = on; });
    action(*bar.helpMenu(), tv)->trigger();
    EXPECT_TRUE(m_console->navigation().tvMode());
    EXPECT_TRUE(fullScreen);
}

TEST_F(LocalPanelTest, SearchFieldWritesEachKeystrokeClearsAndTakesTheFocusOnRequest)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // A second field in the window, so that the focus has somewhere else to be before the search
    // asks for it.
    auto *other = new QLineEdit(&window);
    PanelSearchField *field = new PanelSearchField(m_console->search(), m_console.get(), &window);
    layout->addWidget(other);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in an active window; the focus checks below would fail without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Buscar persona, extensión o nota"));
    EXPECT_TRUE(field->clearButton()->isHidden());
    EXPECT_FALSE(field->shortcutHint()->isHidden());
    EXPECT_GE(field->width(), 220);
    EXPECT_LE(field->width(), 340);

    // The signal is sent directly, in place of whatever asks for the search in the running
    // program.
    Q_EMIT m_console->navigation().sectionSearchRequest(SidebarItem::panel);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->isFocused());
    // One key first, so that a field which waits for a pause before writing would be caught; the
    // rest of the word follows in one go.
    QTest::keyClick(field->lineEdit(), Qt::Key_A);
    EXPECT_EQ(m_console->search().text(), QStringLiteral("a")) << "written at once, not after a pause";
    EXPECT_FALSE(field->clearButton()->isHidden());
    EXPECT_TRUE(field->shortcutHint()->isHidden());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("na"));
    EXPECT_EQ(m_console->search().text(), QStringLiteral("ana"));

    // The clear button empties it and keeps the focus.
    field->clearButton()->click();
    EXPECT_EQ(m_console->search().text(), QString());
    EXPECT_EQ(field->lineEdit()->text(), QString());
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_TRUE(field->clearButton()->isHidden());

    // Escape empties it and gives the focus up.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("be"));
    // Escape differs from the button above in the focus alone: both empty the text, but here the
    // field lets go of the focus.
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(m_console->search().text(), QString());
    EXPECT_FALSE(field->lineEdit()->hasFocus());
    EXPECT_FALSE(field->isFocused());

    // The text lives in the model: a new field shows it.
    m_console->search().setText(QStringLiteral("ventas"));
    PanelSearchField again(m_console->search(), m_console.get());
    EXPECT_EQ(again.lineEdit()->text(), QStringLiteral("ventas"));
    // The older field follows a change of the model too, so several fields over one model show the
    // same text.
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("ventas"));
}

// ---- favourites ----

TEST_F(LocalPanelTest, FavouriteChipsCarryKeysPresenceAndNames)
{
    PanelToolbarRow::Services s = services<PanelToolbarRow::Services>();
    FavoritesStrip strip({s.service, s.store, s.console});
    QList<OperatorExtensionDTO> twelve;
    // Twelve, because only the first nine chips have a key to go with them.
    for (int i = 0; i < 12; ++i)
        twelve.append(ext(QString::number(200 + i), QStringLiteral("Persona %1").arg(i)));
    strip.setFavorites(twelve);
    ASSERT_EQ(strip.chips().size(), 12);
    for (int i = 0; i < 12; ++i) {
        const FavoriteChip *chip = strip.chips().at(i);
        // Keys are the place counted from 1: the first chip has 1, the ninth 9, and the tenth to
        // twelfth none. The tooltip names the key only where there is one.
        EXPECT_EQ(chip->key(), i < 9 ? std::optional<int>(i + 1) : std::nullopt);
        EXPECT_EQ(chip->toolTip(), twelve[i].displayLabel() + (i < 9 ? QStringLiteral(" · tecla %1").arg(i + 1) : QString()));
    }
    // A chip whose extension stays keeps its widget; its key follows its place.
    FavoriteChip *third = strip.chips().at(2);
    // Drops the first two, so the chip kept in "third" moves to the front and its key goes from 3
    // to 1.
    strip.setFavorites(twelve.mid(2));
    EXPECT_EQ(strip.chips().first(), third);
    EXPECT_EQ(third->key(), 1);

    // The last parameter has the name of the helper function and hides it, which is why the call
    // inside is written with a leading "::".
    const auto with = [](PresenceState p, bool dnd, bool ringingCall) {
        OperatorExtensionDTO e = ext(QStringLiteral("300"), QStringLiteral("Lucía"), p);
        e.dnd = dnd;
        if (ringingCall)
            e.calls = {::ringingCall("r")};
        return e;
    };
    // The rows give the order of precedence: do not disturb wins over available but not over
    // talking, and a ringing call wins over the available presence of its line.
    const struct {
        OperatorExtensionDTO e;
        const char *symbol;
        const char *word;
        QColor colour;
    } cases[] = {
        {with(PresenceState::available, true, false), "minus.circle.fill", "No molestar", ui::Hue::purple()},
        {with(PresenceState::talking, true, false), "phone.fill", "En llamada", ui::Color::alert()},
        {with(PresenceState::available, false, true), "bell.fill", "Sonando", ui::Color::success()},
        {with(PresenceState::held, false, false), "pause.circle.fill", "En espera", ui::Color::alert()},
        {with(PresenceState::offline, false, false), "moon.zzz.fill", "Desconectado", ui::Color::textTertiary()},
        {with(PresenceState::available, false, false), "checkmark.circle.fill", "Disponible", ui::Color::success()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FavoriteChip::presenceSymbol(c.e), QString::fromLatin1(c.symbol)) << c.word;
        EXPECT_EQ(FavoriteChip::presenceWord(c.e), QString::fromUtf8(c.word));
        EXPECT_EQ(FavoriteChip::presenceColor(c.e), c.colour) << c.word;
    }
    // A name that only repeats the number is replaced by "Ext." and the number without what stands
    // before the star; a real name is shown as it is.
    EXPECT_EQ(FavoriteChip::nameOf(ext(QStringLiteral("3*204"), QStringLiteral("204"))), QStringLiteral("Ext. 204"));
    EXPECT_EQ(FavoriteChip::nameOf(ext(QStringLiteral("204"), QStringLiteral("Lucía"))), QStringLiteral("Lucía"));

    // A click selects the extension and asks the panel to scroll to it.
    QSignalSpy scrolls(m_console.get(), &OperatorConsole::scrollRequest);
    // This chip stands for 202, the third of the twelve, although it is now in first place.
    third->click();
    EXPECT_EQ(m_console->selectedNumber(), third->ext().number);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.first().first().toString(), third->ext().number);
}

// ---- against the backend stand-in ----

TEST_F(PanelBarsTest, BannerAndPillFollowFailingPollsAndRetryPollsNow)
{
    QWidget host;
    // Owned by the host through the parent given here; the reference only spares the pointer
    // syntax below.
    ConnectionBanner &banner = *new ConnectionBanner(services<ConnectionBanner::Services>(), &host);
    PanelFilterRow row(services<PanelFilterRow::Services>());
    EXPECT_FALSE(banner.status().show) << "nothing before the first answer";
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(row.pillText(), QStringLiteral("Conectando…"));
    EXPECT_EQ(row.pillSymbolColor(), ui::Color::textTertiary());

    ASSERT_TRUE(loadPanel());
    // The tolerance for one failure tested below holds while extensions are listed, so an empty
    // panel has to stop the test.
    ASSERT_FALSE(m_service->extensions().isEmpty());
    EXPECT_EQ(row.pillText(), QStringLiteral("En vivo"));
    EXPECT_EQ(row.pillSymbol(), QStringLiteral("dot.radiowaves.left.and.right"));
    EXPECT_EQ(row.pillSymbolColor(), ui::Color::success());
    EXPECT_TRUE(banner.isHidden());

    // With extensions listed one failure is tolerated, the second shows it.
    m_server.sim().forceStatus(kPanelRoute, 500, R"({"success":false,"message":"caído"})");
    const int polls = m_server.sim().requestCount(kPanelRoute);
    // click() also works on a button whose banner is still hidden, so the test can ask for a poll
    // before the banner ever shows.
    banner.retryButton()->click();
    // The request goes through the network layer, so the outcome is waited for and not read at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->consecutiveFailures() == 1; }, 5000));
    EXPECT_EQ(m_server.sim().requestCount(kPanelRoute), polls + 1) << "Reintentar polls at once";
    EXPECT_TRUE(banner.isHidden());
    // The pill is stricter than the banner: it reports the lost connection at the first failure.
    EXPECT_EQ(row.pillText(), QStringLiteral("Sin conexión"));
    EXPECT_EQ(row.pillSymbol(), QStringLiteral("wifi.exclamationmark"));
    EXPECT_EQ(row.pillSymbolColor(), ui::Color::alert());
    banner.retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->consecutiveFailures() == 2; }, 5000));
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.title(), QStringLiteral("Sin conexión con la centralita · los estados pueden no estar al día"));
    // The server's own message is quoted through lastError(), so the text follows whatever reason
    // the service kept.
    EXPECT_EQ(banner.detail(), QStringLiteral("El servidor respondió: ") + *m_service->lastError()
                                   + QStringLiteral(". Reintentando automáticamente…"));
    const int changes = banner.statusChanges();
    // A third failure with the same reason. The banner compares what it would show, so the counter
    // taken before must not move.
    pollOnce();
    EXPECT_EQ(m_service->consecutiveFailures(), 3);
    EXPECT_EQ(banner.statusChanges(), changes) << "the same failure again changes nothing shown";

    // The next success hides it.
    m_server.sim().clearForcedStatus(kPanelRoute);
    // Works from the visible banner as well: one successful answer hides it, with no need for a
    // second.
    banner.retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->isOnline(); }, 5000));
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(row.pillText(), QStringLiteral("En vivo"));
}

// The panel's requests and the stand-in's trickle on the fixture's clock.
class StalePanelTest : public PanelBarsTest {
protected:
    StalePanelTest() : PanelBarsTest(RequestTime::fixtureClock) {}
    ~StalePanelTest() override { m_server.sim().setFaultSchedule({}); }
};

// A poll whose reply trickles in (16 bytes a second, never silent long
// enough for an idle time-out) ends at its deadline, a few seconds past the
// pace; the panel then no longer says "En vivo" but that it may not be up to
// date, and the first poll once the server is healthy brings "En vivo" back.
TEST_F(StalePanelTest, ATricklingPollEndsAtItsDeadlineAndThePanelStopsSayingLive)
{
    QWidget host;
    ConnectionBanner &banner = *new ConnectionBanner(services<ConnectionBanner::Services>(), &host);
    PanelFilterRow row(services<PanelFilterRow::Services>());
    // The queues screen has its own connection text; it is built here to check that it agrees with
    // the pill at each stage.
    QueuesView queues(QueuesView::Services::of(*m_console));
    m_service->startPolling(1.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->isOnline(); }, 5000));
    ASSERT_FALSE(m_service->extensions().isEmpty());
    EXPECT_EQ(row.pillText(), QStringLiteral("En vivo"));
    EXPECT_EQ(queues.connectionText(), QStringLiteral("En vivo"));
    // A copy, kept to compare with the list after the failed poll.
    const QList<OperatorExtensionDTO> shown = m_service->extensions();
    EXPECT_EQ(m_service->pollDeadline(), std::chrono::milliseconds(6000)) << "the 1.5 s pace and 4.5 s";

    // The fault lasts an hour on the clock, far longer than the few seconds the test uses, so it
    // ends only when the test clears it.
    m_server.sim().setFaultSchedule(BackendSim::FaultSchedule::only(BackendSim::Fault::trickle, std::chrono::hours(1)));
    const qsizetype logged = m_basics.log.entries().size();
    const int polls = m_server.sim().requestCount(kPanelRoute);
    // One pace on the fixture's clock makes the next poll due.
    m_clock.advance(std::chrono::milliseconds(1500));
    // The request arrives in real time, while the deadline runs on the fixture's clock. Waiting
    // here makes sure the poll is under way before that clock moves on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().requestCount(kPanelRoute) == polls + 1; }, 5000));
    // Up to the deadline the poll is still under way and the panel live.
    for (int second = 1; second < 6; ++second) {
        // Five steps of one second, still short of the six-second deadline. After each one the
        // same poll has to be in flight and the panel has to look live.
        m_clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(m_service->refreshesInFlight(), 1) << second;
        EXPECT_EQ(row.pillText(), QStringLiteral("En vivo")) << second;
        EXPECT_TRUE(banner.isHidden()) << second;
    }
    // The sixth second reaches the deadline, and the poll ends although bytes were still coming
    // in.
    m_clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->refreshesInFlight() == 0; }, 5000));
    // Shows that the reply really was a slow one, so the time-out below has the intended cause.
    EXPECT_GT(m_server.sim().faultCount(BackendSim::Fault::trickle), 0);
    EXPECT_EQ(m_service->lastError(), QStringLiteral("El servidor no respondió a tiempo"));
    EXPECT_TRUE(m_service->isStale());
    EXPECT_NE(row.pillText(), QStringLiteral("En vivo"));
    EXPECT_EQ(row.pillText(), QStringLiteral("Sin conexión"));
    EXPECT_EQ(queues.connectionText(), QStringLiteral("Sin conexión")) << "the queues screen says the same";
    // A single failure with extensions listed would be tolerated; answers
    // this old are not.
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.title(), QStringLiteral("Sin conexión con la centralita · los estados pueden no estar al día"));
    EXPECT_EQ(banner.detail(),
              QStringLiteral("El servidor no respondió a tiempo. Reintentando automáticamente…"));
    EXPECT_EQ(m_service->extensions(), shown) << "the last good panel stays meanwhile";
    // As the operator sees it, at the usual width and the narrowest.
    for (const int width : {1100, 660}) {
        // New widgets are built while the panel is stale, so the pictures also show that a bar
        // created at this moment starts with the right state.
        QWidget w;
        w.setAutoFillBackground(true);
        QPalette pal = w.palette();
        pal.setColor(QPalette::Window, ui::Color::surface());
        w.setPalette(pal);
        auto *v = new QVBoxLayout(&w);
        v->setContentsMargins(0, 10, 0, 0);
        v->setSpacing(8);
        auto *filters = new PanelFilterRow(services<PanelFilterRow::Services>(), &w);
        filters->setContentsMargins(16, 0, 16, 0);
        v->addWidget(filters);
        v->addWidget(new ConnectionBanner(services<ConnectionBanner::Services>(), &w));
        w.resize(width, w.sizeHint().height());
        w.show();
        keep(w, QStringLiteral("panel-stale-%1").arg(width));
        EXPECT_TRUE(pictures::showsText(w, QStringLiteral("Sin conexión"))) << width;
        EXPECT_TRUE(pictures::showsText(
            w, QStringLiteral("El servidor no respondió a tiempo. Reintentando automáticamente…")))
            << width;
    }
    // Compared with the number of entries taken before the slow poll began.
    EXPECT_EQ(m_basics.log.entries().size(), logged) << "a failed poll is shown, not logged";

    // Healthy again: the poll after the back-off's wait is live.
    m_server.sim().setFaultSchedule({});
    // After a failure the next poll waits longer than the usual 1.5 seconds; three seconds are
    // enough for that wait to be over.
    m_clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_service->isOnline(); }, 5000));
    EXPECT_FALSE(m_service->isStale());
    EXPECT_EQ(row.pillText(), QStringLiteral("En vivo"));
    EXPECT_EQ(queues.connectionText(), QStringLiteral("En vivo"));
    EXPECT_TRUE(banner.isHidden());
}

TEST_F(PanelBarsTest, AFirstPollThatFailsShowsTheBannerAtOnce)
{
    QWidget host;
    auto *banner = new ConnectionBanner(services<ConnectionBanner::Services>(), &host);
    PanelFilterRow row(services<PanelFilterRow::Services>());
    // Forced before the first poll, so the service never gets a list and the rule for an empty
    // panel applies.
    m_server.sim().forceStatus(kPanelRoute, 403, R"({"success":false,"message":"sin permiso"})");
    // True here means that the first poll was answered, not that it succeeded: the answer is the
    // 403 set above.
    ASSERT_TRUE(loadPanel());
    // Nothing listed: the first failure is enough.
    EXPECT_EQ(m_service->consecutiveFailures(), 1);
    EXPECT_FALSE(banner->isHidden());
    // For a 403 the banner begins with its own explanation and not with the message the server
    // sent.
    EXPECT_TRUE(banner->detail().startsWith(QStringLiteral("Este equipo no tiene permiso para la consola de operadora")))
        << banner->detail().toStdString();
    EXPECT_EQ(row.pillText(), QStringLiteral("Sin conexión")) << "never back to connecting once answered";
}

TEST_F(PanelBarsTest, ACallDroppedOnAFavouriteIsTransferredThere)
{
    ASSERT_TRUE(loadPanel());
    const LiveCall call = callOn("100");
    ASSERT_FALSE(call.id.isEmpty());
    const std::optional<OperatorExtensionDTO> target = m_service->extension(QStringLiteral("203"));
    ASSERT_TRUE(target.has_value());
    FavoritesStrip strip(services<FavoritesStrip::Services>());
    strip.setFavorites({*target});
    FavoriteChip *chip = strip.chips().first();

    // The events below only borrow this data. It is owned here and has to live until the drop has
    // been handled.
    const std::unique_ptr<QMimeData> data(
        DraggableCall{call.id, QStringLiteral("100"), QStringLiteral("Ana"), QStringLiteral("Cliente")}.toMimeData());
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Delivered straight to the chip and handled before the call returns, so the result can be
    // read on the next line.
    QCoreApplication::sendEvent(chip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(chip->isTargeted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(chip, &leave);
    EXPECT_FALSE(chip->isTargeted());

    // Text from another program is refused.
    QMimeData text;
    // The text is the id of the very same call, so only the kind of data can be the reason for
    // refusing it.
    text.setText(call.id);
    QDragEnterEvent foreign(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
    EXPECT_FALSE(chip->isTargeted());

    // The drag has to come in again, since the leave event above ended the first one and a drop
    // follows an enter.
    QCoreApplication::sendEvent(chip, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chip, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(chip->isTargeted());
    // The drop starts the request but does not wait for it. Exactly one may go out, although the
    // drag entered twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(QStringLiteral("transfer")) == 1; }, 5000));
    ASSERT_TRUE(actionsDone());
    // The body has to carry the dragged call's id and the chip's extension, not the line the call
    // was dragged from.
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("call_id")].toString(), call.id);
    EXPECT_EQ(lastBody(QStringLiteral("transfer"))[QStringLiteral("to")].toString(), QStringLiteral("203"));
}

// ---- pictures ----

TEST_F(PanelBarsTest, PicturesOfTheBars)
{
    ASSERT_TRUE(loadPanel());
    // Favourites, a hidden extension and a live call make every control show.
    OperatorLayout l = m_layouts->layout();
    // At most eleven user lines, which is two more than there are keys for favourites.
    QStringList favourites;
    for (const OperatorExtensionDTO &e : m_service->extensions()) {
        if (e.type == ExtensionType::user && favourites.size() < 11)
            favourites.append(e.number);
    }
    l.favorites = QSet<QString>(favourites.begin(), favourites.end());
    // The last of them is hidden as well, which makes the button for hidden extensions appear.
    l.hidden = {favourites.last()};
    m_layouts->setLayout(l);

    // Each picture gets a new window with new bars, so it shows the state of the model at that
    // moment. Pass a text as the last argument to check that it can be read in the picture.
    const auto bars = [&](const QString &name, int width, const QString &chosen = {}) {
        QWidget w;
        w.setAutoFillBackground(true);
        QPalette pal = w.palette();
        pal.setColor(QPalette::Window, ui::Color::surface()); // the panel's header
        w.setPalette(pal);
        auto *v = new QVBoxLayout(&w);
        v->setContentsMargins(16, 10, 16, 10);
        v->setSpacing(8);
        v->addWidget(new PanelToolbarRow(services<PanelToolbarRow::Services>(), &w));
        v->addWidget(new PanelFilterRow(services<PanelFilterRow::Services>(), &w));
        w.resize(width, w.sizeHint().height());
        w.show();
        keep(w, name);
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(pictures::showsText(w, chosen)) << name.toStdString();
        }
    };
    ASSERT_EQ(panel().experience, ConsoleExperience::reception);
    bars(QStringLiteral("panel-bars-reception"), 1100);
    m_console->setExperience(ConsoleExperience::switchboard);
    // The largest department, talking: a selected chip and a chosen department.
    DepartmentInfo largest;
    // Only a larger total replaces the one found so far, so among equals the first department
    // stays.
    for (const DepartmentInfo &d : panel().departments) {
        if (d.total > largest.total)
            largest = d;
    }
    m_console->setDepartmentFilter(largest.name);
    m_console->setPresenceFilter(PresenceFilter::talking);
    bars(QStringLiteral("panel-bars-switchboard"), 1100, largest.name);
    // The same state at smaller widths. The chosen department's name has to stay readable at each
    // of them.
    bars(QStringLiteral("panel-bars-switchboard-narrow"), 760, largest.name);
    bars(QStringLiteral("panel-bars-switchboard-minimum"), 660, largest.name);

    // The menus as they open.
    PanelToolbarRow bar(services<PanelToolbarRow::Services>());
    PanelFilterRow row(services<PanelFilterRow::Services>());
    // An ASSERT leaves only this helper and not the test, so a missing menu costs its own picture
    // and the others are still made.
    const auto menu = [&](QMenu *m, const QString &name) {
        ASSERT_NE(m, nullptr);
        // The menu is not popped up, so it has not been given a size yet.
        m->adjustSize();
        keep(*m, name);
        expectEntriesShown(*m);
    };
    bar.fillOptionsMenu();
    menu(bar.optionsMenu(), QStringLiteral("panel-menu-options"));
    menu(submenu(*bar.optionsMenu(), QStringLiteral("Agrupar por")), QStringLiteral("panel-menu-options-group"));
    bar.fillHiddenMenu();
    menu(bar.hiddenMenu(), QStringLiteral("panel-menu-hidden"));
    bar.fillHelpMenu();
    menu(bar.helpMenu(), QStringLiteral("panel-menu-help"));
    row.fillDepartmentMenu();
    menu(row.departmentMenu(), QStringLiteral("panel-menu-departments"));

    FavoritesStrip strip(services<FavoritesStrip::Services>());
    strip.setFavorites(panel().favorites);
    ASSERT_FALSE(strip.chips().isEmpty());
    strip.resize(1100, strip.sizeHint().height());
    strip.show();
    keep(strip, QStringLiteral("panel-favorites-strip"));
    // The chips in view name their extension whole.
    for (FavoriteChip *chip : strip.chips()) {
        // The strip is 1100 wide and may hold more chips than fit; those entirely out of view have
        // nothing painted to check.
        if (!chip->visibleRegion().isEmpty()) {
            EXPECT_TRUE(pictures::showsText(*chip, FavoriteChip::nameOf(chip->ext())))
                << chip->ext().number.toStdString();
        }
    }
    // A call dragged over the second chip.
    const std::unique_ptr<QMimeData> call(
        DraggableCall{QStringLiteral("c-1"), QStringLiteral("100"), QStringLiteral("Ana"), QStringLiteral("Cliente")}.toMimeData());
    // Neither a leave nor a drop follows, so the chip stays marked as the target while the picture
    // is taken.
    QDragEnterEvent over(QPoint(5, 5), Qt::MoveAction, call.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip.chips().at(1), &over);
    ASSERT_TRUE(strip.chips().at(1)->isTargeted());
    keep(strip, QStringLiteral("panel-favorites-strip-drop"));

    QWidget host;
    auto *v = new QVBoxLayout(&host);
    v->setContentsMargins(0, 0, 0, 0);
    auto *banner = new ConnectionBanner(services<ConnectionBanner::Services>(), &host);
    v->addWidget(banner);
    m_server.sim().forceStatus(QStringLiteral("/api/operator.php?action=panel"), 403,
                               R"({"success":false,"message":"Operador no autorizado"})");
    pollOnce();
    // Polled twice because extensions are already listed: the first failure alone would leave the
    // banner hidden.
    pollOnce();
    ASSERT_TRUE(banner->status().show);
    // The height is asked for this width because it can depend on how the banner's text wraps.
    host.resize(1100, host.heightForWidth(1100));
    host.show();
    keep(host, QStringLiteral("panel-connection-banner"));
    EXPECT_TRUE(pictures::showsText(host, banner->title()));
    EXPECT_TRUE(pictures::showsText(host, banner->detail()));
    EXPECT_TRUE(pictures::showsText(host, banner->retryButton()->text()));
}

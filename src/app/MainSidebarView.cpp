/*
 * Assembles the main window's content: a sidebar of section rows with a status card and, beside
 * it, a top bar, a stack of screens and the call bar. mainWindowContext gathers the pointers and
 * callbacks the view works with. MainNavigation holds the selection: rows, tabs and outside
 * requests go to it, and its selectedItemChanged signal leads to showSelection, which creates a
 * screen on first use, swaps it in and refreshes tabs, subtitle and rows. Counters, line state and
 * do-not-disturb arrive as bare signals, and the refresh methods then read the current values from
 * their sources.
 */
#include "app/MainSidebarView.h"
#include "app/AppServices.h"
#include "app/Screens.h"

#include "api/DemoMode.h"
#include "app/AppShortcuts.h"
#include "app/LineStatusCard.h"
#include "app/MainWindowOpener.h"
#include "calls/views/DialpadView.h"
#include "chat/WAInboxStore.h"
#include "chat/views/inbox/WAInboxView.h"
#include "chat/views/inbox/WAIntegration.h"
#include "contacts/views/ContactsView.h"
#include "model/ActivityLogManager.h"
#include "model/views/ActivityLogView.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorService.h"
#include "operator/OperatorSidebarModel.h"
#include "operator/views/callbar/CallBarLayout.h"
#include "operator/views/callbar/CallBarView.h"
#include "operator/views/callbar/DtmfPad.h"
#include "platform/Required.h"
#include "session/OwnExtension.h"
#include "session/ProvisioningManager.h"
#include "settings/DNDManager.h"
#include "settings/views/SettingsView.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/UnreadCountManager.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"
#include "ui/views/UnreadBadge.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSplitter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// The result holds raw pointers, and lambdas that capture references to the services, so
// `services` has to outlive both the context and the view built from it.
MainWindowContext mainWindowContext(AppServices &services)
{
    MainWindowContext c;
    c.provisioning = &services.provisioning();
    c.sip = &services.sip();
    c.silent = &services.silentRing();
    c.own = &services.ownExtension();
    c.unread = &services.unread();
    c.operatorSidebar = &services.operatorSidebar();
    c.console = &services.console();
    c.navigation = &services.navigation();
    c.log = &services.log();
    c.dnd = &services.dnd();
    c.names = &services.callerNames();
    c.callBarLayout = &services.callBarLayout();
    c.paletteContacts = &services.paletteContacts();
    c.sectionCommands = &services.sectionCommands();
    c.ticker = &services.liveTicker();
    c.pulse = &services.pulseDriver();
    c.notices = &services.notices();
    c.inbox = &services.inbox();
    c.clock = &services.clock();
    OperatorService &operators = services.operatorService();
    WAInboxStore &inbox = services.inbox();
    // Starts the background pace only: a panel already on screen keeps its own.
    c.hooks.startPolling = [&operators](int seconds) {
        if (!operators.isPolling())
            operators.startPolling(seconds);
    };
    c.hooks.stopPolling = [&operators] { operators.stopPolling(); };
    c.hooks.inboxStart = [&inbox] { inbox.start(); };
    c.hooks.inboxReset = [&inbox] { inbox.reset(); };
    DemoMode &demo = services.demoMode();
    c.demoActive = [&demo] { return demo.isActive(); };
    // Yields a section only when the setting is stored as a string; a missing value or one of
    // another type counts as no request. The setting is read again on each call.
    c.screenshotSection = []() -> std::optional<QString> {
        const QVariant v = QSettings().value(QStringLiteral("demoScreenshotSection"));
        if (!v.isValid() || v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    };
    // Screens are made on demand: screenFor calls this the first time an item is shown and keeps
    // the result.
    c.screenFactory = [&services](SidebarItem item, QWidget *parent) { return screens::make(services, item, parent); };
    SIPManager &sip = services.sip();
    ShellNavigation &navigation = services.navigation();
    c.placeDemoCall = [&sip, &navigation] {
        // The in-call panel floats over the window while the call bar is
        // expanded: the picture shows the panel with the demo call. Expanded
        // after the call is placed: a new call starts with the panel shut.
        sip.makeCall(QStringLiteral("+34 912 345 678"), QStringLiteral("Lucía Romero"));
        navigation.setCallBarExpanded(true);
    };
    return c;
}

// ---------------------------------------------------------------- SectionRow

SectionRow::SectionRow(AppSection section, QWidget *parent) : QAbstractButton(parent), m_section(section)
{
    // The title is kept as the button's text although paintEvent draws it by hand, because
    // setBadges also reads it for the tooltip and the accessible name. The layout holds just a
    // stretch and the badge box, which pushes the badges to the trailing edge.
    setText(sidebar::title(section));
    setFocusPolicy(Qt::TabFocus);
    ui::setPointerCursor(this);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::s10, ui::Space::none);
    box->addStretch(1);
    m_badgeBox = new QWidget(this);
    auto *badges = new QHBoxLayout(m_badgeBox);
    badges->setContentsMargins({});
    badges->setSpacing(ui::Space::s4);
    box->addWidget(m_badgeBox);
    setBadges({}, {});
}

void SectionRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SectionRow::setBadges(const QList<QPair<int, QColor>> &badges, const QString &summary)
{
    // Every poll recounts; new badges for the same counts would lay the
    // sidebar out again and repaint the window beside it.
    if (m_shown == badges && summary == m_summary)
        return;
    // The list is remembered as given, zeros included, since the comparison above is made against
    // the caller's next list, which carries them too.
    m_shown = badges;
    // The badges are deleted at once; a destroyed widget also leaves its layout, so no empty slot
    // stays in the box.
    qDeleteAll(m_badges);
    m_badges.clear();
    for (const auto &[count, color] : badges) {
        // A count of zero gets no widget: {0, red} and {3, orange} show a single orange 3.
        if (count < 1)
            continue;
        auto *b = new UnreadBadge(count, color, m_badgeBox);
        m_badgeBox->layout()->addWidget(b);
        m_badges.append(b);
    }
    m_summary = summary;
    // With nothing pending the tooltip names the section and its shortcut; a summary takes the
    // place of both.
    const QString help = summary.isEmpty()
        ? text() + QStringLiteral(" (") + shortcuts::hint(shortcuts::section(MainNavigation::number(m_section)))
            + QStringLiteral(")")
        : summary;
    setToolTip(ui::plainToolTip(help));
    setAccessibleName(text());
    setAccessibleDescription(summary);
}

QSize SectionRow::sizeHint() const
{
    return {200, 34};
}

void SectionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    if (m_selected || m_hovering) {
        p.setPen(Qt::NoPen);
        // Selection wins over hover, so a selected row doesn't change colour under the pointer.
        // The rectangle gives up 1 px above and below, which leaves a gap between the fills of
        // neighbouring rows.
        p.setBrush(m_selected ? ui::withOpacity(ui::Color::brand(), 0.12) : ui::Color::brandWash());
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), ui::Radius::r8, ui::Radius::r8);
    }
    // Keyboard focus: a ring inside the row's own outline, never clipped by
    // the sidebar's edges.
    if (hasFocus()) {
        p.setPen(QPen(ui::Color::brandMuted(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), ui::Radius::r7, ui::Radius::r7);
    }
    // The icon covers x 10 to 26 and the text starts at 34, an 8 px gap. At the hinted height of
    // 34 the icon's top lies at (34 - 16) / 2 = 9.
    p.drawPixmap(10, (height() - 16) / 2,
                 ui::icon(MainNavigation::icon(m_section), ui::Color::brand(), ui::Size::icon16, devicePixelRatioF()));
    p.setFont(ui::poppinsFont(m_selected ? QFont::DemiBold : QFont::Medium, ui::FontSize::f13));
    p.setPen(ui::Color::textPrimary());
    p.drawText(QRect(34, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SectionRow::keyPressEvent(QKeyEvent *event)
{
    // Return opens the row like a click; Space is the button's own.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Going through click() emits the same clicked signal as the mouse, so rebuildRows needs
        // just one connection for both.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SectionRow::focusInEvent(QFocusEvent *event)
{
    // The ring is drawn from hasFocus() in paintEvent, so gaining or losing focus needs a repaint.
    update();
    QAbstractButton::focusInEvent(event);
}

void SectionRow::focusOutEvent(QFocusEvent *event)
{
    update();
    QAbstractButton::focusOutEvent(event);
}

void SectionRow::enterEvent(QEnterEvent *event)
{
    // paintEvent reads this flag for the hover wash; it is cleared again in leaveEvent.
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SectionRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ----------------------------------------------------------- MainSidebarView

namespace {

// A plain column with one fill and, on request, a 1 px divider at its right edge. Both columns
// here pass false for the edge, because the splitter's handle draws the line between them.
class ColumnBackground final : public QWidget {
public:
    ColumnBackground(QColor fill, bool rightEdge, QWidget *parent) : QWidget(parent), m_fill(fill), m_edge(rightEdge) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        if (m_edge)
            p.fillRect(QRect(width() - 1, 0, 1, height()), ui::Color::divider());
    }

private:
    QColor m_fill;
    bool m_edge;
};

} // namespace

// The sidebar's edge is the splitter's handle: a hairline to look at, a few
// pixels wide to grab, with the resize cursor.
class SidebarSplitter final : public QSplitter {
public:
    explicit SidebarSplitter(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
    {
        // The width to grab: 1 px of it is painted as the divider and the other 4 in the content's
        // background colour, so the handle looks like a hairline.
        setHandleWidth(5);
        setChildrenCollapsible(false);
    }

protected:
    QSplitterHandle *createHandle() override
    {
        class Handle final : public QSplitterHandle {
        public:
            using QSplitterHandle::QSplitterHandle;

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.fillRect(rect(), ui::Color::appBackground());
                p.fillRect(QRect(0, 0, 1, height()), ui::Color::divider());
            }
        };
        // The handle's parent is the splitter, which owns it from here on.
        return new Handle(orientation(), this);
    }
};

// The initialisers read m_c, since `context` has been moved from by then. This class tests
// provisioning, sip, silent, own and inbox for null; console, navigation, dnd, unread and
// operatorSidebar are used unchecked and must be set.
MainSidebarView::MainSidebarView(MainWindowContext context, QWidget *parent)
    : QWidget(parent)
    , m_c(std::move(context))
    , m_unread(m_c.unread)
    , m_operatorSidebar(m_c.operatorSidebar)
{
    // Each absent source has a neutral reading: no provisioning means no operator mode, no demo
    // callback means no demo, and no screenshot callback means no section asked for.
    const bool operatorFlag = m_c.provisioning && m_c.provisioning->operatorEnabled();
    const bool demo = m_c.demoActive && m_c.demoActive();
    const auto shot = m_c.screenshotSection ? m_c.screenshotSection() : std::nullopt;
    // Has to exist before buildSidebar runs, which asks it whether the operator chip is shown.
    m_nav = new MainNavigation(operatorFlag, MainNavigation::initialSelection(operatorFlag, demo, shot), m_c.hooks,
                               this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    m_splitter = new SidebarSplitter(this);
    row->addWidget(m_splitter);
    m_splitter->addWidget(buildSidebar());

    auto *detail = new ColumnBackground(ui::Color::appBackground(), false, this);
    auto *col = new QVBoxLayout(detail);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);
    m_topBar = new MainTopBar(detail);
    // The lambda reads the model's state each time it is called, so the bar is given no copy of
    // the counts that could go stale.
    m_topBar->setBadgeFunction([this](SidebarItem item) {
        const auto &state = m_operatorSidebar->state();
        return topBarBadge(item, state.parked, state.queueWaiting);
    });
    col->addWidget(m_topBar);
    m_stack = new QStackedWidget(detail);
    m_placeholder = new EmptyStateView(QStringLiteral("sidebar.left"), QStringLiteral("Selecciona una sección"),
                                       QStringLiteral("Elige una sección en la barra lateral."), m_stack);
    m_stack->addWidget(m_placeholder);
    col->addWidget(m_stack, 1);
    // The own call's bar ends the content; its tone pad floats over the
    // content's bottom-trailing corner, just above the bar.
    CallBarView::Services bar;
    bar.console = m_c.console;
    bar.sip = m_c.sip;
    bar.silent = m_c.silent;
    bar.provisioning = m_c.provisioning;
    bar.log = m_c.log;
    bar.layout = m_c.callBarLayout;
    bar.ticker = m_c.ticker;
    bar.clock = m_c.clock;
    m_callBar = new CallBarView(bar, detail);
    col->addWidget(m_callBar);
    // Past the call, the keys go back to the screen (the panel hands them to
    // its cards), not to whatever control comes next.
    connect(m_callBar, &CallBarView::keysLeft, this, &MainSidebarView::focusScreen);
    m_dtmfHost = new DTMFPadHost(*m_c.console, m_c.sip, m_stack, detail);
    m_splitter->addWidget(detail);
    // With factors 0 and 1, a change of the window's width goes to the content, and the sidebar
    // keeps the width it was dragged to.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setSizes({kSidebarIdealWidth, 10000});

    OperatorConsole &console = *m_c.console;
    connect(m_topBar, &MainTopBar::tabSelected, m_nav, &MainNavigation::selectTab);
    ShellNavigation *navigation = m_c.navigation;
    // The lambdas here capture the navigation pointer itself, not `this`; the receiver given to
    // connect is the object they act on, so the connection ends with it.
    connect(m_topBar, &MainTopBar::lineStatusClicked, navigation,
            [navigation] { navigation->requestSection(SidebarItem::settings); });
    connect(m_topBar, &MainTopBar::dialRequested, m_c.navigation, &ShellNavigation::showDialer);
    connect(m_topBar, &MainTopBar::searchRequested, &console, [&console, navigation] {
        navigation->setShowShortcuts(false);
        console.setPalette(PaletteMode::general);
    });
    // The order counts: the new screen is already in place when ShellNavigation is told of the
    // section.
    connect(m_nav, &MainNavigation::selectedItemChanged, this, [this] {
        showSelection();
        m_c.navigation->setCurrentSection(m_nav->selectedItem());
    });
    // The selected item may be the same while the tabs around it changed. showSelection then
    // redraws the tabs, and because the screen hasn't changed it leaves the keyboard focus alone.
    connect(m_nav, &MainNavigation::offeredTabsChanged, this, [this] { showSelection(); });
    // The set of visible sections is asked for again and the rows are made anew, so row pointers
    // taken earlier are no longer valid after this signal.
    connect(m_nav, &MainNavigation::operatorModeChanged, this, [this] {
        rebuildRows();
        m_chip->setVisible(m_nav->operatorMode());
    });
    connect(m_c.navigation, &ShellNavigation::sectionRequest, m_nav, &MainNavigation::selectTab);
    connect(m_c.navigation, &ShellNavigation::appSectionRequest, m_nav, &MainNavigation::selectSection);
    if (m_c.provisioning) {
        // The flag is read from the manager when the signal comes, and an unchanged value isn't
        // passed on.
        connect(m_c.provisioning, &ProvisioningManager::operatorEnabledChanged, this, [this] {
            const bool flag = m_c.provisioning->operatorEnabled();
            if (flag != m_nav->operatorMode())
                m_nav->setOperatorMode(flag);
        });
    }
    connect(m_operatorSidebar, &OperatorSidebarModel::stateChanged, this, [this] { followSwitchboardCounters(); });
    connect(m_unread, &UnreadCountManager::chatsPendingChanged, this, [this] { refreshRows(); });
    connect(m_unread, &UnreadCountManager::voiceUnreadChanged, this, [this] { refreshRows(); });
    if (m_c.sip) {
        connect(m_c.sip, &SIPManager::registrationStateChanged, this, [this] { refreshStatusCard(); });
    }
    if (m_c.silent)
        connect(m_c.silent, &SilentRingManager::isEnabledChanged, this, [this] { refreshStatusCard(); });
    connect(m_c.dnd, &DNDManager::isEnabledChanged, this, [this] { refreshDND(); });
    // refreshDND also reads the own extension held by this service, so a change in the list can
    // turn the chip on or off.
    connect(&console.service(), &OperatorService::extensionsChanged, this, [this] { refreshDND(); });
    // Asks for the do-not-disturb state again each time the bar reports that it is shown. With the
    // manager as the receiver, the connection ends when either side is destroyed.
    connect(m_topBar, &MainTopBar::shown, m_c.dnd, [dnd = m_c.dnd] { dnd->loadDND(); });
    if (m_c.own)
        connect(m_c.own, &OwnExtension::shortExtensionChanged, this, [this] { refreshStatusCard(); });

    if (m_c.inbox) {
        ProvisioningManager *provisioning = m_c.provisioning;
        // The callback reads the operator flag when it is asked, so a later change of role needs
        // no new integration object. The clock is demanded here alone, in the branch that has an
        // inbox.
        m_chatIntegration = new WAIntegration(
            *m_c.inbox, *m_c.navigation, [provisioning] { return provisioning && provisioning->operatorEnabled(); },
            this, required(m_c.clock, "MainSidebarView: clock"));
    }

    // The signals connected above tell only of later changes, so the state that already exists is
    // applied once by hand. Hidden tabs go first, so the rows and the first selection are drawn
    // with them in effect.
    const auto &counters = m_operatorSidebar->state();
    m_nav->setHiddenTabs(counters.hideQueues, counters.hideParked);
    rebuildRows();
    refreshStatusCard();
    showSelection();
    // The first selection was made while MainNavigation was being constructed, before its signal
    // was connected, so ShellNavigation has to be told of it directly.
    m_c.navigation->setCurrentSection(m_nav->selectedItem());
}

// Applies one change of the switchboard's counters to all who show them. The hidden tabs come
// first, as they can alter which tabs are offered; the rows and the bar's badges then read the
// same state.
void MainSidebarView::followSwitchboardCounters()
{
    const auto &state = m_operatorSidebar->state();
    m_nav->setHiddenTabs(state.hideQueues, state.hideParked);
    refreshRows();
    m_topBar->refreshBadges();
}

MainSidebarView::~MainSidebarView() = default;

// Creates the sidebar column with its header, an empty box for the rows and the footer card. The
// rows themselves come later from rebuildRows, so nothing may count on them while this runs.
QWidget *MainSidebarView::buildSidebar()
{
    auto *side = new ColumnBackground(ui::Color::surface(), false, this);
    side->setObjectName(QStringLiteral("sidebar"));
    // The splitter respects a child's minimum and maximum, so dragging the handle stops at these
    // widths.
    side->setMinimumWidth(kSidebarMinWidth);
    side->setMaximumWidth(kSidebarMaxWidth);
    auto *col = new QVBoxLayout(side);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    auto *header = new QWidget(side);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(ui::Space::s14, ui::Space::s14, ui::Space::s12, ui::Space::s12);
    h->setSpacing(ui::Space::s6);
    h->setSpacing(ui::Space::s8);
    h->addWidget(new SymbolView(QStringLiteral("phone.fill"), ui::Color::brand(), ui::Size::icon22, header));
    auto *name = new QLabel(QStringLiteral("Corvalto"), header);
    name->setFont(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f15));
    name->setStyleSheet(QStringLiteral("color: %1").arg(ui::Color::brand().name()));
    h->addWidget(name);
    h->addStretch(1);
    m_chip = new QLabel(QStringLiteral("OPERADORA"), header);
    QFont chipFont = ui::systemFont(ui::FontSize::f8_5, QFont::Bold);
    chipFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_chip->setFont(chipFont);
    // The background is the brand colour at an alpha of 26 on a scale of 255, about 10 %, behind
    // text in the full colour.
    m_chip->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,26); border-radius: 8px; padding: 3px 6px;")
                              .arg(ui::Color::brand().name())
                              .arg(ui::Color::brand().red())
                              .arg(ui::Color::brand().green())
                              .arg(ui::Color::brand().blue()));
    m_chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_chip->setVisible(m_nav->operatorMode());
    h->addWidget(m_chip);
    col->addWidget(header);
    // A sidebar too narrow for the name and the whole "OPERADORA" chip shows
    // the chip and the logo's symbol alone: nothing in the header is cut.
    class FitName final : public QObject {
    public:
        FitName(QWidget *header, QLabel *name, QLabel *chip) : QObject(header), m_name(name), m_chip(chip)
        {
            // The filter is a child of the header it watches, so both end together and no pointer
            // to it needs keeping.
            header->installEventFilter(this);
        }
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // A resize isn't the only trigger: showing or hiding the chip changes the room at the
            // same header width, and that arrives as a layout request.
            if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
                auto *header = static_cast<QWidget *>(watched);
                const QLayout *row = header->layout();
                const QMargins inset = row->contentsMargins();
                // isHidden() tells whether the chip itself was hidden. isVisible() would be false
                // for it as long as the window isn't on screen, and the name would then be
                // measured without the chip.
                const int chip = m_chip->isHidden() ? 0 : m_chip->sizeHint().width() + row->spacing();
                // The room is what remains after the margins, the logo and the chip with its gap;
                // the name needs its own width plus one gap. With a name of 70 px and a spacing of
                // 8, a room of 78 shows it and 77 hides it.
                const int room = header->width() - inset.left() - inset.right() - ui::Size::icon22 - chip;
                const bool fits = room >= m_name->sizeHint().width() + row->spacing();
                // Acts only when the state has to flip: hidden although it fits, or shown although
                // it doesn't. The room is worked out without regard to the name, so hiding it
                // can't make it fit again and start a flicker.
                if (m_name->isHidden() == fits)
                    m_name->setVisible(fits);
            }
            // The event is only observed; the header still has to handle it to lay itself out.
            return false;
        }

    private:
        QLabel *m_name;
        QLabel *m_chip;
    };
    new FitName(header, name, m_chip);

    auto *rows = new QWidget(side);
    // Kept as a member because rebuildRows adds the rows to it and uses its parent widget as
    // theirs.
    m_rowBox = new QVBoxLayout(rows);
    m_rowBox->setContentsMargins(ui::margins(ui::Space::s10, ui::Space::none));
    m_rowBox->setSpacing(ui::Space::s2);
    col->addWidget(rows);
    col->addStretch(1);

    auto *footer = new QWidget(side);
    auto *f = new QVBoxLayout(footer);
    f->setContentsMargins(ui::Space::s10, ui::Space::s4, ui::Space::s10, ui::Space::s10);
    m_card = new LineStatusCard(m_c.silent, footer);
    f->addWidget(m_card);
    col->addWidget(footer);
    return side;
}

// Without a SIP manager the text is that of a default-constructed state, the same fallback
// refreshStatusCard uses.
QString MainSidebarView::statusText() const
{
    return MainTopBar::stateText(m_c.sip ? m_c.sip->registrationState() : SIPRegistrationState());
}

void MainSidebarView::refreshStatusCard()
{
    // One reading of the state serves both the card and the top bar, so the two can't show
    // different registrations.
    const SIPRegistrationState state = m_c.sip ? m_c.sip->registrationState() : SIPRegistrationState();
    const QString own = m_c.own ? m_c.own->shortExtension() : QStringLiteral("—");
    LineStatusCard::Line line;
    // Without an own extension source the badge and the bar get a dash.
    line.extension = own;
    line.registered = state.is(SIPRegistrationState::Kind::registered);
    line.status = MainTopBar::stateText(state);
    line.label = m_c.own ? m_c.own->lineLabel() : std::nullopt;
    line.silent = m_c.silent && m_c.silent->isEnabled();
    m_card->setLine(line);

    m_topBar->setRegistrationState(state);
    m_topBar->setOwnExtension(own);
    refreshDND();
}

// Either source turns the chip on: the settings' switch, or the panel's own
// line when the last poll marked it do-not-disturb.
void MainSidebarView::refreshDND()
{
    const OperatorService &operators = m_c.console->service();
    // The own extension may be unknown, for instance before a list has arrived; the panel's side
    // then counts as off and the settings' switch decides alone.
    const auto own = operators.ownExtension();
    m_topBar->setDND(m_c.dnd->isEnabled(), own && own->dnd);
}

// Puts a section's counts into words for its tooltip and accessible description. Two calls ringing
// and one queue in alert give "2 sonando · 1 cola en alerta". An empty result means nothing is
// pending, and SectionRow then falls back to the title and its shortcut.
QString MainSidebarView::sectionSummary(AppSection section, int ringing, int queueAlerts, int chatsPending,
                                        int voiceUnread)
{
    switch (section) {
    case AppSection::switchboard: {
        QStringList parts;
        if (ringing >= 1)
            parts << QString::number(ringing) + QStringLiteral(" sonando");
        if (queueAlerts >= 1)
            parts << QString::number(queueAlerts)
                    + (queueAlerts == 1 ? QStringLiteral(" cola en alerta") : QStringLiteral(" colas en alerta"));
        return parts.join(QStringLiteral(" · "));
    }
    case AppSection::conversations:
        if (chatsPending < 1)
            return {};
        return QString::number(chatsPending)
            + (chatsPending == 1 ? QStringLiteral(" chat pendiente") : QStringLiteral(" chats pendientes"))
            + QStringLiteral(": en espera de un agente o con mensajes sin leer");
    case AppSection::calls:
        if (voiceUnread < 1)
            return {};
        return QString::number(voiceUnread)
            + (voiceUnread == 1 ? QStringLiteral(" transcripción nueva") : QStringLiteral(" transcripciones nuevas"))
            + QStringLiteral(" en Historial");
    case AppSection::contacts:
    case AppSection::settings:
        return {};
    }
    // The fallback for a value without a case above.
    return {};
}

// The badge for a tab of the top bar; a count below 1, or an item other than these two, gets none.
// One parked call reads "1 aparcada" and three read "3 aparcadas".
std::optional<TabBadge> MainSidebarView::topBarBadge(SidebarItem item, int parked, int queueWaiting)
{
    if (item == SidebarItem::parked && parked >= 1)
        return TabBadge{parked, ui::Hue::steelBlue(),
                        parked == 1 ? QStringLiteral("1 aparcada") : QString::number(parked) + QStringLiteral(" aparcadas")};
    if (item == SidebarItem::queues && queueWaiting >= 1)
        return TabBadge{queueWaiting, ui::Color::warning(), QString::number(queueWaiting) + QStringLiteral(" esperando")};
    return std::nullopt;
}

void MainSidebarView::rebuildRows()
{
    // The rows are destroyed at once, so pointers got earlier from row() or sectionRows() dangle
    // from here on.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (AppSection s : m_nav->visibleSections()) {
        auto *r = new SectionRow(s, m_rowBox->parentWidget());
        // `s` is captured by value, so each row keeps its own section after the loop has moved on.
        // The connection goes when its row is deleted.
        connect(r, &QAbstractButton::clicked, m_nav, [this, s] { m_nav->selectSection(s); });
        m_rowBox->addWidget(r);
        m_rows.append(r);
    }
    // New rows know neither the selection nor the counts, so both are filled in straight away.
    refreshRows();
}

// Brings every row in line with the current selection and counts. It can be called for each
// counter signal, because setSelected and setBadges return early when their values haven't
// changed.
void MainSidebarView::refreshRows()
{
    const auto current = m_nav->currentSection();
    const int chats = m_unread->chatsPending();
    const int voice = m_unread->voiceUnread();
    const auto &counters = m_operatorSidebar->state();
    for (SectionRow *r : m_rows) {
        r->setSelected(current == r->section());
        QList<QPair<int, QColor>> badges;
        switch (r->section()) {
        case AppSection::switchboard:
            // Both entries are appended even at zero, since setBadges leaves those out. Their
            // order is the order on screen: ringing calls first, then queue alerts.
            badges.append({counters.ringing, ui::Color::alert()});
            badges.append({counters.queueAlerts, ui::Color::warning()});
            break;
        case AppSection::conversations:
            badges.append({chats, ui::Hue::whatsappGreen()});
            break;
        case AppSection::calls:
            badges.append({voice, ui::Color::brand()});
            break;
        default:
            break;
        }
        r->setBadges(badges, sectionSummary(r->section(), counters.ringing, counters.queueAlerts, chats, voice));
    }
}

QList<SectionRow *> MainSidebarView::sectionRows() const
{
    return m_rows;
}

// Null when the section has no row at the moment, so the caller has to check the result.
SectionRow *MainSidebarView::row(AppSection section) const
{
    for (SectionRow *r : m_rows) {
        if (r->section() == section)
            return r;
    }
    return nullptr;
}

bool MainSidebarView::operatorChipVisible() const
{
    // Reads the chip's own hidden flag, which gives the right answer even while the window isn't
    // on screen.
    return !m_chip->isHidden();
}

QWidget *MainSidebarView::currentScreen() const
{
    return m_stack->currentWidget();
}

// Returns the item's screen and creates it the first time. Screens are kept in m_screens and in
// the stack, so one that is left keeps its state until it is shown again. The result isn't null:
// the last fallback is an empty-state view.
QWidget *MainSidebarView::screenFor(SidebarItem item)
{
    // History and calls share one screen. Folding them into one key here keeps a second copy from
    // being made, and gives the screen the object name of the calls item under both.
    if (item == SidebarItem::history)
        item = SidebarItem::calls;
    if (QWidget *w = m_screens.value(int(item)))
        return w;
    QWidget *w = m_c.screenFactory ? m_c.screenFactory(item, m_stack) : nullptr;
    // The factory comes first; only when it is missing or returns null is the log view made here,
    // and after that the placeholder for any other item.
    if (!w && item == SidebarItem::activityLog)
        w = new ActivityLogView(*m_c.log, *m_c.navigation, m_stack);
    if (!w)
        w = new EmptyStateView(MainNavigation::icon(MainNavigation::sectionOf(item)), sidebar::tabTitle(item),
                               QStringLiteral("Esta pantalla llegará pronto a Corvalto."), m_stack);
    w->setObjectName(QStringLiteral("screen-") + sidebar::rawValue(item));
    // showSelection makes the screen current through setCurrentWidget, which requires it to be in
    // the stack already.
    m_stack->addWidget(w);
    m_screens.insert(int(item), w);
    return w;
}

void MainSidebarView::showSelection()
{
    const auto selected = m_nav->selectedItem();
    QWidget *screen = selected ? screenFor(*selected) : m_placeholder;
    // Compared before the swap, because afterwards the answer would be lost. Going from calls to
    // history finds the same screen, so this is false and the focus stays where it is.
    const bool changed = m_stack->currentWidget() != screen;
    m_stack->setCurrentWidget(screen);
    // A new screen takes the keys into its list or cards, not onto the
    // first button the stack finds; keys on the tabs or the sidebar (where
    // the switch was made) stay there.
    if (changed && isVisible()) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == window() || m_stack->isAncestorOf(focus))
            focusScreen();
    }
    m_topBar->setTabs(m_nav->currentTabs(), selected);
    // A screen with a subtitle (the log's "N eventos") shows it by the tabs.
    disconnect(m_subtitleLink);
    // Hidden screens stay alive and go on emitting, so m_subtitleLink holds the link to the shown
    // one alone; dropping it first keeps an old screen from overwriting the new subtitle. Each
    // branch sets the present text before connecting, as the signal covers only later changes.
    if (auto *log = qobject_cast<ActivityLogView *>(screen)) {
        m_topBar->setSubtitle(log->subtitle());
        m_subtitleLink = connect(log, &ActivityLogView::subtitleChanged, m_topBar, &MainTopBar::setSubtitle);
    } else if (auto *pad = qobject_cast<DialpadView *>(screen)) {
        m_topBar->setSubtitle(pad->subtitle());
        m_subtitleLink = connect(pad, &DialpadView::subtitleChanged, m_topBar, &MainTopBar::setSubtitle);
    } else if (auto *contacts = qobject_cast<ContactsView *>(screen)) {
        m_topBar->setSubtitle(contacts->subtitle());
        m_subtitleLink = connect(contacts, &ContactsView::subtitleChanged, m_topBar, &MainTopBar::setSubtitle);
    } else if (auto *inbox = qobject_cast<WAInboxView *>(screen)) {
        m_topBar->setSubtitle(inbox->unreadSubtitle());
        m_subtitleLink = connect(inbox, &WAInboxView::subtitleChanged, m_topBar, &MainTopBar::setSubtitle);
    } else if (auto *settings = qobject_cast<SettingsView *>(screen)) {
        m_topBar->setSubtitle(settings->windowSubtitle());
        m_subtitleLink = connect(settings, &SettingsView::subtitleChanged, m_topBar, &MainTopBar::setSubtitle);
    } else {
        // Clears the text the previous screen left in the bar.
        m_topBar->setSubtitle(QString());
    }
    refreshRows();
    // Comes last, so listeners find the stack, the tabs, the subtitle and the rows already
    // matching the selection.
    Q_EMIT screenChanged(selected);
}

// Prepares the window for a demo picture; it does nothing unless demo mode is on and a section was
// asked for. "call" and "callbar" also place the demo call, while other values only size and
// centre the window.
void MainSidebarView::applyDemoScreenshot()
{
    if (!m_c.demoActive || !m_c.demoActive() || !m_c.screenshotSection)
        return;
    const auto shot = m_c.screenshotSection();
    if (!shot)
        return;
    // Called from showEvent, so the resize waits for the event loop to let the show finish. With
    // `this` as the context, the timers here are dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        QWidget *w = window();
        w->resize(1440, 900);
        if (QScreen *screen = w->screen())
            w->move(screen->availableGeometry().center() - QPoint(720, 450));
    });
    if (*shot == QLatin1String("call") && m_c.placeDemoCall)
        QTimer::singleShot(800, this, [this] { m_c.placeDemoCall(); });
    // The own-call bar alone: the demo call with the in-call panel shut.
    if (*shot == QLatin1String("callbar") && m_c.placeDemoCall)
        QTimer::singleShot(300, this, [this] {
            // placeDemoCall leaves the call bar expanded, so it can be folded only after this
            // call.
            m_c.placeDemoCall();
            m_c.navigation->setCallBarExpanded(false);
        });
}

void MainSidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window, and need no
    // setup. Each show made by the program passes this point, so the steps below can run more than
    // once.
    if (event->spontaneous())
        return;
    applyDemoScreenshot();
    m_c.console->installKeyMonitor();
    // Takes over the flag as it stands now; without provisioning the window is not in operator
    // mode.
    m_nav->setOperatorMode(m_c.provisioning ? m_c.provisioning->operatorEnabled() : false);
}

QSplitter *MainSidebarView::splitter() const
{
    return m_splitter;
}

QWidget *MainSidebarView::sidebarColumn() const
{
    // Index 0 is the sidebar because the constructor adds it to the splitter before the content.
    return m_splitter->widget(0);
}

// Tells whether the shown screen displays call errors itself. The selection must be calls or
// history, which share a screen, and the screen has to carry the property; an unset property reads
// as false, and so does having no selection.
bool MainSidebarView::showsCallErrorsInline() const
{
    const auto selected = m_nav->selectedItem();
    if (selected != SidebarItem::calls && selected != SidebarItem::history)
        return false;
    const QWidget *screen = currentScreen();
    return screen && screen->property(kShowsCallErrorsProperty).toBool();
}

void MainSidebarView::keyPressEvent(QKeyEvent *event)
{
    // The key gets here when the focused child has ignored it, since Qt hands unaccepted keys up
    // to the parent. A bare Escape then moves the focus into the screen, and accepting it stops it
    // from travelling further up.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        focusScreen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Gives the keys to the shown screen itself; if the screen has a focus proxy, Qt passes the focus
// on to that widget. It serves Escape, the call bar's keysLeft signal and showSelection.
void MainSidebarView::focusScreen()
{
    if (QWidget *screen = m_stack->currentWidget())
        screen->setFocus(Qt::OtherFocusReason);
}

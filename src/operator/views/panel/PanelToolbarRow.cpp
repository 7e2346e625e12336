/*
 * Builds the row of controls above the panel and turns each use of them into an edit of the layout
 * store or a call on the console. The controls don't update themselves: layoutChanged and
 * panelChanged both lead to refresh(), which reads the state again and sets pickers, labels and
 * visibility from it. Layout edits mostly pass through assign(), which copies the layout, changes
 * the copy and stores it. The menus are rebuilt whenever they are about to show, and their
 * handlers look up the store again when an entry is chosen. After a refresh or a resize,
 * updateCompact() decides whether titles still fit.
 */
#include "operator/views/panel/PanelToolbarRow.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelSorting.h"
#include "operator/PanelStore.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/panel/PanelMenuStyle.h"
#include "operator/views/panel/PanelSearchField.h"
#include "operator/views/panel/PanelSegmentPicker.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>

#include <span>

namespace {

// A menu entry as plain constants: an enum value cast to int, a UTF-8 title and a symbol name. The
// title goes through fromUtf8 because of its accents, whereas menuIcon() reads the symbol as
// Latin-1.
struct Choice {
    int value;
    const char *title;
    const char *symbol;
};

constexpr Choice kGroupChoices[] = {
    {int(GroupMode::department), "Departamento", "building.2.fill"},
    {int(GroupMode::type), "Tipo", "square.grid.2x2.fill"},
    {int(GroupMode::status), "Estado", "circle.hexagongrid.fill"},
    {int(GroupMode::custom), "Grupos propios", "folder.fill"},
    {int(GroupMode::none), "Sin agrupar", "rectangle.grid.1x2"},
};
constexpr Choice kSortChoices[] = {
    {int(SortMode::status), "Estado", "circle.hexagongrid.fill"},
    {int(SortMode::name), "Nombre", "textformat.abc"},
    {int(SortMode::number), "Número", "number"},
    {int(SortMode::recent), "Actividad reciente", "clock.arrow.circlepath"},
};
constexpr Choice kDensityChoices[] = {
    {int(PanelDensity::compact), "Compacta", "square.grid.3x3.fill"},
    {int(PanelDensity::comfortable), "Cómoda", "square.grid.2x2.fill"},
    {int(PanelDensity::large), "Grande", "rectangle.grid.1x2.fill"},
};

QIcon menuIcon(const char *symbol)
{
    return ui::iconSet(QString::fromLatin1(symbol), ui::Color::textPrimary(), 14);
}

// A single ampersand in an action's text marks a mnemonic and isn't shown, so "A&B" becomes "A&&B"
// and reads as "A&B" in the menu.
QString escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QMenu *styledMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    PanelMenuStyle::apply(*menu);
    return menu;
}

// A submenu of exclusive, checked choices; `pick` runs with the chosen value.
void addPicker(QMenu &menu, const QString &title, std::span<const Choice> choices, int current,
               const std::function<void(int)> &pick)
{
    QMenu *sub = menu.addMenu(title);
    sub->setFont(menu.font());
    PanelMenuStyle::apply(*sub);
    auto *group = new QActionGroup(sub);
    // Exclusivity unchecks the former choice when another is clicked. If `current` matches no
    // entry, the submenu opens with none checked.
    group->setExclusive(true);
    for (const Choice &c : choices) {
        QAction *a = sub->addAction(menuIcon(c.symbol), QString::fromUtf8(c.title));
        a->setCheckable(true);
        a->setChecked(c.value == current);
        a->setData(c.value);
        group->addAction(a);
        const int value = c.value;
        // Both values are captured by copy: `pick` refers to a temporary of the caller that is
        // gone long before anyone clicks. triggered, unlike toggled, doesn't fire when code calls
        // setChecked().
        QObject::connect(a, &QAction::triggered, sub, [pick, value] { pick(value); });
    }
}

OperatorChipButton::Look menuLook(const QString &symbol)
{
    OperatorChipButton::Look look;
    look.symbol = symbol;
    look.trailingSymbol = QStringLiteral("chevron.down");
    look.font = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
    look.foreground = ui::Color::textSecondary();
    look.fill = Qt::transparent;
    look.radius = ui::Radius::r7;
    look.padding = ui::margins(ui::Space::s7, ui::Space::s5);
    look.symbolSize = ui::Size::icon12;
    look.trailingSize = ui::Size::icon8;
    return look;
}

} // namespace

// These are borrowed pointers; the row never deletes them, so the console and its store must stay
// valid while the row uses them.
PanelToolbarRow::Services PanelToolbarRow::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    return s;
}

// The menus are made here with the row as their parent, while the controls start as null and are
// made in the body. Service, store and console may each be null: without a console there is no
// search field, and without a store the layout edits do nothing.
PanelToolbarRow::PanelToolbarRow(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_mode(nullptr)
    , m_view(nullptr)
    , m_options(nullptr)
    , m_hidden(nullptr)
    , m_help(nullptr)
    , m_optionsMenu(styledMenu(this))
    , m_hiddenMenu(styledMenu(this))
    , m_helpMenu(styledMenu(this))
{
    setObjectName(QStringLiteral("panelToolbarRow"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::s10);
    if (m_s.console) {
        m_search = new PanelSearchField(m_s.console->search(), m_s.console, this);
        row->addWidget(m_search, 0, Qt::AlignVCenter);
    }
    row->addSpacing(ui::Space::s8);
    // The stretch takes up the spare width, which keeps the search at the left and the other
    // controls at the right.
    row->addStretch(1);

    // Made after the search field, so that the focus chain runs left to right.
    m_mode = new PanelSegmentPicker({{int(ConsoleExperience::reception), QStringLiteral("Recepción"),
                                      QStringLiteral("person.crop.square.fill")},
                                     {int(ConsoleExperience::switchboard), QStringLiteral("Centralita"),
                                      QStringLiteral("square.grid.3x3.square")}},
                                    this);
    // The false in each segment turns its title off for good, so this picker is as wide in full
    // form as in compact form and updateCompact() leaves it alone.
    m_view = new PanelSegmentPicker({{int(PanelViewMode::grid), QStringLiteral("Rejilla"), QStringLiteral("square.grid.2x2"), false},
                                     {int(PanelViewMode::columns), QStringLiteral("Columnas"),
                                      QStringLiteral("rectangle.split.3x1"), false},
                                     {int(PanelViewMode::wall), QStringLiteral("Muro"), QStringLiteral("circle.grid.3x3.fill"), false}},
                                    this);
    m_options = new OperatorChipButton(QStringLiteral("Opciones"), menuLook(QStringLiteral("slider.horizontal.3")), this);
    m_hidden = new OperatorChipButton(QString(), menuLook(QStringLiteral("eye.slash")), this);
    OperatorChipButton::Look helpLook = menuLook(QStringLiteral("questionmark.circle"));
    // Help shows a symbol only: no chevron, no text, and hence no spacing between them.
    helpLook.trailingSymbol.clear();
    helpLook.symbolSize = ui::Size::icon14;
    helpLook.spacing = ui::Space::none;
    helpLook.padding = QMargins(ui::Space::s5, ui::Space::s5, ui::Space::s3, ui::Space::s5);
    m_help = new OperatorChipButton(QString(), helpLook, this);

    m_mode->setObjectName(QStringLiteral("modePicker"));
    m_mode->setToolTip(QStringLiteral(
        "Recepción: fichas grandes para oficinas pequeñas · Centralita: departamentos y filtros para empresas grandes"));
    m_mode->setAccessibleName(QStringLiteral("Modo"));
    // Only passes the request on. The picker shows the new mode once refresh() finds it in the
    // panel's data.
    connect(m_mode, &PanelSegmentPicker::picked, this, [this](int v) {
        if (m_s.console)
            m_s.console->setExperience(ConsoleExperience(v));
    });
    m_view->setObjectName(QStringLiteral("viewPicker"));
    m_view->setToolTip(QStringLiteral("Rejilla, Columnas por grupo o Muro (wallboard)"));
    m_view->setAccessibleName(QStringLiteral("Vista"));
    connect(m_view, &PanelSegmentPicker::picked, this,
            [this](int v) { assign([v](OperatorLayout &l) { l.viewMode = PanelViewMode(v); }); });

    m_options->setObjectName(QStringLiteral("optionsMenu"));
    m_options->setToolTip(QStringLiteral("Agrupar, ordenar, densidad y secciones"));
    m_hidden->setObjectName(QStringLiteral("hiddenMenu"));
    m_hidden->setToolTip(QStringLiteral("Extensiones ocultas del panel: elige cuál volver a mostrar"));
    m_help->setObjectName(QStringLiteral("helpMenu"));
    m_help->setToolTip(QStringLiteral("Ayuda y atajos de teclado"));
    m_help->setAccessibleName(QStringLiteral("Ayuda"));

    // Filling on aboutToShow means that a menu opens with current entries, and that nothing has to
    // be kept up to date while it is closed.
    connect(m_optionsMenu, &QMenu::aboutToShow, this, &PanelToolbarRow::fillOptionsMenu);
    connect(m_hiddenMenu, &QMenu::aboutToShow, this, &PanelToolbarRow::fillHiddenMenu);
    connect(m_helpMenu, &QMenu::aboutToShow, this, &PanelToolbarRow::fillHelpMenu);
    connect(m_options, &QAbstractButton::clicked, this, [this] { popup(m_options, m_optionsMenu); });
    connect(m_hidden, &QAbstractButton::clicked, this, [this] { popup(m_hidden, m_hiddenMenu); });
    connect(m_help, &QAbstractButton::clicked, this, [this] { popup(m_help, m_helpMenu); });

    for (QWidget *w : std::initializer_list<QWidget *>{m_mode, m_view, m_options, m_hidden, m_help})
        row->addWidget(w, 0, Qt::AlignVCenter);

    if (m_s.store)
        connect(m_s.store, &OperatorLayoutStore::layoutChanged, this, &PanelToolbarRow::refresh);
    if (m_s.console)
        connect(&m_s.console->panelStore(), &PanelStore::panelChanged, this, &PanelToolbarRow::refresh);
    // Sets the first state. It has to come after all controls exist, since refresh() uses them
    // without null checks.
    refresh();
}

// Without a console the callers get a shared, default-built panel, so they need no check of their
// own. The result is a reference into the store's data, not a copy.
const PanelData &PanelToolbarRow::panel() const
{
    static const PanelData none;
    return m_s.console ? m_s.console->panelStore().panel() : none;
}

// Edits a copy and hands back the whole layout, so fields that `edit` doesn't touch keep their
// current values. The layout is read at the moment of the call, which keeps a menu opened earlier
// from writing back old settings.
void PanelToolbarRow::assign(const std::function<void(OperatorLayout &)> &edit)
{
    if (!m_s.store)
        return;
    OperatorLayout layout = m_s.store->layout();
    edit(layout);
    m_s.store->setLayout(layout);
}

// Opens the menu 4 pixels below the button, aligned with its left edge: for a button 28 high, at y
// = 32 in the button's coordinates. popup() returns at once instead of waiting for a choice.
void PanelToolbarRow::popup(OperatorChipButton *button, QMenu *menu)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

// Setting the pickers here can't loop back into the store, because setValue() doesn't emit
// picked(). "Vista" and "Opciones" appear in switchboard mode only, and the hidden-extensions
// button only while something is hidden: three numbers give "Ocultas (3)", none hides it.
void PanelToolbarRow::refresh()
{
    const PanelData &p = panel();
    const bool switchboard = p.experience == ConsoleExperience::switchboard;
    m_mode->setValue(int(p.experience));
    m_view->setVisible(switchboard);
    m_options->setVisible(switchboard);
    const qsizetype hidden = m_s.store ? m_s.store->layout().hidden.size() : 0;
    if (m_s.store)
        m_view->setValue(int(m_s.store->layout().viewMode));
    const QString label = QStringLiteral("Ocultas (%1)").arg(hidden);
    m_hidden->setText(label);
    m_hidden->setAccessibleName(label);
    m_hidden->updateGeometry();
    m_hidden->setVisible(hidden > 0);
    // Last, because the natural width depends on the visibility and the label set above.
    updateCompact();
}

void PanelToolbarRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateCompact();
}

// The width the row would need with its titles shown, whatever its present form. If it shrank
// along with the compact form, the row would seem to fit again and flip back and forth. Hence
// "Modo" is asked for its full width, and the missing text of "Opciones" is added back while
// compact.
int PanelToolbarRow::naturalWidth() const
{
    const QFontMetrics fm(m_options->look().font);
    int w = (m_search ? m_search->minimumSizeHint().width() : 0) + 8 + m_mode->widthFor(false);
    int items = m_search ? 2 : 1;
    // isHidden() rather than !isVisible(): before the window is shown no child is visible, yet
    // those not explicitly hidden still need their room.
    if (!m_view->isHidden()) {
        w += m_view->sizeHint().width();
        ++items;
    }
    if (!m_options->isHidden()) {
        w += m_options->sizeHint().width() + (m_compact ? fm.horizontalAdvance(QStringLiteral("Opciones")) + 5 : 0);
        ++items;
    }
    for (QWidget *b : {static_cast<QWidget *>(m_hidden), static_cast<QWidget *>(m_help)}) {
        if (!b->isHidden()) {
            w += b->sizeHint().width();
            ++items;
        }
    }
    // One spacing is counted per item: search, "Modo", "Vista", "Opciones" and help make five.
    return w + items * layout()->spacing();
}

void PanelToolbarRow::updateCompact()
{
    // With a natural width of 640, a row 639 wide turns compact and one exactly 640 wide keeps its
    // titles.
    const bool compact = width() < naturalWidth();
    if (compact == m_compact)
        return;
    // Stored before the controls change, so that a resize caused by those changes already finds
    // the new state and stops at the check above.
    m_compact = compact;
    m_mode->setCompact(compact);
    OperatorChipButton::Look look = m_options->look();
    look.spacing = compact ? ui::Space::s2 : ui::Space::s5;
    m_options->setLook(look);
    m_options->setText(compact ? QString() : QStringLiteral("Opciones"));
    // The text is empty in compact form, so the name for assistive technologies is set separately.
    m_options->setAccessibleName(QStringLiteral("Opciones"));
}

QList<PanelToolbarRow::HiddenItem> PanelToolbarRow::hiddenItems(const QSet<QString> &hidden,
                                                                const OperatorService &service)
{
    QList<HiddenItem> items;
    items.reserve(hidden.size());
    for (const QString &number : hidden) {
        // A hidden number can outlive its extension. It still gets an entry, under the bare
        // number, so that it can be shown again.
        const std::optional<OperatorExtensionDTO> ext = service.extension(number);
        QString name;
        if (!ext)
            name = number;
        else if (looksLikeName(ext->name))
            name = ext->name + QStringLiteral(" (") + ext->shortNumber() + QLatin1Char(')');
        else
            name = QStringLiteral("Ext. ") + ext->shortNumber();
        items.append({number, name});
    }
    // A QSet has no defined order, so the sort is what gives the menu its order. It compares the
    // label as displayed, not the extension's number.
    stableSort(items, [](const HiddenItem &a, const HiddenItem &b) { return compareFavoriteNumbers(a.name, b.name); });
    return items;
}

// Works on its own copy of the layout and leaves storing it to the caller. A panel without
// sections gives the layout back unchanged.
OperatorLayout PanelToolbarRow::withAllSectionsFolded(OperatorLayout layout, const PanelData &panel, bool folded)
{
    for (const PanelSection &s : panel.sections)
        layout.setSectionCollapsed(s.id, folded);
    return layout;
}

// The reference to the stored layout serves only to mark the current choices while filling. The
// handlers don't capture it; they go through the store again when they run.
void PanelToolbarRow::fillOptionsMenu()
{
    m_optionsMenu->clear();
    if (!m_s.store)
        return;
    const OperatorLayout &layout = m_s.store->layout();
    addPicker(*m_optionsMenu, QStringLiteral("Agrupar por"), kGroupChoices, int(layout.groupMode),
              [this](int v) { assign([v](OperatorLayout &l) { l.groupMode = GroupMode(v); }); });
    addPicker(*m_optionsMenu, QStringLiteral("Ordenar por"), kSortChoices, int(layout.sortMode),
              [this](int v) { assign([v](OperatorLayout &l) { l.sortMode = SortMode(v); }); });
    // The checked entry is the density in effect for this number of users, which need not be the
    // layout's own density field.
    addPicker(*m_optionsMenu, QStringLiteral("Densidad"), kDensityChoices,
              int(m_s.store->effectiveDensity(panel().userCount)), [this](int v) {
                  // Two assignments, as the store expects: the density, then the fact it was chosen.
                  assign([v](OperatorLayout &l) { l.density = PanelDensity(v); });
                  assign([](OperatorLayout &l) { l.densityChosen = true; });
              });
    if (panel().autoGrouped) {
        QAction *apart = m_optionsMenu->addAction(QStringLiteral("Desconectadas aparte, al final"));
        apart->setCheckable(true);
        apart->setChecked(layout.groupOffline);
        // Connected after setChecked(), because toggled also fires for changes made by code and
        // merely opening the menu would then write to the store.
        connect(apart, &QAction::toggled, this,
                [this](bool on) { assign([on](OperatorLayout &l) { l.groupOffline = on; }); });
    }
    m_optionsMenu->addSeparator();
    for (const bool fold : {true, false}) {
        QAction *a = m_optionsMenu->addAction(fold ? QStringLiteral("Plegar todas las secciones")
                                                   : QStringLiteral("Desplegar todas las secciones"));
        // Reads the panel's sections at the click, not at the opening, and folds or unfolds them
        // all with a single setLayout().
        connect(a, &QAction::triggered, this, [this, fold] {
            if (m_s.store)
                m_s.store->setLayout(withAllSectionsFolded(m_s.store->layout(), panel(), fold));
        });
    }
}

void PanelToolbarRow::fillHiddenMenu()
{
    m_hiddenMenu->clear();
    if (!m_s.store || !m_s.service)
        return;
    const QList<HiddenItem> items = hiddenItems(m_s.store->layout().hidden, *m_s.service);
    for (const HiddenItem &item : items) {
        QAction *a = m_hiddenMenu->addAction(menuIcon("eye"), escaped(QStringLiteral("Mostrar ") + item.name));
        a->setData(item.number);
        // A copy for the handler, since `items` is gone once this function returns.
        const QString number = item.number;
        connect(a, &QAction::triggered, this, [this, number] {
            // The menu may be older than the layout: only bring back what is still hidden.
            if (m_s.store && m_s.store->layout().hidden.contains(number))
                m_s.store->toggleHidden(number);
        });
    }
    // With a single entry "Mostrar todas" would do the same as that entry, so it appears from two
    // on.
    if (items.size() >= 2) {
        m_hiddenMenu->addSeparator();
        QAction *all = m_hiddenMenu->addAction(menuIcon("eye"), QStringLiteral("Mostrar todas"));
        connect(all, &QAction::triggered, this, [this] { assign([](OperatorLayout &l) { l.hidden.clear(); }); });
    }
}

// The handlers below use the console without a check; this early return is what allows it, as no
// entry exists without a console.
void PanelToolbarRow::fillHelpMenu()
{
    m_helpMenu->clear();
    if (!m_s.console)
        return;
    // The key names are only part of the label, spelled the platform's way, such as "Ctrl+/" on
    // Windows. No shortcut is registered on the action here.
    const QString shortcuts = QKeySequence(Qt::CTRL | Qt::Key_Slash).toString(QKeySequence::NativeText);
    QAction *keys = m_helpMenu->addAction(menuIcon("keyboard"), QStringLiteral("Atajos de teclado  ") + shortcuts);
    connect(keys, &QAction::triggered, this, [this] { m_s.console->navigation().setShowShortcuts(true); });
    QAction *tips = m_helpMenu->addAction(menuIcon("lightbulb"), QStringLiteral("Consejos de uso"));
    connect(tips, &QAction::triggered, this, [this] { m_s.console->navigation().setShowTips(true); });
    // Both conditions are needed: reception mode hides the view picker but leaves the layout's
    // view mode as it was, so it may still say wall there.
    const bool wall = m_s.store && m_s.store->layout().viewMode == PanelViewMode::wall;
    if (wall && panel().experience == ConsoleExperience::switchboard) {
        m_helpMenu->addSeparator();
        const QString tvKeys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F).toString(QKeySequence::NativeText);
        QAction *tv = m_helpMenu->addAction(menuIcon("tv"), QStringLiteral("Modo TV (pantalla completa)  ") + tvKeys);
        connect(tv, &QAction::triggered, this, [this] { m_s.console->setTVMode(true, true); });
    }
}

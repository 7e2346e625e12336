/*
 * Builds the operator screen and keeps it in step with the console, the layout store and the
 * service. Their signals lead to refresh(), which reads the connection, the panel data and the
 * layout, settles m_state and puts one page into the stacked area. The inspector and the two
 * dialogs follow values held by the console: closing one clears its value there, and the signal
 * that comes back brings the screen in line. The services are borrowed pointers; the constructor
 * already uses the service, the store and the console, so these must be set beforehand.
 */
#include "operator/views/panel/OperatorPanelView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/PanelStore.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/cards/ExtensionDetailInspector.h"
#include "operator/views/panel/ConnectionBanner.h"
#include "operator/views/panel/FavoritesStrip.h"
#include "operator/views/panel/OperatorPanelDialogs.h"
#include "operator/views/panel/OperatorPanelHeader.h"
#include "operator/views/panel/PanelFilterRow.h"
#include "operator/views/panel/PanelSections.h"
#include "operator/views/panel/PanelSearchField.h"
#include "operator/views/panel/PanelToolbarRow.h"
#include "operator/views/wallboard/WallboardView.h"
#include "ui/Metrics.h"
#include "ui/RemoteImages.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/CardDivider.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Setting the palette alone paints nothing on a plain widget; the automatic background fill makes
// the colour show.
void fill(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// A message with a button under it, centred in the area.
QWidget *centredPage(EmptyStateView *view, PillButton *button, int spacing, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(ui::margins(ui::Space::s24));
    v->setSpacing(spacing);
    v->addStretch(1);
    v->addWidget(view, 0, Qt::AlignHCenter);
    v->addWidget(button, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return page;
}

// Fits any services struct that has service, store and console members. Its other members stay as
// S leaves them, so the caller sets what else is needed, as the constructor does with the
// wallboard's clock.
template <typename S>
S viewServices(const OperatorPanelView::Services &s)
{
    S out;
    out.service = s.service;
    out.store = s.store;
    out.console = s.console;
    return out;
}

} // namespace

OperatorPanelView::Services OperatorPanelView::Services::of(OperatorConsole &console, LiveTicker &ticker,
                                                            PulseDriver &pulse, RemoteImages &images)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    s.ticker = &ticker;
    s.pulse = &pulse;
    // The tray and the strip build their own services from the console; the ticker and the pulse
    // come from the caller and are added afterwards. The tray, the strip and the cards thus share
    // one ticker.
    s.tray = IncomingTrayView::Services::of(console);
    s.tray.ticker = &ticker;
    s.tray.pulse = &pulse;
    s.strip = ParkedStrip::Services::of(console);
    s.strip.ticker = &ticker;
    s.images = &images;
    return s;
}

// m_watch is built from *m_s.service, so m_s has to be initialised first and its service must not
// be null. The body builds the pages, connects the signals and then reads the current state once.
OperatorPanelView::OperatorPanelView(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(std::move(services))
    , m_watch(new PanelConnectionWatch(*m_s.service, this))
{
    setObjectName(QStringLiteral("operatorPanelView"));
    setWindowTitle(QStringLiteral("Centralita"));
    fill(this, ui::Color::appBackground());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    auto *column = new QVBoxLayout;
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    row->addLayout(column, 1);

    // ---- header block ----
    m_headerBlock = new QWidget(this);
    auto *head = new QVBoxLayout(m_headerBlock);
    head->setContentsMargins({});
    head->setSpacing(ui::Space::none);
    auto *rows = new QWidget(m_headerBlock);
    fill(rows, ui::Color::surface());
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s11));
    rowsLayout->setSpacing(ui::Space::s10);
    auto *toolbar = new PanelToolbarRow(viewServices<PanelToolbarRow::Services>(m_s), rows);
    rowsLayout->addWidget(toolbar);
    // Escape in the search hands the keys back to the cards.
    connect(toolbar->searchField(), &PanelSearchField::keysLeft, this, &OperatorPanelView::passFocusToArea);
    rowsLayout->addWidget(new PanelFilterRow(viewServices<PanelFilterRow::Services>(m_s), rows));
    head->addWidget(rows);
    head->addWidget(new CardDivider(0, m_headerBlock));
    head->addWidget(new ConnectionBanner(viewServices<ConnectionBanner::Services>(m_s), m_headerBlock));
    auto *calls = new OperatorPanelHeader(m_s.tray, m_s.strip, m_headerBlock);
    head->addWidget(calls);
    // The last incoming card went with the keys: the cards take them.
    connect(calls->tray(), &IncomingTrayView::keysLeft, this, &OperatorPanelView::passFocusToArea);
    head->addWidget(new CardDivider(0, m_headerBlock));
    // The strip and the divider under it share this block, so refresh() hides both with one call
    // and no stray line remains.
    m_favoritesBlock = new QWidget(m_headerBlock);
    auto *favLayout = new QVBoxLayout(m_favoritesBlock);
    favLayout->setContentsMargins({});
    favLayout->setSpacing(ui::Space::none);
    m_favorites = new FavoritesStrip(viewServices<FavoritesStrip::Services>(m_s), m_favoritesBlock);
    favLayout->addWidget(m_favorites);
    favLayout->addWidget(new CardDivider(0, m_favoritesBlock));
    head->addWidget(m_favoritesBlock);
    column->addWidget(m_headerBlock);

    // ---- panel area ----
    m_area = new QStackedWidget(this);
    // The pages' own minimums (an empty state's illustration) must not squeeze
    // the incoming calls above them in a short window: the area gives way.
    m_area->setMinimumHeight(120);
    column->addWidget(m_area, 1);
    m_loading = new LoadingView(QStringLiteral("Conectando con la centralita…"), m_area);
    // Starts without texts: refresh() fills in either the failure or the no-extensions message
    // before showing the page.
    m_empty = new EmptyStateView(QString(), QString(), QString(), m_area);
    m_retry = new PillButton(QStringLiteral("Reintentar ahora"), ui::Color::brand(), true, false, m_area);
    m_retry->setSymbol(QStringLiteral("arrow.clockwise"));
    m_emptyPage = centredPage(m_empty, m_retry, 14, m_area);
    m_noMatch = new EmptyStateView(QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("Nadie coincide"),
                                   QString(), m_area);
    m_clearFilters = new PillButton(QStringLiteral("Quitar filtros"), ui::Color::brand(), false, false, m_area);
    m_clearFilters->setSymbol(QStringLiteral("xmark.circle"));
    m_noMatchPage = centredPage(m_noMatch, m_clearFilters, 12, m_area);
    m_noMatchPage->setMinimumHeight(260);
    for (PillButton *b : {m_retry, m_clearFilters}) {
        b->setFocusPolicy(Qt::StrongFocus);
        ui::FocusRing::install(b, ui::RingShape::capsule);
    }

    PanelCardGrid::Hooks hooks;
    // The hooks capture the store pointer and not this view. They write to the store, and the
    // cards change when layoutChanged leads to refresh().
    hooks.toggleSection = [store = m_s.store](const QString &key) { store->toggleSection(key); };
    hooks.moveGroup = [store = m_s.store](const QString &key, const QString &target) { store->moveGroup(key, target); };
    ExtensionCardView::Services cards;
    cards.console = m_s.console;
    cards.store = m_s.store;
    cards.service = m_s.service;
    cards.ticker = m_s.ticker;
    cards.pulse = m_s.pulse;
    m_grid = new PanelCardGrid(cards, std::move(hooks), m_area);
    WallboardView::Services wall = viewServices<WallboardView::Services>(m_s);
    wall.clock = &m_s.console->clock();
    m_wall = new WallboardView(wall, WallboardView::Appearance::window, m_area);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *page : {static_cast<QWidget *>(m_loading), m_emptyPage, m_noMatchPage,
                          static_cast<QWidget *>(m_grid), static_cast<QWidget *>(m_wall)})
        m_area->addWidget(page);
    m_area->setCurrentWidget(m_loading);
    // A click on the panel's background hands the keys to its cards; Tab
    // does not stop here (it would skip everything up to the cards).
    setFocusPolicy(Qt::ClickFocus);
    // A page change takes the keys along when they were with the panel's
    // area (never from the search field or the inspector).
    connect(m_area, &QStackedWidget::currentChanged, this, [this] {
        // With no focused widget at all, none of the tests below holds and the focus is left
        // alone.
        QWidget *f = QApplication::focusWidget();
        if (f == this || f == m_area || (f && m_area->isAncestorOf(f)))
            passFocusToArea();
    });

    // ---- inspector ----
    m_inspectorDivider = new QWidget(this);
    m_inspectorDivider->setFixedWidth(ui::Size::hairline);
    fill(m_inspectorDivider, ui::Color::divider());
    // Hidden until refreshInspector() has an extension to show beside it.
    m_inspectorDivider->hide();
    row->addWidget(m_inspectorDivider);

    // ---- wiring ----
    connect(m_retry, &QAbstractButton::clicked, this, [this] {
        // One refresh; the published state moves the view on by itself.
        if (m_retrying)
            return;
        // Further clicks are ignored until the running refresh has ended, whatever its outcome on
        // the connection.
        m_retrying = true;
        // The pointers are passed as parameters and not captured: a coroutine keeps its parameters
        // in its own frame, while the captures would go with the temporary lambda at the end of
        // this statement.
        [](QPointer<OperatorPanelView> self, QPointer<OperatorService> service) -> QCoro::Task<> {
            if (service)
                co_await service->refresh();
            // The view may have been destroyed during the wait, so the guarded pointer is checked
            // before the flag is touched.
            if (self)
                self->m_retrying = false;
        }(this, m_s.service);
    });
    connect(m_clearFilters, &QAbstractButton::clicked, m_s.console, &OperatorConsole::clearFilters);
    connect(m_watch, &PanelConnectionWatch::changed, this, [this](const PanelConnection &now) {
        refresh();
        if (now.loaded)
            showTipsIfNeeded();
    });
    // Behind another section, the polls go on building the panel: the cards
    // follow once the view is back.
    connect(&m_s.console->panelStore(), &PanelStore::panelChanged, this, [this] {
        if (isVisible())
            refresh();
        else
            m_panelStale = true;
    });
    // Unlike the panel's signal, a layout change is drawn even while the view is hidden, and that
    // refresh() also clears m_panelStale.
    connect(m_s.store, &OperatorLayoutStore::layoutChanged, this, &OperatorPanelView::refresh);
    // The grid's content carries the selected number, so the cards are handed over again as well
    // as the inspector being changed.
    connect(m_s.console, &OperatorConsole::selectedNumberChanged, this, [this] {
        refresh();
        refreshInspector();
    });
    // The no-match text and its button are read straight from the filters, so they are brought up
    // to date here; which page is shown is left to refresh(). One loop works because the three
    // signals have the same type.
    for (auto signal : {&OperatorConsole::presenceFilterChanged, &OperatorConsole::departmentFilterChanged,
                        &OperatorConsole::queryChanged})
        connect(m_s.console, signal, this, &OperatorPanelView::refreshNoMatch);
    // The selected extension may vanish from the service or turn up later, which closes or opens
    // the inspector without a new selection.
    connect(m_s.service, &OperatorService::extensionsChanged, this, &OperatorPanelView::refreshInspector);
    // Requests count in reception and in the grid view; in columns and on the wallboard they are
    // dropped.
    connect(m_s.console, &OperatorConsole::scrollRequest, this, [this](const QString &number) {
        if (m_state == AreaState::reception ||
            (m_state == AreaState::sections && m_s.store->layout().viewMode == PanelViewMode::grid))
            m_grid->scrollToNumber(number);
    });
    connect(m_s.console, &OperatorConsole::newGroupTargetChanged, this, &OperatorPanelView::syncNewGroupDialog);
    connect(m_s.console, &OperatorConsole::noteTargetChanged, this, &OperatorPanelView::syncNoteDialog);

    // Signals tell of later changes only, so what the console, the store and the service already
    // hold is read once here.
    refresh();
    refreshInspector();
    syncNewGroupDialog();
    syncNoteDialog();
}

OperatorPanelView::~OperatorPanelView()
{
    // The dialogs are window-modal children; closing them here would write
    // back to the console while the screen is half gone.
    for (PanelTextDialog *d : {m_newGroupDialog.data(), m_noteDialog.data()}) {
        // Drops the connections from the dialog to this view, among them the finished handlers
        // that write to the console. The buttons' own connections belong to the dialog and stay.
        if (d)
            d->disconnect(this);
    }
}

const PanelConnection &OperatorPanelView::connection() const
{
    return m_watch->value();
}

QString OperatorPanelView::noMatchMessage(const OperatorConsole &console)
{
    return PanelSections::noMatchMessage(console.query(), console.presenceFilter(), console.departmentFilter());
}

bool OperatorPanelView::favoritesStripShown() const
{
    // isHidden() reports whether the block itself was hidden, so the answer is also right while
    // the whole screen is off view; isVisible() would then be false in any case.
    return !m_favoritesBlock->isHidden();
}

QWidget *OperatorPanelView::currentArea() const
{
    return m_area->currentWidget();
}

QString OperatorPanelView::ownNumber() const
{
    // The result is the number of the extension record, not the service's own number as it stands.
    // It is empty when there is no own number or no record for it.
    const QString own = m_s.service->ownNumber();
    if (own.isEmpty())
        return {};
    const auto ext = m_s.service->ownExtension();
    return ext ? ext->number : QString();
}

void OperatorPanelView::refresh()
{
    // Cleared first, as this call draws the latest panel whoever asked for it.
    m_panelStale = false;
    const PanelConnection &conn = m_watch->value();
    const PanelData &panel = m_s.console->panelStore().panel();
    const OperatorLayout &layout = m_s.store->layout();
    // TV mode's board is a window of its own: this screen stays whole under
    // it, for the moments the window comes over the board (a call, a question).
    const bool favs = panel.experience == ConsoleExperience::switchboard && !panel.favorites.isEmpty();
    // The strip needs the switchboard experience and at least one favourite. While it is hidden
    // its chips keep their old content; the refresh() that shows it again hands over the current
    // list.
    m_favoritesBlock->setVisible(favs);
    if (favs)
        m_favorites->setFavorites(panel.favorites);

    // The order is the priority. The connection is judged before the panel data, so missing data
    // is not taken for a filter without matches. With no sections, the switchboard in columns or
    // grid view becomes noMatch, while in wall view it stays in sections and shows an empty wall.
    if (!conn.loaded)
        m_state = AreaState::connecting;
    else if (conn.empty)
        m_state = AreaState::emptyOrFailure;
    else if (panel.experience == ConsoleExperience::reception)
        m_state = AreaState::reception;
    else if (panel.sections.isEmpty() && layout.viewMode != PanelViewMode::wall)
        m_state = AreaState::noMatch;
    else
        m_state = AreaState::sections;

    const bool noFilter = m_s.console->presenceFilter() == PresenceFilter::all && m_s.console->query().isEmpty();
    // In reception with a filter that matches nobody, the list holds only the no-match view.
    const bool receptionNoMatch = m_state == AreaState::reception && panel.sections.isEmpty() && !noFilter;

    switch (m_state) {
    case AreaState::connecting:
        m_area->setCurrentWidget(m_loading);
        break;
    case AreaState::emptyOrFailure:
        // An empty list has two meanings: after an error the message names the last failure,
        // otherwise the exchange answered without extensions.
        if (conn.error)
            m_empty->setContent(QStringLiteral("exclamationmark.icloud"), QStringLiteral("La centralita no responde"),
                                QStringLiteral("No se pudo leer el estado de las extensiones. ") +
                                    opview::connectionErrorMessage(m_s.service->lastFailure()));
        else
            m_empty->setContent(QStringLiteral("person.crop.circle.badge.questionmark"), QStringLiteral("Sin extensiones"),
                                QStringLiteral("La centralita no ha devuelto extensiones. Si acabas de vincular este "
                                               "equipo, espera unos segundos."));
        m_area->setCurrentWidget(m_emptyPage);
        break;
    case AreaState::noMatch:
        // The text is set before the page comes up, so an outdated filter is not shown for a
        // moment.
        refreshNoMatch();
        m_area->setCurrentWidget(m_noMatchPage);
        break;
    case AreaState::reception:
    case AreaState::sections: {
        // m_state stays at reception although the no-match page is up. With no presence filter and
        // no search text, an empty reception goes on to the grid instead.
        if (receptionNoMatch) {
            refreshNoMatch();
            m_area->setCurrentWidget(m_noMatchPage);
            break;
        }
        // Wall view belongs to the switchboard alone: reception draws its list whatever view mode
        // the layout has stored.
        if (m_state == AreaState::sections && layout.viewMode == PanelViewMode::wall) {
            m_wall->setPanel(panel.sections, panel.departments);
            m_area->setCurrentWidget(m_wall);
            break;
        }
        // The content is built anew on each pass and handed over whole; members not set for a mode
        // keep their defaults.
        PanelCardGrid::Content c;
        c.layout = layout;
        c.selected = m_s.console->selectedNumber();
        c.ownNumber = ownNumber();
        c.noFilter = noFilter;
        if (m_state == AreaState::reception) {
            c.mode = PanelCardGrid::Mode::reception;
            // Reception shows the first section. mid() gives an empty list when there is none,
            // where taking the first element would not be allowed.
            c.sections = panel.sections.mid(0, 1);
            c.favorites = panel.favorites;
        } else if (layout.viewMode == PanelViewMode::columns) {
            c.mode = PanelCardGrid::Mode::columns;
            c.density = m_s.store->effectiveDensity(panel.userCount);
            // The sections are put in the stored group arrangement for drawing; the panel store's
            // own list is not touched.
            auto arranged = PanelSections::arrangedSections(panel.sections, panel.autoGrouped, layout.groupArrangement);
            c.sections = std::move(arranged.sections);
            // The keys are copied into the queued call because arranged ends with this block, long
            // before the call runs.
            if (arranged.reconcile) {
                // After this drawing, never during it: the store saves and republishes.
                QMetaObject::invokeMethod(
                    m_s.store, [store = QPointer(m_s.store), keys = *arranged.reconcile] {
                        if (store)
                            store->reconcileGroupArrangement(keys);
                    },
                    Qt::QueuedConnection);
            }
        } else {
            c.mode = PanelCardGrid::Mode::grid;
            c.density = m_s.store->effectiveDensity(panel.userCount);
            c.sections = panel.sections;
        }
        // The content goes in before the page is raised: raising it may also pass the keys to the
        // grid, which should then hold the current cards.
        m_grid->setContent(std::move(c));
        m_area->setCurrentWidget(m_grid);
        break;
    }
    }
}

void OperatorPanelView::refreshNoMatch()
{
    m_noMatch->setContent(QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("Nadie coincide"),
                          noMatchMessage(*m_s.console));
    // With nothing to clear, the page keeps its message without the button.
    m_clearFilters->setVisible(m_s.console->hasActiveFilters());
}

// Brings the inspector in line with the selection. There are three outcomes: with no selection, or
// a number the service does not know, it closes; with another number it is replaced; with the same
// number it stays. An unknown number is not cleared from the console, so the inspector opens by
// itself once extensionsChanged brings that extension.
void OperatorPanelView::refreshInspector()
{
    const auto &selected = m_s.console->selectedNumber();
    const auto ext = selected ? m_s.service->extension(*selected) : std::nullopt;
    const bool want = ext.has_value();
    if (m_inspector && (!want || m_inspector->number() != *selected)) {
        // Closing may come from the inspector's own button: let it return first.
        QPointer<ExtensionDetailInspector> gone = m_inspector;
        // Let go before the slide starts, so a call arriving during those 0.3 s finds no
        // inspector: it neither closes this one twice nor waits for it.
        m_inspector = nullptr;
        // Hiding frees its place in the row at once; the deletion waits for the event loop. The
        // guarded pointer covers an inspector that is destroyed with the view during the slide.
        const auto drop = [gone] {
            if (gone) {
                gone->hide();
                gone->deleteLater();
            }
        };
        // Leaving slides out to the trailing edge with the closing spring's
        // 0.3 s; a new selection replaces it at once.
        if (!want)
            ui::slide(gone, QPointF(0, 0), 1, QPointF(40, 0), 0, 300, drop, QEasingCurve::OutCubic);
        else
            drop();
    }
    m_inspectorDivider->setVisible(want);
    // The right inspector is kept, so the frequent calls from extensionsChanged neither rebuild it
    // nor repeat its entrance.
    if (!want || m_inspector)
        return;
    ExtensionDetailInspector::Services s;
    s.service = m_s.service;
    s.store = m_s.store;
    s.console = m_s.console;
    s.clock = &m_s.console->clock();
    s.images = m_s.images;
    // The close button only clears the selection. selectedNumberChanged then leads back here and
    // the branch above removes the pane, so there is one way out for each cause.
    m_inspector = new ExtensionDetailInspector(s, *ext, [console = QPointer(m_s.console)] {
        if (console)
            console->setSelectedNumber(std::nullopt);
    }, this);
    m_inspector->setFixedWidth(ExtensionDetailInspector::paneWidth);
    // The cast relies on the view's layout being the horizontal row set up in the constructor.
    // Added last, the pane stands after the divider at the trailing edge.
    static_cast<QHBoxLayout *>(layout())->addWidget(m_inspector);
    m_inspector->show();
    // In with the selection's spring, an ease-out of 0.35 s.
    ui::slide(m_inspector, QPointF(40, 0), 0, QPointF(0, 0), 1, 350, {}, QEasingCurve::OutCubic);
}

void OperatorPanelView::syncNewGroupDialog()
{
    // The console's target decides: with one the dialog is open, without one it is closed. The
    // card menus or others need only set or clear it.
    const auto &target = m_s.console->newGroupTarget();
    if (!target) {
        if (m_newGroupDialog)
            m_newGroupDialog->close();
        return;
    }
    // An open dialog also serves a changed target, since its texts do not name the extension and
    // its action reads the target on the click.
    if (m_newGroupDialog)
        return;
    auto *d = new PanelTextDialog(QStringLiteral("Nuevo grupo"),
                                  QStringLiteral("La extensión se asignará al grupo nuevo. Los grupos propios se ven en "
                                                 "modo Centralita con Agrupar → Grupos propios."),
                                  QStringLiteral("Nombre del grupo"), this);
    d->setObjectName(QStringLiteral("newGroupDialog"));
    d->addButton(QStringLiteral("Cancelar"), PanelTextDialog::Role::cancel, {});
    d->addButton(
        QStringLiteral("Crear y asignar"), PanelTextDialog::Role::normal,
        [this, d] {
            // Read at the click and copied, as the target may have changed or gone since the
            // dialog opened; without one nothing is stored.
            const auto number = m_s.console->newGroupTarget();
            if (!number)
                return;
            m_s.store->setCustomGroup(d->field()->text(), *number);
            // Own groups show in the switchboard grouped by own groups, as the dialog's message
            // says, so both are switched on to bring the new group into view.
            if (m_s.console->panelStore().panel().experience == ConsoleExperience::reception)
                m_s.console->setExperience(ConsoleExperience::switchboard);
            if (m_s.store->layout().groupMode != GroupMode::custom) {
                // The layout is changed on a copy and set whole, so the store sees the change and
                // can announce it.
                OperatorLayout l = m_s.store->layout();
                l.groupMode = GroupMode::custom;
                m_s.store->setLayout(l);
            }
        },
        true);
    // Any way of closing it ends the request.
    connect(d, &QDialog::finished, this, [this] { m_s.console->setNewGroupTarget(std::nullopt); });
    m_newGroupDialog = d;
    // open() returns at once, so the outcome arrives through the button actions and the finished
    // signal.
    d->open();
    d->field()->setFocus();
}

void OperatorPanelView::syncNoteDialog()
{
    const auto &target = m_s.console->noteTarget();
    // This dialog belongs to one extension, whose title and note it shows, so unlike the group
    // dialog it cannot be kept for another target.
    if (m_noteDialog && (!target || m_noteDialogFor != target)) {
        // A new target opens a fresh dialog with that extension's note.
        m_noteDialog->disconnect(this);
        // The finished handler was disconnected first; otherwise this close would clear the target
        // that has just been set, and the new dialog with it.
        m_noteDialog->close();
        m_noteDialog = nullptr;
    }
    m_noteDialogFor = target;
    if (!target)
        return;
    // Copied, because target refers to the console's own value, which can change while the dialog
    // is open. The actions below write to this number.
    const QString number = *target;
    const QString stored = m_s.store->note(number);
    auto *d = new PanelTextDialog(PanelSections::noteDialogTitle(m_s.service->extension(number)),
                                  QStringLiteral("Nota local: se guarda solo en este equipo y se muestra en la tarjeta. "
                                                 "Otros operadores no la ven."),
                                  QStringLiteral("p. ej. Vuelve a las 12:00"), this);
    d->setObjectName(QStringLiteral("noteDialog"));
    d->field()->setText(stored);
    d->addButton(QStringLiteral("Cancelar"), PanelTextDialog::Role::cancel, {});
    // Offered only when there is a note to delete. Deleting stores an empty text, which is also
    // what saving an emptied field does.
    if (!stored.isEmpty()) {
        d->addButton(QStringLiteral("Borrar nota"), PanelTextDialog::Role::destructive,
                     [store = m_s.store, number] { store->setNote(QString(), number); });
    }
    d->addButton(
        QStringLiteral("Guardar"), PanelTextDialog::Role::normal,
        [store = m_s.store, number, d] { store->setNote(d->field()->text(), number); }, true);
    connect(d, &QDialog::finished, this, [this] {
        // Clearing the target below leads back into syncNoteDialog(), which finds no target and
        // lets go of m_noteDialog.
        m_noteDialogFor.reset();
        m_s.console->setNoteTarget(std::nullopt);
    });
    m_noteDialog = d;
    d->open();
    d->field()->setFocus();
    // The stored note is selected whole, so typing replaces it and an arrow key keeps it for
    // editing.
    d->field()->selectAll();
}

// Called both when the connection changes and when the view is shown, since either can come last.
// The tips open once the view is visible, the panel is loaded, the layout has them unseen and they
// are not already up.
void OperatorPanelView::showTipsIfNeeded()
{
    if (!isVisible())
        return;
    if (m_watch->value().loaded && !m_s.store->layout().tipsSeen && !m_s.console->navigation().showTips())
        m_s.console->navigation().setShowTips(true);
}

void OperatorPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up with panel changes that arrived while the view was hidden.
    if (m_panelStale)
        refresh();
    // The panel's keys work at once, also in a window that has just opened
    // (where the first button of the top bar would take them otherwise).
    setFocus(Qt::OtherFocusReason);
    // Reloaded before showTipsIfNeeded(), so tipsSeen is read from the current tenant's layout and
    // not from the one before.
    m_s.store->reloadForCurrentTenant();
    // Paired with the false in hideEvent(), so the service follows the screen just while it is
    // shown.
    m_s.service->followScreen(true);
    showTipsIfNeeded();
}

void OperatorPanelView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The panel takes the keys on a click on its background and in showEvent(), and hands them on
    // from here.
    passFocusToArea();
}

// The cards (or the wall) take the keys once they are on screen; until then
// the panel holds them, so Space still answers.
void OperatorPanelView::passFocusToArea()
{
    // The loading, empty and no-match pages do not take the keys. When the grid or the wall
    // replaces one of them, currentChanged calls this again.
    QWidget *area = m_area->currentWidget();
    if ((area == m_grid || area == m_wall) && area->isVisible())
        area->setFocus(Qt::OtherFocusReason);
}

void OperatorPanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_s.service->followScreen(false);
}

/*
 * Puts the call history page together: filter pills and search above, and below them a stack that
 * shows the loading, list or empty page. Filter and search choices go into CallViewModel; its
 * change signals lead to updateState(), which picks the page and then lays out the action buttons.
 * Showing the page loads the history and starts the periodic refresh, hiding it stops that. Calls
 * leave through the placeCall service, and results the user should hear of are posted as notices,
 * with an undo action for deletions.
 */
#include "calls/views/CallHistoryView.h"

#include "calls/CallHistoryListModel.h"
#include "calls/CallHistoryStore.h"
#include "calls/views/CallHistoryListView.h"
#include "calls/views/CallHistoryMatcherNames.h"
#include "calls/views/CallHistoryRowDelegate.h"
#include "calls/views/CallHistoryTranscriptsButton.h"
#include "calls/views/CallTranscriptsView.h"
#include "contacts/ContactMatcher.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/UnreadCountManager.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/FilterPill.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"
#include "ui/views/SearchField.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A child centred in the free height, as a spacer-child-spacer stack does.
QWidget *centred(QWidget *child, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(ui::margins(ui::Space::s20, ui::Space::none));
    box->addStretch(1);
    box->addWidget(child, 0, Qt::AlignHCenter);
    box->addStretch(1);
    return page;
}

} // namespace

// The transcripts and clear buttons, right-aligned: the full variant when
// the box gets its full width, else the symbols alone. Its minimum is the
// compact variant, so the window can narrow down to it.
class CallHistoryActionButtons final : public QWidget {
public:
    // Takes both buttons as children and places them by hand, since their look depends on the
    // width this box receives. No layout may manage them as well.
    CallHistoryActionButtons(CallHistoryTranscriptsButton *transcripts, PillButton *clear, QWidget *parent)
        : QWidget(parent), m_transcripts(transcripts), m_clear(clear)
    {
        transcripts->setParent(this);
        clear->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    int widthFor(bool compact) const
    {
        int w = m_transcripts->widthFor(compact);
        // isHidden() tells whether the button was hidden explicitly; isVisible() would also be
        // false while the window is not yet shown and would leave the button out of the sum.
        if (!m_clear->isHidden())
            w += ui::Space::s8 + clearWidth(compact);
        return w;
    }
    bool isCompact() const { return m_compact; }
    QSize sizeHint() const override { return {widthFor(false), ui::Size::buttonHeight}; }
    QSize minimumSizeHint() const override { return {widthFor(true), ui::Size::buttonHeight}; }
    void relayout()
    {
        // The variant is settled first, because both size hints read below depend on it. A width
        // equal to the full one still counts as full.
        m_compact = width() < widthFor(false);
        m_transcripts->setCompact(m_compact);
        m_clear->setText(m_compact ? QString() : QStringLiteral("Limpiar"));
        int x = width();
        if (!m_clear->isHidden()) {
            const QSize s = m_clear->sizeHint();
            x -= s.width();
            m_clear->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
            x -= ui::Space::s8;
        }
        const QSize t = m_transcripts->sizeHint();
        m_transcripts->setGeometry(x - t.width(), (height() - t.height()) / 2, t.width(), t.height());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    int clearWidth(bool compact) const
    {
        // The kit's pill: 12 px each side, the symbol, a 6 px gap and the title.
        const int glyph = 13;
        // Worked out here because the button itself can report just the variant it currently has.
        // Compact is 13 + 24 = 37 px; a 50 px title would give 13 + 6 + 50 + 24 = 93. These
        // numbers have to follow the pill's own, as relayout() places it by its size hint.
        if (compact)
            return glyph + 24;
        const QFont font = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f12);
        return glyph + 6 + QFontMetrics(font).horizontalAdvance(QStringLiteral("Limpiar")) + 24;
    }

    CallHistoryTranscriptsButton *m_transcripts;
    PillButton *m_clear;
    bool m_compact = false;
};

namespace {

CallViewModel::Collaborators withNames(CallViewModel::Collaborators c, CallHistoryContactNames *names)
{
    // Contacts supplied by the caller win; the matcher's names fill the gap otherwise.
    if (!c.contacts)
        c.contacts = names;
    return c;
}

} // namespace

// m_names has to exist before m_model, which is handed its pointer. The matcher is dereferenced
// here and the store is used further down, so both must be set besides what the assertion names.
CallHistoryView::CallHistoryView(bool embedded, Services services, QWidget *parent)
    : QWidget(parent), m_embedded(embedded), m_services(std::move(services)),
      m_names(std::make_unique<CallHistoryMatcherNames>(*m_services.matcher)),
      m_model(new CallViewModel(withNames(m_services.model, m_names.get()), this))
{
    Q_ASSERT(m_services.notices && m_services.unread && m_services.navigation && m_services.placeCall);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins({});
    column->setSpacing(ui::Space::none);
    m_header = new QWidget(this);
    buildHeader(m_header);
    column->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    m_loading = new LoadingView(QStringLiteral("Cargando historial…"), m_stack);
    // The pages go in as loading, list, empty; updateState() uses the ListState value as the
    // index, so the enum and this order have to match.
    m_stack->addWidget(centred(m_loading, m_stack));
    m_listModel = new CallHistoryListModel(*m_model, this);
    m_list = new CallHistoryListView(*m_listModel, m_stack);
    auto *delegate = new CallHistoryRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setAccessibleName(QStringLiteral("Historial de llamadas"));
    m_stack->addWidget(m_list);
    m_empty = new EmptyStateView(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Sin llamadas"),
                                 emptySubtitle(), m_stack);
    m_stack->addWidget(centred(m_empty, m_stack));
    column->addWidget(m_stack, 1);

    // One handler for the button, a double click and Return. callAt() has nothing for a row that
    // is no call, so those are ignored.
    const auto callRow = [this](const QModelIndex &index) {
        if (const auto item = m_listModel->callAt(index.row()))
            callBack(item->record, item->title);
    };
    connect(delegate, &CallHistoryRowDelegate::callButtonClicked, this, callRow);
    connect(m_list, &QListView::doubleClicked, this, callRow);
    connect(m_list, &CallHistoryListView::returnPressed, this, callRow);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CallHistoryView::showContextMenu);

    connect(m_model, &CallViewModel::isLoadingChanged, this, &CallHistoryView::updateState);
    connect(m_model, &CallViewModel::callHistoryChanged, this, &CallHistoryView::updateState);
    connect(m_model, &CallViewModel::visibleCallsChanged, this, &CallHistoryView::updateState);
    // Keeps the pills right when the filter changes by another way than a click. m_pills has the
    // order of allFilters(), so one index serves both.
    connect(m_model, &CallViewModel::selectedFilterChanged, this, [this] {
        for (int i = 0; i < m_pills.size(); ++i)
            m_pills[i]->setSelected(callhistory::allFilters().at(i) == m_model->selectedFilter());
    });

    // A hidden page skips the load, as onAppear() loads anyway at the next showing.
    connect(m_services.model.store, &CallHistoryStore::callRegistered, this, [this] {
        if (isVisible())
            m_model->load();
    });
    connect(m_services.navigation, &ShellNavigation::sectionSearchRequest, this, [this](SidebarItem item) {
        if (item == SidebarItem::history || item == SidebarItem::calls)
            m_search->setFocused(true);
    });
    // The current count is read once, since the signal reports just later changes; a new count can
    // change the button's width, so the buttons are laid out again.
    UnreadCountManager &unread = *m_services.unread;
    m_transcripts->setUnread(unread.voiceUnread());
    connect(&unread, &UnreadCountManager::voiceUnreadChanged, this, [this](int count) {
        m_transcripts->setUnread(count);
        updateButtons();
    });
    updateState();
}

CallHistoryView::~CallHistoryView() = default;

void CallHistoryView::buildHeader(QWidget *header)
{
    auto *box = new QVBoxLayout(header);
    box->setContentsMargins(ui::Space::s20, ui::Space::s16, ui::Space::s20, ui::Space::s8);
    box->setSpacing(ui::Space::s12);
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::Space::s8);
    for (const callhistory::Filter filter : callhistory::allFilters()) {
        auto *pill = new FilterPill(callhistory::rawValue(filter), std::nullopt, QString(),
                                    filter == m_model->selectedFilter(), header);
        connect(pill, &QAbstractButton::clicked, this, [this, filter] { chooseFilter(filter); });
        m_pills.append(pill);
        row->addWidget(pill);
    }
    row->addSpacing(ui::Space::s12);
    m_transcripts = new CallHistoryTranscriptsButton(header);
    connect(m_transcripts, &QAbstractButton::clicked, this, &CallHistoryView::openTranscripts);
    m_clear = new PillButton(QStringLiteral("Limpiar"), ui::Color::alert(), false, false, header);
    m_clear->setSymbol(QStringLiteral("trash"));
    m_clear->setToolTip(QStringLiteral("Vaciar el historial de este equipo (se puede deshacer)"));
    m_clear->setAccessibleName(QStringLiteral("Limpiar"));
    connect(m_clear, &QAbstractButton::clicked, this, &CallHistoryView::clearHistory);
    m_actions = new CallHistoryActionButtons(m_transcripts, m_clear, header);
    // Stretch 1 hands the rest of the row to the box, whose width then decides between full and
    // compact buttons.
    row->addWidget(m_actions, 1);
    box->addLayout(row);

    m_search = new SearchField(QStringLiteral("Buscar llamadas…"), header);
    connect(m_search, &SearchField::textChanged, m_model, &CallViewModel::setSearchQuery);
    box->addWidget(m_search);
}

void CallHistoryView::chooseFilter(callhistory::Filter filter)
{
    // A click on the chosen pill would otherwise start a dissolve with nothing to change.
    if (filter == m_model->selectedFilter())
        return;
    // All that follows the filter changes inside one ease-in-out of 0.15 s:
    // the pills' looks, and the list, which dissolves from what it showed.
    constexpr int duration = 150;
    for (int i = 0; i < m_pills.size(); ++i)
        m_pills[i]->setSelected(callhistory::allFilters().at(i) == filter, duration);
    ui::dissolve(m_stack, QStringLiteral("filterFade"), duration, QEasingCurve::InOutQuad,
                 [this, filter] { m_model->setSelectedFilter(filter); });
}

QString CallHistoryView::emptySubtitle() const
{
    // A search is named first as the cause, even with a filter chosen; the filter is named only
    // without one.
    if (!m_model->searchQuery().isEmpty())
        return QStringLiteral("No hay llamadas que coincidan con tu búsqueda.");
    if (m_model->selectedFilter() == callhistory::Filter::all)
        return QStringLiteral("Las llamadas realizadas y recibidas aparecerán aquí.");
    return QStringLiteral("No hay llamadas ") + callhistory::rawValue(m_model->selectedFilter()).toLower()
           + QStringLiteral(" en el historial.");
}

CallHistoryView::ListState CallHistoryView::listState() const
{
    // Loading shows only while there is no history to show yet, so the periodic refresh does not
    // replace a filled list. Empty covers both no history and no match.
    if (m_model->isLoading() && m_model->callHistory().isEmpty())
        return ListState::loading;
    if (!m_model->filteredCalls().isEmpty())
        return ListState::list;
    return ListState::empty;
}

void CallHistoryView::updateState()
{
    const ListState state = listState();
    m_stack->setCurrentIndex(int(state));
    if (state == ListState::empty)
        m_empty->setContent(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Sin llamadas"), emptySubtitle());
    updateButtons();
}

void CallHistoryView::updateButtons()
{
    // Visibility first, because widthFor() and relayout() leave a hidden clear button out.
    // relayout() is called directly, as a changed badge or button need not change the box's size
    // and so may bring no resize event.
    m_clear->setVisible(!m_model->callHistory().isEmpty());
    m_actions->updateGeometry();
    m_actions->relayout();
    m_compact = m_actions->isCompact();
}

bool CallHistoryView::compactButtons() const
{
    return m_actions->isCompact();
}

void CallHistoryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateButtons();
}

void CallHistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    onAppear();
}

void CallHistoryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Outdates a load still under way, so its continuation in onAppear() does not start the
    // refresh for a hidden page.
    ++m_appearance;
    m_model->stopAutoRefresh();
}

void CallHistoryView::onAppear()
{
    // The lambda captures nothing and gets its values as parameters: those are copied into the
    // coroutine frame, while captures would be gone with the temporary lambda once the coroutine
    // is suspended.
    const quint64 appearance = ++m_appearance;
    // Load, then refresh every 10 s while this appearance lasts.
    [](QPointer<CallHistoryView> self, quint64 turn) -> QCoro::Task<> {
        co_await self->m_model->load();
        // The view may be deleted, hidden or shown again during the load. If it began in turn 5
        // and a hide and a show made it 7, this run ends here and the one of turn 7 starts the
        // refresh.
        if (!self || self->m_appearance != turn || !self->isVisible())
            co_return;
        // Said where the user looks at the history; gone from sight, it
        // waits for the next showing.
        self->showSetAsideNotice();
        self->m_model->startAutoRefresh();
    }(QPointer<CallHistoryView>(this), appearance);
}

void CallHistoryView::showSetAsideNotice()
{
    const auto aside = m_services.model.store->takeHistorySetAside();
    if (!aside)
        return;
    // The folder as the user would type it; the file's own name, dated, is
    // in the activity log (a notice has two lines).
    QString where = QDir::toNativeSeparators(QFileInfo(aside->asidePath).absolutePath());
    const QString home = QDir::homePath();
    // The slash is part of the test so that /home/u does not match /home/u2/data. /home/u/data
    // becomes ~/data.
    if (where.startsWith(home + u'/'))
        where = u'~' + where.mid(home.size());
    Notice notice;
    // Three wordings: nothing kept, one call kept, several kept. Where there are two values they
    // go through a single arg() call, so a percent sign in the path is not taken for a
    // placeholder.
    if (aside->kept == 0)
        notice.text = QStringLiteral("No se pudo leer el historial de llamadas. El archivo original está en %1").arg(where);
    else
        notice.text = QStringLiteral("No se pudo leer parte del historial de llamadas (%1). El archivo original está en %2")
                          .arg(aside->kept == 1 ? QStringLiteral("se conserva 1")
                                                : QStringLiteral("se conservan %1").arg(aside->kept),
                               where);
    notice.kind = Notice::Kind::error;
    notice.icon = QStringLiteral("exclamationmark.triangle.fill");
    m_services.notices->post(notice);
}

void CallHistoryView::callBack(const CallRecord &record, const QString &name)
{
    const QString number = CallViewModel::otherNumber(record);
    m_services.placeCall(number, name);
}

void CallHistoryView::copyNumber(const CallRecord &record)
{
    const QString number = CallViewModel::otherNumber(record);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(number);
    Notice notice;
    notice.text = QStringLiteral("Número copiado: ") + number;
    notice.kind = Notice::Kind::success;
    notice.icon = QStringLiteral("doc.on.clipboard");
    m_services.notices->post(notice);
}

void CallHistoryView::deleteCall(const CallRecord &record, const QString &name)
{
    Notice notice;
    // The value returned by the model becomes the notice's action, offered under the Deshacer
    // label, so the deletion happens at once without a question beforehand.
    notice.action = m_model->deleteCall(record);
    notice.text = QStringLiteral("Llamada de ") + name + QStringLiteral(" eliminada del historial");
    notice.kind = Notice::Kind::success;
    notice.icon = QStringLiteral("trash");
    notice.actionLabel = QStringLiteral("Deshacer");
    m_services.notices->post(notice);
}

void CallHistoryView::clearHistory()
{
    // Counted before clearAll(), which empties the list; the text gives the number of calls in the
    // whole history, not just those the filter shows.
    const qsizetype n = m_model->callHistory().size();
    Notice notice;
    notice.action = m_model->clearAll();
    notice.text = QStringLiteral("Historial vaciado (")
                  + (n == 1 ? QStringLiteral("1 llamada") : QString::number(n) + QStringLiteral(" llamadas"))
                  + QStringLiteral(")");
    notice.kind = Notice::Kind::success;
    notice.icon = QStringLiteral("trash");
    notice.actionLabel = QStringLiteral("Deshacer");
    m_services.notices->post(notice);
}

void CallHistoryView::openTranscripts()
{
    // A second click brings the open sheet forward instead of stacking another.
    if (m_sheet) {
        m_sheet->raise();
        return;
    }
    CallTranscriptsView::Services s;
    s.api = m_services.model.api;
    s.contacts = m_services.matcher;
    s.placeCall = m_services.placeCall;
    s.clock = &m_services.model.store->clock();
    m_sheet = new CallTranscriptsView(s, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

QMenu *CallHistoryView::contextMenuFor(int row)
{
    const auto item = m_listModel->callAt(row);
    // A day title has no menu; callers have to check for null.
    if (!item)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Copied, and captured by value below, because a refresh can change the rows while the menu is
    // open.
    const CallRecord record = item->record;
    const QString name = item->title;
    const QColor ink = ui::Color::textPrimary();
    menu->addAction(ui::iconSet(QStringLiteral("phone"), ink, 16), QStringLiteral("Llamar"), this,
                    [this, record, name] { callBack(record, name); });
    menu->addAction(ui::iconSet(QStringLiteral("doc.on.clipboard"), ink, 16), QStringLiteral("Copiar número"), this,
                    [this, record] { copyNumber(record); });
    menu->addSeparator();
    menu->addAction(ui::iconSet(QStringLiteral("trash"), ui::Color::alert(), 16),
                    QStringLiteral("Eliminar del historial"), this, [this, record, name] { deleteCall(record, name); });
    return menu;
}

void CallHistoryView::showContextMenu(const QPoint &pos)
{
    const QModelIndex index = m_list->indexAt(pos);
    if (!index.isValid())
        return;
    // popup() returns at once, so the menu lives on the heap and deletes itself when closed. pos
    // is relative to the viewport, as indexAt() and mapToGlobal() expect.
    if (QMenu *menu = contextMenuFor(index.row()))
        menu->popup(m_list->viewport()->mapToGlobal(pos));
}

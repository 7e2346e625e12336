#include "chat/views/inbox/WAInboxView.h"

#include "chat/WAChatPrefs.h"
#include "chat/WAInboxStore.h"
#include "chat/views/inbox/WAChatPane.h"
#include "chat/views/inbox/WAInboxList.h"
#include "chat/views/inbox/WAEmptyConversation.h"
#include "chat/views/inbox/WAFilterChips.h"
#include "chat/views/inbox/WAResizeHandle.h"
#include "chat/views/sheets/WANewChatSheet.h"
#include "chat/views/sheets/WAToast.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "platform/Clock.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SearchField.h"
#include "ui/views/Spinner.h"

#include <QAction>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

constexpr int kHeaderButton = 30;
constexpr int kHeaderSymbol = 15;
constexpr int kEntryIcon = 46;
constexpr int kStateSymbol = 30;
constexpr int kSpinnerSize = 18;
constexpr int kToastGap = 24;

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    setTextColour(l, colour);
    return l;
}

QLabel *symbol(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(ui::icon(name, colour, size, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

PlainButton *headerButton(const QString &name, const QColor &colour, const QString &tip, QWidget *parent)
{
    auto *b = PlainButton::withSymbol(name, colour, kHeaderSymbol, parent);
    b->setFixedSize(kHeaderButton, kHeaderButton);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::TabFocus);
    ui::FocusRing::install(b, ui::RingShape::circle);
    return b;
}

QWidget *hairline(QWidget *parent, Qt::Orientation orientation)
{
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, ui::WAPalette::divider());
    line->setPalette(pal);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(ui::Size::hairline);
    else
        line->setFixedWidth(ui::Size::hairline);
    return line;
}

// The row at the top of the inbox that opens the archive, with the number
// of closed conversations.
class ArchiveEntry final : public QAbstractButton {
public:
    explicit ArchiveEntry(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Archivados"));
        setToolTip(QStringLiteral("Chats cerrados"));
        setFocusPolicy(Qt::TabFocus);
        ui::setPointerCursor(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ui::HoverHighlight::install(this, 0, ui::WAPalette::rowHover());
    }
    void setCount(int count)
    {
        m_count = count;
        setAccessibleName(count > 0 ? text() + QStringLiteral(", ") + QString::number(count) : text());
        update();
    }
    int count() const { return m_count; }
    QSize sizeHint() const override
    {
        const int h = std::max(kEntryIcon / 2, QFontMetrics(titleFont()).height()) + 2 * ui::Space::s10;
        return {kEntryIcon + 3 * ui::Space::s12, h};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(ui::Color::brand(), 2));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), ui::Radius::r6, ui::Radius::r6);
        }
        const int x = ui::Space::s12;
        const QPixmap icon =
            ui::icon(QStringLiteral("archivebox"), ui::WAPalette::teal(), ui::Size::icon16, devicePixelRatioF());
        p.drawPixmap(QPointF(x + (kEntryIcon - ui::Size::icon16) / 2.0, (height() - ui::Size::icon16) / 2.0), icon);
        p.setFont(titleFont());
        p.setPen(ui::WAPalette::textPrimary());
        const int tx = x + kEntryIcon + ui::Space::s12;
        p.drawText(QRect(tx, 0, width() - tx, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (m_count > 0) {
            p.setFont(ui::systemFont(ui::FontSize::f12));
            p.setPen(ui::WAPalette::green());
            p.drawText(QRect(0, 0, width() - ui::Space::s12, height()), Qt::AlignVCenter | Qt::AlignRight,
                       QString::number(m_count));
        }
    }

private:
    static QFont titleFont() { return ui::systemFont(ui::FontSize::f14, QFont::DemiBold); }
    int m_count = 0;
};

// Starts a store call that nobody awaits: it reports through the store.
void detach(QCoro::Task<> task)
{
    Q_UNUSED(task);
}

} // namespace

WAInboxView::WAInboxView(const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    Q_ASSERT(m_services.store && m_services.prefs);
    setObjectName(QStringLiteral("inbox"));
    m_listWidth = wainbox::storedListWidth(QSettings().value(listWidthKey()));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::WAPalette::white());
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    m_column = buildColumn();
    row->addWidget(m_column);
    m_line = hairline(this, Qt::Vertical);
    row->addWidget(m_line);
    m_paneHost = new QStackedWidget(this);
    m_placeholder = new WAEmptyConversation(m_paneHost);
    m_paneHost->addWidget(m_placeholder);
    row->addWidget(m_paneHost, 1);

    m_handle = new WAResizeHandle([this] { return m_listWidth; }, [this](double w) { setListWidth(w); }, this);
    m_toast = new WAToast(this);

    WAInboxStore *store = m_services.store;
    connect(store, &WAInboxStore::conversationsChanged, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::hasLoadedChanged, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::loadFailedChanged, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::changed, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::selectedConversationIdChanged, this, [this] {
        refreshList();
        refreshPane();
    });
    connect(store, &WAInboxStore::supportsWhatsAppToolsChanged, this, &WAInboxView::refreshChrome);
    connect(store, &WAInboxStore::openRequestChanged, this, [this] {
        if (isVisible())
            takeOpenRequest();
    });
    WAChatPrefs *prefs = m_services.prefs;
    connect(prefs, &WAChatPrefs::pinnedChanged, this, &WAInboxView::refreshList);
    connect(prefs, &WAChatPrefs::mutedChanged, this, &WAInboxView::refreshList);
    connect(prefs, &WAChatPrefs::markedUnreadChanged, this, &WAInboxView::refreshList);
    connect(m_toast, &WAToast::textChanged, this, [this] { placeOverlays(); });

    installShortcuts();
    refreshChrome();
    refreshList();
    refreshPane();
}

WAInboxView::~WAInboxView() = default;

QDateTime WAInboxView::now() const
{
    return m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime();
}

// ---------------------------------------------------------------- building

QWidget *WAInboxView::buildColumn()
{
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("inbox-list-column"));
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    m_archiveHeader = buildArchiveHeader(column);
    col->addWidget(m_archiveHeader);
    m_header = buildHeader(column);
    col->addWidget(m_header);

    m_searchBox = new QWidget(column);
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(ui::Space::s12, ui::Space::none, ui::Space::s12, ui::Space::s8);
    m_searchField = new SearchField(QStringLiteral("Buscar un chat o un número"), m_searchBox);
    m_searchField->lineEdit()->setFont(ui::systemFont(ui::FontSize::f13_5));
    m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Buscar un chat o un número"));
    m_searchField->lineEdit()->installEventFilter(this);
    connect(m_searchField, &SearchField::textChanged, this, [this](const QString &t) { setSearch(t); });
    searchRow->addWidget(m_searchField);
    col->addWidget(m_searchBox);

    m_chips = new WAFilterChips([this](WAFilter f) { chooseFilter(f); }, column);
    auto *chipsBox = new QWidget(column);
    auto *chipsRow = new QVBoxLayout(chipsBox);
    chipsRow->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::none, ui::Space::s6);
    chipsRow->addWidget(m_chips);
    chipsBox->setObjectName(QStringLiteral("inbox-chips"));
    col->addWidget(chipsBox);

    col->addWidget(hairline(column, Qt::Horizontal));

    auto *entry = new ArchiveEntry(column);
    connect(entry, &QAbstractButton::clicked, this, [this] { setShowArchived(true); });
    m_archiveEntry = entry;
    col->addWidget(entry);
    m_archiveNote = label(QStringLiteral("Los chats cerrados en la centralita se guardan aquí. Si el cliente vuelve a "
                                         "escribir, el chat se reabre."),
                          ui::systemFont(ui::FontSize::f12), ui::WAPalette::textSecondary(), column);
    m_archiveNote->setWordWrap(true);
    m_archiveNote->setAlignment(Qt::AlignHCenter);
    m_archiveNote->setContentsMargins(ui::Space::s24, ui::Space::s12, ui::Space::s24, ui::Space::s12);
    col->addWidget(m_archiveNote);

    col->addWidget(buildListArea(column), 1);
    return column;
}

QWidget *WAInboxView::buildHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(ui::Space::s14, ui::Space::s12, ui::Space::s14, ui::Space::s8);
    h->setSpacing(ui::Space::s6);
    h->addWidget(label(QStringLiteral("Chats"), ui::systemFont(ui::FontSize::f20, QFont::Bold),
                       ui::WAPalette::textPrimary(), header));
    h->addStretch(1);
    const QString newChatTip =
        QStringLiteral("Nuevo chat (") + QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText)
        + QStringLiteral(")");
    m_newChat = headerButton(QStringLiteral("square.and.pencil"), ui::WAPalette::textSecondary(), newChatTip, header);
    connect(m_newChat, &QAbstractButton::clicked, this, [this] { requestNewChat(); });
    h->addWidget(m_newChat);
    m_more = headerButton(QStringLiteral("ellipsis"), ui::WAPalette::textSecondary(), QStringLiteral("Más opciones"),
                          header);
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = moreMenu();
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    h->addWidget(m_more);
    return header;
}

QWidget *WAInboxView::buildArchiveHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(ui::Space::s10, ui::Space::s12, ui::Space::s10, ui::Space::s12);
    h->setSpacing(ui::Space::s10);
    const QString tip =
        QStringLiteral("Volver a los chats (") + QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)
        + QStringLiteral(")");
    m_back = headerButton(QStringLiteral("arrow.left"), ui::WAPalette::textPrimary(), tip, header);
    connect(m_back, &QAbstractButton::clicked, this, [this] { setShowArchived(false); });
    h->addWidget(m_back);
    h->addWidget(label(QStringLiteral("Archivados"), ui::systemFont(ui::FontSize::f18, QFont::Bold),
                       ui::WAPalette::textPrimary(), header));
    h->addStretch(1);
    return header;
}

QWidget *WAInboxView::buildListArea(QWidget *parent)
{
    auto *area = new QWidget(parent);
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins({});

    WAInboxList::Handlers handlers;
    handlers.click = [this](qint64 id) {
        selectConversation(id);
        focusList();
    };
    handlers.menu = [this](qint64 id, const QPoint &at) { showRowMenu(id, at); };
    handlers.hover = [this](std::optional<qint64> id) { setHovered(id); };
    handlers.step = [this](int step) { selectNeighbour(step, true); };
    handlers.returnKey = [this] { return openSelectedComposer(); };
    m_list = new WAInboxList(new WAInboxListModel, [this] { return now(); }, handlers, area);
    ui::makeThinScrollBar(m_list->verticalScrollBar());
    grid->addWidget(m_list, 0, 0);

    // The empty state sits where the rows would be.
    m_empty = new QWidget(area);
    m_empty->setObjectName(QStringLiteral("inbox-empty"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(ui::Space::s20, 50, ui::Space::s20, ui::Space::s20);
    empty->setSpacing(ui::Space::s10);
    m_emptyIcon = new QLabel(m_empty);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText = label(QString(), ui::systemFont(ui::FontSize::f14, QFont::DemiBold), ui::WAPalette::textPrimary(),
                        m_empty);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    m_showAll = PlainButton::withText(QStringLiteral("Ver todos los chats"), ui::systemFont(ui::FontSize::f13),
                                      ui::Color::brand(), m_empty);
    m_showAll->setFocusPolicy(Qt::TabFocus);
    ui::FocusRing::install(m_showAll, ui::RingShape::roundedRect, ui::Radius::r4);
    connect(m_showAll, &QAbstractButton::clicked, this, [this] { chooseFilter(WAFilter::all); });
    empty->addWidget(m_showAll, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    grid->addWidget(m_empty, 0, 0);

    m_loadError = new QWidget(area);
    auto *error = new QVBoxLayout(m_loadError);
    error->setSpacing(ui::Space::s10);
    error->addWidget(symbol(QStringLiteral("wifi.exclamationmark"), ui::WAPalette::textTertiary(), kStateSymbol,
                            m_loadError),
                     0, Qt::AlignHCenter);
    error->addWidget(label(QStringLiteral("No se pudieron cargar los chats"), ui::systemFont(ui::FontSize::f13),
                           ui::WAPalette::textSecondary(), m_loadError),
                     0, Qt::AlignHCenter);
    auto *retry = new PillButton(QStringLiteral("Reintentar"), ui::Color::brand(), false, true, m_loadError);
    retry->setObjectName(QStringLiteral("inbox-retry"));
    connect(retry, &QAbstractButton::clicked, this, [this] { refresh(); });
    error->addWidget(retry, 0, Qt::AlignHCenter);
    grid->addWidget(m_loadError, 0, 0, Qt::AlignCenter);

    m_spinner = new Spinner(kSpinnerSize, Spinner::tinted(ui::WAPalette::textSecondary()), area);
    m_spinner->setAccessibleName(QStringLiteral("Cargando chats"));
    grid->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
    return area;
}

void WAInboxView::installShortcuts()
{
    const auto add = [this](const QString &title, QList<QKeySequence> keys, std::function<void()> run) {
        auto *action = new QAction(title, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
        return action;
    };
    add(QStringLiteral("Nuevo chat"), {QKeySequence(Qt::CTRL | Qt::Key_N)}, [this] { requestNewChat(); });
    add(QStringLiteral("Chat siguiente"), {QKeySequence(Qt::CTRL | Qt::Key_Tab)},
        [this] { selectNeighbour(1, false); });
    add(QStringLiteral("Chat anterior"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
        [this] { selectNeighbour(-1, false); });
    add(QStringLiteral("Actualizar"), {QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] { refresh(); });
    // The archive header's back button answers Escape.
    // Enabled only in the archive, where the search field is not shown.
    m_escape = add(QStringLiteral("Volver a los chats"), {QKeySequence(Qt::Key_Escape)}, [this] { m_back->click(); });
    m_escape->setObjectName(QStringLiteral("inbox-escape"));
}

void WAInboxView::followNavigation(ShellNavigation &navigation)
{
    connect(&navigation, &ShellNavigation::sectionSearchRequest, this, [this](SidebarItem item) {
        if (item == SidebarItem::whatsapp)
            focusSearch();
    });
}

// ---------------------------------------------------------------- state

std::optional<QString> WAInboxView::toast() const
{
    return m_toast->text();
}

int WAInboxView::shownListWidth() const
{
    return int(wainbox::shownListWidth(m_listWidth, width()));
}

std::optional<WAInboxView::WAFocus> WAInboxView::focus() const
{
    if (m_searchField->lineEdit()->hasFocus())
        return WAFocus::search;
    if (m_list->hasFocus())
        return WAFocus::list;
    return std::nullopt;
}

QLineEdit *WAInboxView::searchEdit() const
{
    return m_searchField->lineEdit();
}

WATransferSheet *WAInboxView::transferSheet() const
{
    return m_transferSheet;
}

WANewChatSheet *WAInboxView::newChatSheet() const
{
    return m_newChatSheet;
}

QWidget *WAInboxView::spinner() const
{
    return m_spinner;
}

QList<Conversation> WAInboxView::visibleConversations() const
{
    QList<Conversation> out;
    const QList<Conversation> &all = m_services.store->conversations();
    for (const qsizetype i : visiblePositions())
        out.append(all[i]);
    return out;
}

std::vector<qsizetype> WAInboxView::visiblePositions() const
{
    wainbox::ListQuery q;
    q.filter = m_filter;
    q.search = m_search;
    q.showArchived = m_showArchived;
    q.pinned = m_services.prefs->pinned();
    q.markedUnread = m_services.prefs->markedUnread();
    q.userId = m_services.store->effectiveUserId();
    q.contactName = m_services.contactName;
    return wainbox::visiblePositions(m_services.store->conversations(), q);
}

QList<Conversation> WAInboxView::openConversations() const
{
    QList<Conversation> out;
    for (const Conversation &c : m_services.store->conversations()) {
        if (c.status != ConversationStatus::closed)
            out.append(c);
    }
    return out;
}

bool WAInboxView::matches(const Conversation &conversation, WAFilter filter) const
{
    return wainbox::matches(conversation, filter, m_services.prefs->markedUnread(),
                            m_services.store->effectiveUserId());
}

std::optional<int> WAInboxView::chipCount(WAFilter filter) const
{
    return wainbox::chipCount(m_services.store->conversations(), filter, m_services.prefs->markedUnread(),
                              m_services.store->effectiveUserId());
}

int WAInboxView::closedCount() const
{
    return wainbox::closedCount(m_services.store->conversations());
}

QString WAInboxView::emptyMessage() const
{
    return wainbox::emptyMessage(m_search, m_showArchived, m_filter);
}

QString WAInboxView::unreadSubtitle() const
{
    return wainbox::unreadSubtitle(m_services.store->unreadChatCount());
}

QString WAInboxView::displayName(const Conversation &conversation) const
{
    return wainbox::displayName(conversation, m_services.contactName);
}

// ---------------------------------------------------------------- actions

void WAInboxView::chooseFilter(WAFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    refreshChrome();
    refreshList();
}

void WAInboxView::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    const bool wasEmpty = m_search.isEmpty();
    m_search = text;
    m_searchField->setText(text);
    // The first character asks for the closed conversations too, so they can be found.
    if (wasEmpty && !text.isEmpty())
        refresh();
    refreshChrome();
    refreshList();
}

void WAInboxView::setShowArchived(bool show)
{
    if (show == m_showArchived)
        return;
    m_showArchived = show;
    // Shown: the store refreshes with the closed lists itself.
    m_services.store->setArchivedVisible(show);
    refreshChrome();
    refreshList();
    if (!show && m_list->isVisible())
        focusList();
}

void WAInboxView::selectConversation(qint64 id)
{
    m_services.store->setSelectedConversationId(id);
}

void WAInboxView::reveal(qint64 id)
{
    setSearch(QString());
    WAInboxStore *store = m_services.store;
    const auto known = store->conversation(id);
    if (!known) {
        setShowArchived(false);
        chooseFilter(WAFilter::all);
    } else {
        setShowArchived(known->status == ConversationStatus::closed);
        if (!m_showArchived && !matches(*known, m_filter))
            chooseFilter(WAFilter::all);
    }
    store->setPendingComposerFocus(id);
    store->setSelectedConversationId(id);
}

void WAInboxView::selectNeighbour(int step, bool scroll)
{
    const QList<Conversation> rows = visibleConversations();
    if (rows.isEmpty())
        return;
    const auto selected = m_services.store->selectedConversationId();
    qsizetype at = -1;
    for (qsizetype i = 0; selected && i < rows.size(); ++i) {
        if (rows[i].id == *selected) {
            at = i;
            break;
        }
    }
    const qsizetype last = rows.size() - 1;
    const qsizetype next = at < 0 ? (step > 0 ? 0 : last) : std::clamp(at + step, qsizetype(0), last);
    const qint64 id = rows[next].id;
    m_services.store->setSelectedConversationId(id);
    if (scroll)
        m_list->scrollToConversation(id);
}

void WAInboxView::selectFirstListed()
{
    const QList<Conversation> rows = visibleConversations();
    if (rows.isEmpty())
        return;
    m_services.store->setSelectedConversationId(rows.first().id);
    focusList();
}

void WAInboxView::requestNewChat()
{
    if (m_services.store->supportsWhatsAppTools() == false)
        return;
    m_showNewChat = true;
    openNewChatSheet();
}

void WAInboxView::refresh()
{
    detach([](QPointer<WAInboxStore> store) -> QCoro::Task<> {
        if (store)
            co_await store->refresh(true);
    }(m_services.store));
}

void WAInboxView::markAllRead()
{
    const QSet<qint64> marked = m_services.prefs->markedUnread();
    QList<qint64> ids;
    for (const Conversation &c : m_services.store->conversations()) {
        if (c.unreadCount > 0 || marked.contains(c.id))
            ids.append(c.id);
    }
    for (qint64 id : ids)
        m_services.store->markRead(id);
}

void WAInboxView::focusSearch()
{
    if (m_showArchived)
        return;
    m_searchField->setFocused(true);
}

void WAInboxView::focusList()
{
    m_list->setFocus(Qt::OtherFocusReason);
}

bool WAInboxView::openSelectedComposer()
{
    if (!m_services.store->selectedConversationId())
        return false;
    ++m_composerFocus;
    if (m_pane)
        m_pane->setComposerFocus(m_composerFocus);
    return true;
}

void WAInboxView::setListWidth(double width)
{
    m_listWidth = width;
    QSettings().setValue(listWidthKey(), width);
    placeOverlays();
}

void WAInboxView::startTransfer(const WATransferTarget &target, const Conversation &conversation)
{
    QPointer<WAInboxStore> inbox = m_services.store;
    if (target.agent) {
        detach([](QPointer<WAInboxStore> store, Conversation c, qint64 id, QString name) -> QCoro::Task<> {
            if (store)
                co_await store->transfer(c, id, name);
        }(inbox, conversation, target.agent->id, target.agent->name));
    } else {
        detach([](QPointer<WAInboxStore> store, Conversation c) -> QCoro::Task<> {
            if (store)
                co_await store->transferToAI(c);
        }(inbox, conversation));
    }
}

void WAInboxView::setToast(const std::optional<QString> &text)
{
    if (text == m_toast->text())
        return;
    m_toast->setText(text);
    placeOverlays();
}

// ---------------------------------------------------------------- row menu

QMenu *WAInboxView::rowMenu(const Conversation &c, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("inbox-row-menu"));
    const QColor ink = ui::WAPalette::textSecondary();
    const auto add = [menu, ink](const QString &icon, const QString &text, std::function<void()> run) {
        QAction *a = menu->addAction(ui::iconSet(icon, ink, ui::Size::icon16), text);
        QObject::connect(a, &QAction::triggered, menu, std::move(run));
        return a;
    };
    WAChatPrefs *prefs = m_services.prefs;
    if (wainbox::isUnread(c, prefs->markedUnread()))
        add(QStringLiteral("text.bubble"), QStringLiteral("Marcar como leído"), [this, c] { toggleUnread(c); });
    else
        add(QStringLiteral("message.badge"), QStringLiteral("Marcar como no leído"), [this, c] { toggleUnread(c); });
    if (prefs->isPinned(c.id))
        add(QStringLiteral("pin.slash"), QStringLiteral("Dejar de fijar"), [this, c] { togglePin(c); });
    else
        add(QStringLiteral("pin"), QStringLiteral("Fijar chat"), [this, c] { togglePin(c); });
    if (prefs->muted().contains(c.id))
        add(QStringLiteral("speaker.wave.2"), QStringLiteral("Quitar silencio"), [this, c] { toggleMute(c); });
    else
        add(QStringLiteral("speaker.slash"), QStringLiteral("Silenciar"), [this, c] { toggleMute(c); });
    menu->addSeparator();
    const bool phone = c.contactPhone && !c.contactPhone->isEmpty() && c.channel != ConversationChannel::webchat;
    if (phone) {
        if (m_services.placeCall)
            add(QStringLiteral("phone"), QStringLiteral("Llamar"), [this, c] { call(c); });
        add(QStringLiteral("doc.on.doc"), QStringLiteral("Copiar número"), [this, c] { copyNumber(c); });
    }
    const bool open = c.status != ConversationStatus::closed;
    if (open && c.channel != ConversationChannel::voice) {
        add(QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Transferir a un compañero…"),
            [this, c] { transfer(c); });
        if (!isBotOrAI(c.status))
            add(QStringLiteral("sparkles"), QStringLiteral("Pasar al asistente IA"), [this, c] { handToAssistant(c); });
    }
    if (open) {
        menu->addSeparator();
        QAction *a = menu->addAction(ui::iconSet(QStringLiteral("archivebox"), ui::Color::alert(), ui::Size::icon16),
                                     QStringLiteral("Archivar chat…"));
        connect(a, &QAction::triggered, menu, [this, c] { archive(c); });
    }
    return menu;
}

void WAInboxView::showRowMenu(qint64 id, const QPoint &globalPos)
{
    const auto rows = m_list->listModel()->rows();
    const int at = m_list->listModel()->rowOf(id);
    if (at < 0)
        return;
    QMenu *menu = rowMenu(rows[at].conversation, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void WAInboxView::toggleUnread(const Conversation &conversation)
{
    m_services.store->toggleUnread(conversation);
}

void WAInboxView::togglePin(const Conversation &conversation)
{
    if (!m_services.prefs->togglePin(conversation.id))
        setToast(QStringLiteral("Solo puedes fijar ") + QString::number(WAChatPrefs::maxPinned)
                 + QStringLiteral(" chats"));
}

void WAInboxView::toggleMute(const Conversation &conversation)
{
    m_services.prefs->toggleMute(conversation.id);
    // The pending count and the launcher badge leave muted chats out.
    m_services.store->updateBadge();
}

void WAInboxView::call(const Conversation &conversation)
{
    if (!m_services.placeCall || !conversation.contactPhone)
        return;
    m_services.placeCall(*conversation.contactPhone, displayName(conversation));
}

void WAInboxView::copyNumber(const Conversation &conversation)
{
    if (!conversation.contactPhone)
        return;
    QGuiApplication::clipboard()->setText(*conversation.contactPhone);
    setToast(QStringLiteral("Número copiado"));
}

void WAInboxView::transfer(const Conversation &conversation)
{
    m_transferring = conversation;
    openTransferSheet();
}

void WAInboxView::handToAssistant(const Conversation &conversation)
{
    detach([](QPointer<WAInboxStore> store, Conversation c) -> QCoro::Task<> {
        if (store)
            co_await store->transferToAI(c);
    }(m_services.store, conversation));
}

void WAInboxView::archive(const Conversation &conversation)
{
    m_services.store->armClose(conversation.id);
}

QMenu *WAInboxView::moreMenu()
{
    if (m_moreMenu)
        m_moreMenu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("inbox-more-menu"));
    const QColor ink = ui::WAPalette::textSecondary();
    connect(menu->addAction(ui::iconSet(QStringLiteral("archivebox"), ink, ui::Size::icon16),
                            QStringLiteral("Archivados")),
            &QAction::triggered, this, [this] { setShowArchived(true); });
    connect(menu->addAction(ui::iconSet(QStringLiteral("arrow.clockwise"), ink, ui::Size::icon16),
                            QStringLiteral("Actualizar (")
                                + QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)
                                + QStringLiteral(")")),
            &QAction::triggered, this, [this] { refresh(); });
    if (m_services.store->unreadChatCount() >= 1) {
        connect(menu->addAction(ui::iconSet(QStringLiteral("checkmark.message"), ink, ui::Size::icon16),
                                QStringLiteral("Marcar todo como leído")),
                &QAction::triggered, this, [this] { markAllRead(); });
    }
    m_moreMenu = menu;
    return menu;
}

void WAInboxView::openTransferSheet()
{
    if (!m_transferring)
        return;
    if (m_transferSheet)
        m_transferSheet->close();
    const Conversation c = *m_transferring;
    auto *sheet = new WATransferSheet(
        c, m_services, [this, c](const WATransferTarget &t) { startTransfer(t, c); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { m_transferring.reset(); });
    m_transferSheet = sheet;
    sheet->open();
}

void WAInboxView::openNewChatSheet()
{
    if (m_newChatSheet) {
        m_newChatSheet->raise();
        return;
    }
    auto *sheet = new WANewChatSheet(m_services, [this](qint64 id) {
        m_showNewChat = false;
        reveal(id);
    }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { m_showNewChat = false; });
    m_newChatSheet = sheet;
    sheet->open();
}

// ---------------------------------------------------------------- refreshing

void WAInboxView::setHovered(std::optional<qint64> id)
{
    if (id == m_hovered)
        return;
    m_hovered = id;
    QList<WAChatRowData> rows = m_list->listModel()->rows();
    for (WAChatRowData &r : rows) {
        r.hovered = m_hovered == r.conversation.id;
        r.showMenu = r.selected || r.hovered;
    }
    m_list->listModel()->setRows(std::move(rows));
}

void WAInboxView::refreshList()
{
    WAInboxStore *store = m_services.store;
    WAChatPrefs *prefs = m_services.prefs;
    const std::vector<qsizetype> visible = visiblePositions();
    const QList<Conversation> &all = store->conversations();
    const auto selected = store->selectedConversationId();
    const QSet<qint64> &marked = prefs->markedUnread();
    const QSet<qint64> &muted = prefs->muted();
    const auto userId = store->effectiveUserId();
    QList<WAChatRowData> rows;
    rows.reserve(qsizetype(visible.size()));
    for (const qsizetype i : visible) {
        const Conversation &c = all[i];
        WAChatRowData r;
        r.conversation = c;
        r.name = displayName(c);
        r.unread = !m_showArchived && wainbox::isUnread(c, marked);
        r.pinned = !m_showArchived && prefs->isPinned(c.id);
        r.muted = muted.contains(c.id);
        r.mine = userId && c.operatorId == userId;
        r.selected = selected == c.id;
        r.hovered = m_hovered == c.id;
        r.showMenu = r.selected || r.hovered;
        rows.append(std::move(r));
    }
    m_list->listModel()->setRows(std::move(rows));

    m_chips->setState(m_filter, [this](WAFilter f) { return chipCount(f); });
    static_cast<ArchiveEntry *>(m_archiveEntry)->setCount(closedCount());

    const bool anyKnown = !store->conversations().isEmpty();
    // The store keeps hasLoaded down after a failed first list: the error comes first.
    m_loadError->setVisible(store->loadFailed() && !anyKnown);
    m_spinner->setVisible(!store->hasLoaded() && !anyKnown && !m_loadError->isVisibleTo(this));
    const bool empty = visible.empty() && store->hasLoaded();
    m_empty->setVisible(empty && !m_loadError->isVisible());
    if (empty) {
        const QString icon = m_search.isEmpty() ? QStringLiteral("bubble.left.and.bubble.right")
                                                : QStringLiteral("magnifyingglass");
        m_emptyIcon->setPixmap(ui::icon(icon, ui::WAPalette::textTertiary(), kStateSymbol, devicePixelRatioF()));
        m_emptyIcon->setObjectName(icon);
        m_emptyText->setText(emptyMessage());
        m_showAll->setVisible(m_filter != WAFilter::all && m_search.isEmpty() && !m_showArchived);
    }

    const QString subtitle = unreadSubtitle();
    if (subtitle != m_subtitle) {
        m_subtitle = subtitle;
        Q_EMIT subtitleChanged(subtitle);
    }
}

void WAInboxView::refreshChrome()
{
    m_archiveHeader->setVisible(m_showArchived);
    m_header->setVisible(!m_showArchived);
    m_searchBox->setVisible(!m_showArchived);
    m_chips->parentWidget()->setVisible(!m_showArchived && m_search.isEmpty());
    m_newChat->setVisible(m_services.store->supportsWhatsAppTools() != false);
    m_archiveEntry->setVisible(!m_showArchived && m_search.isEmpty() && m_filter == WAFilter::all);
    m_archiveNote->setVisible(m_showArchived);
    m_escape->setEnabled(m_showArchived);
}

void WAInboxView::refreshPane()
{
    const auto selected = m_services.store->selectedConversationId();
    if (m_pane && selected == m_pane->conversationId())
        return;
    if (m_pane) {
        // A new selection ends the old pane with its lookup and its chat.
        m_paneHost->removeWidget(m_pane);
        m_pane->retire();
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    if (!selected) {
        m_paneHost->setCurrentWidget(m_placeholder);
        return;
    }
    m_pane = new WAChatPane(*selected, m_composerFocus, m_services, m_paneHost);
    m_paneHost->addWidget(m_pane);
    m_paneHost->setCurrentWidget(m_pane);
}

void WAInboxView::takeOpenRequest()
{
    WAInboxStore *store = m_services.store;
    const auto request = store->openRequest();
    if (!request)
        return;
    store->setOpenRequest(std::nullopt);
    reveal(*request);
}

void WAInboxView::placeOverlays()
{
    const int shown = shownListWidth();
    m_handle->setRange(wainbox::minListWidth, wainbox::listWidthUpperBound(width()));
    if (m_column->width() != shown || m_column->minimumWidth() != shown) {
        m_column->setFixedWidth(shown);
        layout()->activate();
    }
    m_handle->placeOver(m_line->x(), height());
    // Nothing over the screen while there is nothing to say.
    m_toast->setVisible(m_toast->text().has_value());
    m_toast->adjustSize();
    m_toast->move((width() - m_toast->width()) / 2, height() - kToastGap - m_toast->height());
    m_toast->raise();
}

// ---------------------------------------------------------------- events

void WAInboxView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_services.store->setArchivedVisible(m_showArchived);
    takeOpenRequest();
    placeOverlays();
}

void WAInboxView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_services.store->setArchivedVisible(false);
}

void WAInboxView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool WAInboxView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            selectFirstListed();
            return true;
        case Qt::Key_Escape:
            setSearch(QString());
            focusList();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

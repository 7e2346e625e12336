/*
 * Builds the WhatsApp inbox screen, a column with the conversation list beside a stack that holds
 * the open chat or a placeholder, and keeps it in step with the store and the preferences. Signals
 * from those two lead to refreshList, refreshPane or refreshChrome, which read the current state
 * again instead of taking it from the signal. The view's own filter, search text and archive flag
 * go into one query, and its positions in the store's list become the rows. The constructor builds
 * widgets and shortcuts before the first refresh, because the refresh methods use them without
 * checks. Showing, hiding and resizing the screen drive the pending open request, the arrival
 * focus and the overlays placed outside the layout.
 */
#include "chat/views/inbox/WAInboxView.h"

#include "chat/WAChatPrefs.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/inbox/WAChatPane.h"
#include "chat/views/inbox/WAInboxList.h"
#include "chat/views/inbox/WAEmptyConversation.h"
#include "chat/views/inbox/WAFilterChips.h"
#include "chat/views/inbox/WAResizeHandle.h"
#include "chat/views/sheets/WANewChatSheet.h"
#include "chat/views/sheets/WAToast.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "platform/Clock.h"
#include "platform/Required.h"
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
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <utility>

namespace {

constexpr int kHeaderButton = 30;
constexpr int kHeaderSymbol = 15;
// The width kept for the icon in the archive row, not the icon's drawn size: paintEvent centres a
// smaller symbol in it.
constexpr int kEntryIcon = 46;
constexpr int kStateSymbol = 30;
constexpr int kSpinnerSize = 18;
constexpr int kToastGap = 24;

// Sets both text roles, since which one is used for drawing depends on the widget. Starting from
// the widget's own palette leaves its other colours as they are.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    // Plain text is set explicitly because QLabel otherwise guesses the format, and a text that
    // looks like markup would be rendered as rich text.
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    setTextColour(l, colour);
    return l;
}

// The pixmap is drawn for the parent's pixel ratio so it stays sharp on a scaled display; the
// parent must therefore not be null.
QLabel *symbol(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(ui::icon(name, colour, size, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

// The button shows a symbol and no text, so the tip also serves as the name for screen readers.
// With Tab focus alone, a click leaves the keyboard focus where it was.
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
    // The count goes into the accessible name as well as the drawing: 3 gives "Archivados, 3",
    // while 0 gives the plain title and, in paintEvent, no number.
    void setCount(int count)
    {
        m_count = count;
        setAccessibleName(count > 0 ? text() + QStringLiteral(", ") + QString::number(count) : text());
        update();
    }
    int count() const { return m_count; }
    // The height follows the larger of half the icon column (46 / 2 = 23) and the title's font
    // height, plus padding above and below. The width is a starting value, as the size policy lets
    // the row expand.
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
        // The ring is inset by 2 because its pen is 2 wide and centred on the line: it covers 1 to
        // 3 pixels from the edge and so is not cut off by the widget's bounds.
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
            // Drawn across the full row and aligned right, so the number keeps its distance from
            // the edge whatever its digits.
            p.drawText(QRect(0, 0, width() - ui::Space::s12, height()), Qt::AlignVCenter | Qt::AlignRight,
                       QString::number(m_count));
        }
    }

private:
    // Shared by sizeHint and paintEvent, so the height is measured with the font that is drawn.
    static QFont titleFont() { return ui::systemFont(ui::FontSize::f14, QFont::DemiBold); }
    int m_count = 0;
};

} // namespace

WAInboxView::WAInboxView(const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    // Both pointers are used throughout the view without further checks, so a caller has to supply
    // them.
    Q_ASSERT(m_services.store && m_services.prefs);
    setObjectName(QStringLiteral("inbox"));
    // Read before the column and the handle exist, since the handle's callback reports this value.
    // It is the wished width; shownListWidth fits it to the screen.
    m_listWidth = wa::storedListWidth(QSettings().value(listWidthKey()));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::surface());
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    m_column = buildColumn();
    row->addWidget(m_column);
    m_line = ui::hairline(Qt::Vertical, ui::WAPalette::divider(), this);
    row->addWidget(m_line);
    m_paneHost = new QStackedWidget(this);
    // The placeholder stays in the stack for the life of the view, while chat panes are added and
    // removed beside it.
    m_placeholder = new WAEmptyConversation(m_paneHost);
    m_paneHost->addWidget(m_placeholder);
    row->addWidget(m_paneHost, 1);

    // The handle and the toast are children of the view but not in the row's layout, so
    // placeOverlays has to position them by hand.
    m_handle = new WAResizeHandle([this] { return m_listWidth; }, [this](double w) { setListWidth(w); }, this);
    m_toast = new WAToast(this);
    m_toast->setClock(m_services.clock);

    WAInboxStore *store = m_services.store;
    connect(store, &WAInboxStore::conversationsChanged, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::hasLoadedChanged, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::loadFailedChanged, this, &WAInboxView::refreshList);
    connect(store, &WAInboxStore::changed, this, &WAInboxView::refreshList);
    // A new selection touches both sides: the highlighted row in the list and the chat in the
    // pane.
    connect(&store->screen(), &WAChatScreenState::selectedConversationIdChanged, this, [this] {
        refreshList();
        refreshPane();
    });
    connect(store, &WAInboxStore::supportsWhatsAppToolsChanged, this, &WAInboxView::refreshChrome);
    connect(&store->screen(), &WAChatScreenState::openRequestChanged, this, [this] {
        // A hidden screen leaves the request in the store's screen state; showEvent takes it when
        // the screen comes forward.
        if (isVisible())
            takeOpenRequest();
    });
    WAChatPrefs *prefs = m_services.prefs;
    connect(prefs, &WAChatPrefs::pinnedChanged, this, &WAInboxView::refreshList);
    connect(prefs, &WAChatPrefs::mutedChanged, this, &WAInboxView::refreshList);
    connect(prefs, &WAChatPrefs::markedUnreadChanged, this, &WAInboxView::refreshList);
    // A new text changes the toast's size and whether it shows at all, so it has to be measured
    // and centred again.
    connect(m_toast, &WAToast::textChanged, this, [this] { placeOverlays(); });

    // The shortcuts come first because refreshChrome ends in refreshEscape, which uses the
    // m_escape action created here.
    installShortcuts();
    refreshChrome();
    refreshList();
    refreshPane();
}

WAInboxView::~WAInboxView() = default;

QDateTime WAInboxView::now() const
{
    return required(m_services.clock, "WAInboxView: clock").now();
}

// ---------------------------------------------------------------- building

QWidget *WAInboxView::buildColumn()
{
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("inbox-list-column"));
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins({});
    col->setSpacing(ui::Space::none);

    // Both headers sit in the column together; refreshChrome shows one and hides the other
    // according to m_showArchived.
    m_archiveHeader = buildArchiveHeader(column);
    col->addWidget(m_archiveHeader);
    m_header = buildHeader(column);
    col->addWidget(m_header);

    m_searchBox = new QWidget(column);
    auto *searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(ui::Space::s12, ui::Space::none, ui::Space::s12, ui::Space::s8);
    SearchField::Look searchLook;
    searchLook.fill = ui::WAPalette::fieldFill();
    searchLook.text = ui::WAPalette::textPrimary();
    searchLook.symbol = ui::WAPalette::textTertiary();
    m_searchField = new SearchField(QStringLiteral("Buscar un chat o un número"), searchLook, m_searchBox);
    m_searchField->lineEdit()->setFont(ui::systemFont(ui::FontSize::f13_5));
    m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Buscar un chat o un número"));
    // Lets eventFilter see the field's keys before the line edit does, for Return, Enter, Down and
    // Escape.
    m_searchField->lineEdit()->installEventFilter(this);
    connect(m_searchField, &SearchField::textChanged, this, [this](const QString &t) { setSearch(t); });
    searchRow->addWidget(m_searchField);
    col->addWidget(m_searchBox);

    m_chips = new WAFilterChips([this](WAFilter f) { chooseFilter(f); }, column);
    // The chips get a box of their own so that hiding it also removes the margin below them.
    // refreshChrome reaches it as the chips' parent, so this nesting has to stay.
    auto *chipsBox = new QWidget(column);
    auto *chipsRow = new QVBoxLayout(chipsBox);
    chipsRow->setContentsMargins(ui::Space::none, ui::Space::none, ui::Space::none, ui::Space::s6);
    chipsRow->addWidget(m_chips);
    chipsBox->setObjectName(QStringLiteral("inbox-chips"));
    col->addWidget(chipsBox);

    col->addWidget(ui::hairline(Qt::Horizontal, ui::WAPalette::divider(), column));

    // The list's head, one of the two as the list shows: made before the
    // list, so Tab reaches the entry before the rows.
    auto *entry = new ArchiveEntry(column);
    connect(entry, &QAbstractButton::clicked, this, [this] { setShowArchived(true); });
    // Kept as a plain QWidget because ArchiveEntry is local to this source file; refreshList casts
    // it back to set the count.
    m_archiveEntry = entry;
    // Neither the entry nor the note is added to the column's layout. They start hidden, and
    // refreshChrome hands the one that applies to the list as its head.
    entry->hide();
    m_archiveNote = label(QStringLiteral("Los chats cerrados en la centralita se guardan aquí. Si el cliente vuelve a "
                                         "escribir, el chat se reabre."),
                          ui::systemFont(ui::FontSize::f12), ui::WAPalette::textSecondary(), column);
    m_archiveNote->setWordWrap(true);
    m_archiveNote->setAlignment(Qt::AlignHCenter);
    m_archiveNote->setContentsMargins(ui::Space::s24, ui::Space::s12, ui::Space::s24, ui::Space::s12);
    m_archiveNote->hide();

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
    // The key is written in the platform's own style, for example Ctrl+N on Windows and ⌘N on
    // macOS.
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
        // The point (0, height) is the button's lower left corner, so the menu opens just beneath
        // it.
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
    // The Escape named in the tip is the shortcut from installShortcuts, which clicks this same
    // button.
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
    // The list, the load error and the spinner share cell (0, 0) and lie over one another;
    // refreshList decides which of the two overlays shows. The empty state is not in the grid,
    // because the list takes it as its foot.
    grid->setContentsMargins({});

    WAInboxList::Handlers handlers;
    // Focus moves to the list after the selection, so the list's own keys go on working from the
    // clicked row.
    handlers.click = [this](qint64 id) {
        selectConversation(id);
        focusList();
    };
    handlers.menu = [this](qint64 id, const QPoint &at) { showRowMenu(id, at); };
    // Steps made from the list scroll the new row into view, unlike the Ctrl+Tab shortcuts, which
    // pass false.
    handlers.step = [this](int step) { selectNeighbour(step, true); };
    handlers.returnKey = [this] { return openSelectedComposer(); };
    // The time is passed as a function, so the list can ask for the present moment again instead
    // of keeping the one from its construction.
    m_list = new WAInboxList(new WAInboxListModel, [this] { return now(); }, handlers, area);
    ui::makeThinScrollBar(m_list->verticalScrollBar());
    grid->addWidget(m_list, 0, 0);

    // The empty state sits where the rows would be, under the list's head.
    m_empty = new QWidget(area);
    m_empty->setObjectName(QStringLiteral("inbox-empty"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(ui::Space::s20, 50, ui::Space::s20, ui::Space::s8);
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
    // Uses setFilter and not chooseFilter, which is meant for a press on a chip and its animation.
    connect(m_showAll, &QAbstractButton::clicked, this, [this] { setFilter(WAFilter::all); });
    empty->addWidget(m_showAll, 0, Qt::AlignHCenter);
    m_empty->hide();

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
    // The screen's keys work wherever the focus is in its window while the
    // screen shows (a hidden screen's keys are off); Escape stays with the
    // screen's own widgets, where it leaves the archive.
    const auto add = [this](const QString &title, QList<QKeySequence> keys, std::function<void()> run,
                            Qt::ShortcutContext context = Qt::WindowShortcut) {
        // The view owns the action, and addAction below is what ties its shortcuts to this widget;
        // an action that belongs to no widget does not react to its keys.
        auto *action = new QAction(title, this);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        connect(action, &QAction::triggered, this, std::move(run));
        addAction(action);
        return action;
    };
    add(QStringLiteral("Nuevo chat"), {QKeySequence(Qt::CTRL | Qt::Key_N)}, [this] { requestNewChat(); });
    add(QStringLiteral("Chat siguiente"), {QKeySequence(Qt::CTRL | Qt::Key_Tab)},
        [this] { selectNeighbour(1, false); });
    // Shift with Tab can arrive as Backtab or as Tab with the Shift modifier, depending on the
    // platform, so both forms are registered.
    add(QStringLiteral("Chat anterior"),
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
        [this] { selectNeighbour(-1, false); });
    add(QStringLiteral("Actualizar"), {QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] { refresh(); });
    // The archive header's back button answers Escape.
    // Enabled only in the archive, where the search field is not shown.
    m_escape = add(QStringLiteral("Volver a los chats"), {QKeySequence(Qt::Key_Escape)}, [this] { m_back->click(); },
                   Qt::WidgetWithChildrenShortcut);
    m_escape->setObjectName(QStringLiteral("inbox-escape"));
}

void WAInboxView::followNavigation(ShellNavigation &navigation)
{
    // The request is shared by the shell's sections, so those for other items are ignored. With
    // this view as the context, the connection ends when the view is destroyed.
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
    // Fits the wished width to the present screen without changing m_listWidth, so a narrow window
    // does not overwrite the user's choice.
    return int(wa::shownListWidth(m_listWidth, width()));
}

std::optional<WAInboxView::WAFocus> WAInboxView::focus() const
{
    // The inner line edit is asked because it holds the keyboard focus, not the SearchField around
    // it. Focus elsewhere, such as in a chat's composer, gives no value.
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
    // Held in a QPointer, so this becomes null by itself once the sheet is destroyed; the new-chat
    // sheet works the same way.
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
    // The one place where the view's state becomes a query, so visibleConversations and
    // refreshList agree on rows and order. The positions point into the store's list as it is now
    // and must not be kept across a change to it.
    wa::ListQuery q;
    q.filter = m_filter;
    q.search = m_search;
    q.showArchived = m_showArchived;
    q.pinned = m_services.prefs->pinned();
    q.markedUnread = m_services.prefs->markedUnread();
    q.userId = m_services.store->effectiveUserId();
    q.contactName = m_services.contactName;
    return wa::visiblePositions(m_services.store->conversations(), q);
}

QList<Conversation> WAInboxView::openConversations() const
{
    // Looks at the status alone: the filter, the search and the archive flag play no part, and the
    // store's order is kept.
    QList<Conversation> out;
    for (const Conversation &c : m_services.store->conversations()) {
        if (c.status != ConversationStatus::closed)
            out.append(c);
    }
    return out;
}

bool WAInboxView::matches(const Conversation &conversation, WAFilter filter) const
{
    return wa::matches(conversation, filter, m_services.prefs->markedUnread(),
                            m_services.store->effectiveUserId());
}

std::optional<int> WAInboxView::chipCount(WAFilter filter) const
{
    // Counts over the store's whole list with the same marks and user as matches. The search text
    // is not passed, so typing does not change the numbers.
    return wa::chipCount(m_services.store->conversations(), filter, m_services.prefs->markedUnread(),
                              m_services.store->effectiveUserId());
}

int WAInboxView::closedCount() const
{
    return wa::closedCount(m_services.store->conversations());
}

QString WAInboxView::emptyMessage() const
{
    return wa::emptyMessage(m_search, m_showArchived, m_filter);
}

QString WAInboxView::unreadSubtitle() const
{
    // The number comes from the store and not from the listed rows, so a filter or a search leaves
    // the subtitle alone.
    return wa::unreadSubtitle(m_services.store->unreadChatCount());
}

QString WAInboxView::displayName(const Conversation &conversation) const
{
    return wa::displayName(conversation, m_services.contactName);
}

// ---------------------------------------------------------------- refreshing

std::optional<qint64> WAInboxView::hovered() const
{
    return m_list->hovered();
}

// Rebuilds the rows from scratch, then settles which of the error, the spinner and the empty state
// shows, and lastly reports the subtitle. The order matters: the spinner and the empty state both
// depend on the error's visibility set just before them.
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
        // In the archive a row shows neither an unread mark nor a pin, even if the preferences
        // hold one; the muted mark stays.
        r.unread = !m_showArchived && wa::isUnread(c, marked);
        r.pinned = !m_showArchived && prefs->isPinned(c.id);
        r.muted = muted.contains(c.id);
        // Without a known user no row counts as mine, not even one that has no operator, which a
        // bare comparison of two unset values could match.
        r.mine = userId && c.operatorId == userId;
        r.selected = selected == c.id;
        rows.append(std::move(r));
    }
    m_list->listModel()->setRows(std::move(rows));

    m_chips->setState(m_filter, [this](WAFilter f) { return chipCount(f); });
    static_cast<ArchiveEntry *>(m_archiveEntry)->setCount(closedCount());

    // Once the store holds a conversation, a failed or running load shows neither error nor
    // spinner over the rows.
    const bool anyKnown = !store->conversations().isEmpty();
    // The store keeps hasLoaded down after a failed first list: the error comes first.
    m_loadError->setVisible(store->loadFailed() && !anyKnown);
    // isVisibleTo ignores whether the screen itself is showing. With isVisible, a failed load on a
    // hidden screen would read as "no error" and turn the spinner on as well.
    m_spinner->setVisible(!store->hasLoaded() && !anyKnown && !m_loadError->isVisibleTo(this));
    // Waits for hasLoaded, so the "no chats" message does not appear while the first list is still
    // on its way.
    const bool empty = visible.empty() && store->hasLoaded() && !m_loadError->isVisibleTo(this);
    if (empty) {
        const QString icon = m_search.isEmpty() ? QStringLiteral("bubble.left.and.bubble.right")
                                                : QStringLiteral("magnifyingglass");
        m_emptyIcon->setPixmap(ui::icon(icon, ui::WAPalette::textTertiary(), kStateSymbol, devicePixelRatioF()));
        m_emptyIcon->setObjectName(icon);
        m_emptyText->setText(emptyMessage());
        // Offered when a filter alone can explain the empty list; during a search or in the
        // archive, going back to all chats is not the answer.
        m_showAll->setVisible(m_filter != WAFilter::all && m_search.isEmpty() && !m_showArchived);
    }
    m_list->setFoot(empty ? m_empty : nullptr);
    // Its text may need another height; with no rows listed the layout is short.
    if (empty)
        m_list->doItemsLayout();

    const QString subtitle = unreadSubtitle();
    // Emits on a real change, as this method runs for many signals. m_subtitle starts empty, so an
    // empty first subtitle sends nothing.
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
    // The whole box is hidden, margin included, both in the archive and while a search text is
    // present.
    m_chips->parentWidget()->setVisible(!m_showArchived && m_search.isEmpty());
    // Compares with false on purpose: an optional that is not set yet is unequal to false, so the
    // button stays until the answer is a definite no.
    m_newChat->setVisible(m_services.store->supportsWhatsAppTools() != false);
    // The archive gets its note, and the full unsearched list gets the entry to the archive. Under
    // a search or another filter there is no head, so the results start at the top.
    QWidget *head = nullptr;
    if (m_showArchived)
        head = m_archiveNote;
    else if (m_search.isEmpty() && m_filter == WAFilter::all)
        head = m_archiveEntry;
    m_list->setHead(head);
    // Without a selected chat there is no pane; refreshPane gives a later one the same setting
    // when it creates it.
    if (m_pane)
        m_pane->setPanelTakesEscape(!m_showArchived);
    refreshEscape();
}

// One Escape at a time: in the archive an offered close before the way
// back, elsewhere the close or the side panel.
void WAInboxView::refreshEscape()
{
    // Qt runs neither of two enabled shortcuts that match the same key, so this action has to be
    // off whenever the chat should have Escape. It is on in the archive with no chat open, and off
    // there once the open chat's view claims the key.
    const WhatsAppConversationView *view = m_pane ? m_pane->conversationView() : nullptr;
    m_escape->setEnabled(m_showArchived && !(view && view->takesEscape()));
}

void WAInboxView::refreshPane()
{
    // A copy of the selection as the call begins, compared again further down. If the pane already
    // shows this chat it is kept, along with what it holds.
    const auto selected = m_services.store->selectedConversationId();
    if (m_pane && selected == m_pane->conversationId())
        return;
    if (m_pane) {
        // A new selection ends the old pane with its lookup and its chat.
        // Taken out of the member first: leaving the screen deactivates its
        // chat, which may bring the screen back here.
        const QPointer<WAChatPane> old = std::exchange(m_pane, nullptr);
        old->retire();
        m_paneHost->removeWidget(old);
        if (old)
            old->deleteLater();
        refreshEscape();
    }
    // A nested call has already shown what is selected now.
    if (m_pane || selected != m_services.store->selectedConversationId())
        return;
    if (!selected) {
        m_paneHost->setCurrentWidget(m_placeholder);
        return;
    }
    m_pane = new WAChatPane(*selected, m_composerFocus, m_services, m_paneHost);
    // The archive may already be open, and refreshChrome passes the setting on only when it runs,
    // so a new pane has to receive it here.
    m_pane->setPanelTakesEscape(!m_showArchived);
    connect(m_pane, &WAChatPane::takesEscapeChanged, this, &WAInboxView::refreshEscape);
    m_paneHost->addWidget(m_pane);
    m_paneHost->setCurrentWidget(m_pane);
    // Covers a chat that claims Escape from the start, before takesEscapeChanged has had a reason
    // to fire.
    refreshEscape();
}

void WAInboxView::takeOpenRequest()
{
    WAInboxStore *store = m_services.store;
    const auto request = store->openRequest();
    if (!request)
        return;
    // Cleared before the chat is revealed: the change signal can lead straight back here, and that
    // call then finds no request and does not open the chat twice.
    store->screen().setOpenRequest(std::nullopt);
    reveal(*request);
}

void WAInboxView::placeOverlays()
{
    const int shown = shownListWidth();
    m_handle->setRange(wa::minListWidth, wa::listWidthUpperBound(width()));
    // Checks the minimum as well as the width, because a column can happen to have the right width
    // without being fixed to it. Skipping the rest when both match avoids needless layout work.
    if (m_column->width() != shown || m_column->minimumWidth() != shown) {
        m_column->setFixedWidth(shown);
        // The line's position is read just below; without laying out at once it would still be the
        // old one and the handle would sit beside the line.
        layout()->activate();
    }
    m_handle->placeOver(m_line->x(), height());
    // Nothing over the screen while there is nothing to say.
    m_toast->setVisible(m_toast->text().has_value());
    // Sized before it is moved, since the position depends on the size. In a view of 1000 by 700,
    // a toast of 200 by 40 lands at x = 400 and y = 700 - 24 - 40 = 636.
    m_toast->adjustSize();
    // Over an open chat's composer too: clicks go through it to the controls below.
    m_toast->move((width() - m_toast->width()) / 2, height() - kToastGap - m_toast->height());
    // Panes are created after the toast and may cover it, so it is brought to the front again.
    m_toast->raise();
}

// ---------------------------------------------------------------- events

void WAInboxView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The store is told whether the archive is really on screen, so the flag counts only while the
    // view shows; hideEvent takes it back.
    m_services.store->setArchivedVisible(m_showArchived);
    takeOpenRequest();
    placeOverlays();
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored, and the focus is then left where it was.
    if (!event->spontaneous()) {
        // After the window has moved the focus onto the screen that came
        // forward, which lands on its first control.
        QTimer::singleShot(0, this, [self = QPointer<WAInboxView>(this)] {
            if (self)
                self->takeArrivalFocus();
        });
    }
}

void WAInboxView::takeArrivalFocus()
{
    // The call was queued, so the screen may have been hidden again in the meantime.
    if (!isVisible())
        return;
    // The keys go to the list, not to the new-chat button, which Space would
    // press; a field of the screen that asked for them (the search, a chat's
    // composer) keeps them, and so does the rest of the window. A window not
    // yet active gives them to the list when it becomes active.
    const QWidget *focus = window()->focusWidget();
    // A focus widget that is not visible belongs to something no longer on show, so it counts as
    // no focus. A visible composer that has the focus makes this false and keeps its keys.
    const bool arriving = !focus || focus == m_newChat || !focus->isVisible();
    if (arriving && m_list->isVisible())
        focusList();
}

void WAInboxView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Always false here, though m_showArchived keeps its value, so the next showEvent reports the
    // archive again if it was open.
    m_services.store->setArchivedVisible(false);
}

void WAInboxView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The shown column width, the handle's range and height, and the toast's place all depend on
    // the view's size.
    placeOverlays();
}

bool WAInboxView::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the search field is the field's, before the chat's Escape
    // (an offered close, the side panel).
    if (watched == m_searchField->lineEdit() && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier)) {
            event->accept();
            return true;
        }
    }
    if (watched == m_searchField->lineEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out because the keypad's Enter carries it and should act like
        // Return. A key with another modifier, such as Shift+Return, is left to the field.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            // Down acts like Return, so the user can go from the typed search straight to its
            // first result. Returning true keeps the key from the line edit.
            selectFirstListed();
            return true;
        case Qt::Key_Escape:
            // Escape ends the search in one press: the text is cleared first, then the keys go to
            // the list.
            setSearch(QString());
            focusList();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

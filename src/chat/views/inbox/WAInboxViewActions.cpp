/*
 * Carries out what the user does in the inbox: filtering, searching, moving the selection, opening
 * chats, and building the menus and sheets. The filter, the search text and the archived flag are
 * members of the view, while the selected conversation is kept in the store's screen state. The
 * setters for those three return early on an unchanged value; otherwise they store the new one
 * before calling refreshChrome and refreshList, so a refresh never sees the old value. The sheets
 * report back through callbacks: a chosen transfer goes on to WAConversationActions, and a started
 * chat ends in reveal.
 */
#include "chat/views/inbox/WAInboxView.h"

#include "chat/WAChatPrefs.h"
#include "chat/WAChatScreenState.h"
#include "chat/WAInboxStore.h"
#include "chat/views/WAConversationActions.h"
#include "chat/views/conversation/WhatsAppConversationView.h"
#include "chat/views/inbox/WAChatPane.h"
#include "chat/views/inbox/WAFilterChips.h"
#include "chat/views/inbox/WAInboxList.h"
#include "chat/views/sheets/WANewChatSheet.h"
#include "chat/views/sheets/WAToast.h"
#include "chat/views/sheets/WATransferSheet.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/MenuEntry.h"
#include "ui/views/SearchField.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <utility>

#include <QCoro/QCoroTask>

namespace {

// Starts a store call that nobody awaits: it reports through the store.
void detach(QCoro::Task<> task)
{
    // A QCoro task starts running as soon as it is called and keeps its own frame alive, so
    // dropping the handle here does not stop it.
    Q_UNUSED(task);
}

} // namespace

// ---------------------------------------------------------------- actions

void WAInboxView::chooseFilter(WAFilter filter)
{
    if (m_filter == filter)
        return;
    // The chips are animated while m_filter still holds the old value. The check above is needed
    // although setFilter has its own, or a click on the current chip would start an animation.
    m_chips->animateSelection(filter);
    setFilter(filter);
}

// Changes the filter without animating the chips; reveal comes this way.
void WAInboxView::setFilter(WAFilter filter)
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
    // Read before m_search is overwritten: going from "" to "a" fetches again, going from "a" to
    // "ab" or back to "" does not.
    const bool wasEmpty = m_search.isEmpty();
    m_search = text;
    // m_search is already set at this point, so if the field reports this change back here, the
    // comparison at the top ends it.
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
    // Leaving the archive gives the keyboard back to the list, unless the list is hidden.
    if (!show && m_list->isVisible())
        focusList();
}

void WAInboxView::selectConversation(qint64 id)
{
    m_services.store->screen().setSelectedConversationId(id);
}

// Makes a conversation's row showable from any state of the list: clears the search, picks the
// archived or the normal list by its status, and drops a filter that would hide it. When the store
// does not know the id there is no status to go by, so the normal list is shown unfiltered.
void WAInboxView::reveal(qint64 id)
{
    setSearch(QString());
    WAInboxStore *store = m_services.store;
    const auto known = store->conversation(id);
    if (!known) {
        setShowArchived(false);
        setFilter(WAFilter::all);
    } else {
        setShowArchived(known->status == ConversationStatus::closed);
        // Relies on setShowArchived having updated m_showArchived just above. In the archive the
        // filter stays as it was.
        if (!m_showArchived && !matches(*known, m_filter))
            setFilter(WAFilter::all);
    }
    // Set before the selection, so that code reacting to the new selection already finds the focus
    // request.
    store->screen().setPendingComposerFocus(id);
    store->screen().setSelectedConversationId(id);
}

void WAInboxView::selectNeighbour(int step, bool scroll)
{
    const QList<Conversation> rows = visibleConversations();
    if (rows.isEmpty())
        return;
    const auto selected = m_services.store->selectedConversationId();
    // Stays -1 when nothing is selected, or when the selected chat is not among the rows shown.
    qsizetype at = -1;
    for (qsizetype i = 0; selected && i < rows.size(); ++i) {
        if (rows[i].id == *selected) {
            at = i;
            break;
        }
    }
    const qsizetype last = rows.size() - 1;
    // Stops at the ends instead of wrapping. With five rows, last is 4: row 3 with step 2 gives 4,
    // and row 0 with step -1 stays at 0. Without a current row, a step of 1 gives row 0 and -1
    // gives row 4.
    const qsizetype next = at < 0 ? (step > 0 ? 0 : last) : std::clamp(at + step, qsizetype(0), last);
    const qint64 id = rows[next].id;
    m_services.store->screen().setSelectedConversationId(id);
    if (scroll)
        m_list->scrollToConversation(id);
}

// With an empty list neither the selection nor the focus changes.
void WAInboxView::selectFirstListed()
{
    const QList<Conversation> rows = visibleConversations();
    if (rows.isEmpty())
        return;
    m_services.store->screen().setSelectedConversationId(rows.first().id);
    focusList();
}

void WAInboxView::requestNewChat()
{
    if (m_services.store->supportsWhatsAppTools() == false)
        return;
    // Raised while the sheet is up and lowered when it finishes; newChatOpened reads it to tell
    // whether the user had cancelled.
    m_showNewChat = true;
    openNewChatSheet();
}

void WAInboxView::refresh()
{
    // The store is passed as a parameter because parameters are copied into the coroutine's frame.
    // Captures would live in this temporary lambda, which is gone once the coroutine suspends.
    detach([](QPointer<WAInboxStore> store) -> QCoro::Task<> {
        if (store)
            co_await store->refresh(true);
    }(m_services.store));
}

void WAInboxView::markAllRead()
{
    // A chat counts as unread through its message count or through a mark kept in the preferences,
    // so both are checked.
    const QSet<qint64> marked = m_services.prefs->markedUnread();
    // The ids are gathered first, so that markRead is not called while the loop is still walking
    // the store's conversations.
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
    // Ignored while the archive is shown; a caller that wants the field focused has to leave the
    // archive first.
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
    // A counter rather than a flag, so that each request hands the pane a new value. It goes up
    // even without a pane: the result only says that a conversation is selected.
    ++m_composerFocus;
    if (m_pane)
        m_pane->setComposerFocus(m_composerFocus);
    return true;
}

// The width is saved as given, so any limits have to be applied by the caller.
void WAInboxView::setListWidth(double width)
{
    m_listWidth = width;
    QSettings().setValue(listWidthKey(), width);
    placeOverlays();
}

void WAInboxView::startTransfer(const WATransferTarget &target, const Conversation &conversation)
{
    actions().transfer(conversation, target, openChat());
}

WAConversationActions WAInboxView::actions() const
{
    return WAConversationActions(m_services);
}

// Null when there is no pane or the pane has no conversation view. The chat it returns need not be
// the one a row menu acts on.
WAChatViewModel *WAInboxView::openChat() const
{
    WhatsAppConversationView *view = m_pane ? m_pane->conversationView() : nullptr;
    return view ? &view->vm() : nullptr;
}

void WAInboxView::setToast(const std::optional<QString> &text)
{
    if (text == m_toast->text())
        return;
    m_toast->setText(text);
    // A new text can change the toast's size, so the overlays are placed again.
    placeOverlays();
}

// ---------------------------------------------------------------- row menu

QMenu *WAInboxView::rowMenu(const Conversation &c, QWidget *parent)
{
    // The entries hold their own copies of the conversation and the actions, so they do not depend
    // on the row staying in the list. Labels and icons show the state at this moment, which is why
    // showRowMenu builds a menu for each opening.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("inbox-row-menu"));
    const QColor ink = ui::WAPalette::textSecondary();
    const auto add = [menu, ink](const QString &icon, const QString &text, std::function<void()> run) {
        return ui::addMenuEntry(*menu, text, icon, ink, std::move(run));
    };
    const WAConversationActions act = actions();
    // Feedback goes to this screen's toast.
    const auto say = [this](const std::optional<QString> &text) {
        // An action that returns no text leaves the current toast alone.
        if (text)
            setToast(text);
    };
    if (act.isUnread(c))
        add(QStringLiteral("text.bubble"), QStringLiteral("Marcar como leído"), [act, c] { act.toggleUnread(c); });
    else
        add(QStringLiteral("message.badge"), QStringLiteral("Marcar como no leído"), [act, c] { act.toggleUnread(c); });
    if (act.isPinned(c.id))
        add(QStringLiteral("pin.slash"), QStringLiteral("Dejar de fijar"), [act, c, say] { say(act.togglePin(c)); });
    else
        add(QStringLiteral("pin"), QStringLiteral("Fijar chat"), [act, c, say] { say(act.togglePin(c)); });
    if (m_services.prefs->muted().contains(c.id))
        add(QStringLiteral("speaker.wave.2"), QStringLiteral("Quitar silencio"), [act, c] { act.toggleMute(c); });
    else
        add(QStringLiteral("speaker.slash"), QStringLiteral("Silenciar"), [act, c] { act.toggleMute(c); });
    menu->addSeparator();
    // The call entry sits inside this check, so a chat that offers no number offers no call
    // either.
    if (WAConversationActions::offersNumber(c)) {
        if (act.offersCall(c))
            add(QStringLiteral("phone"), QStringLiteral("Llamar"), [act, c, say] { say(act.call(c)); });
        add(QStringLiteral("doc.on.doc"), QStringLiteral("Copiar número"), [act, c, say] { say(act.copyNumber(c)); });
    }
    const bool open = c.status != ConversationStatus::closed;
    if (open && c.channel != ConversationChannel::voice) {
        add(QStringLiteral("arrow.left.arrow.right"), QStringLiteral("Transferir a un compañero…"),
            [this, c] { transfer(c); });
        // openChat() is asked when the entry is triggered, not when the menu is built, so it gives
        // the chat open at that moment.
        if (!isBotOrAI(c.status))
            add(QStringLiteral("sparkles"), QStringLiteral("Pasar al asistente IA"),
                [this, act, c] { act.handToAssistant(c, openChat()); });
    }
    if (open) {
        menu->addSeparator();
        QAction *a = add(QStringLiteral("archivebox"), QStringLiteral("Archivar chat…"), [act, c] { act.armClose(c.id); });
        // add tints its icons with the common ink, so this one is replaced by the same icon in the
        // alert colour.
        a->setIcon(ui::iconSet(QStringLiteral("archivebox"), ui::Color::alert(), ui::Size::icon16));
    }
    return menu;
}

void WAInboxView::showRowMenu(qint64 id, const QPoint &globalPos)
{
    const WAInboxListModel *model = m_list->listModel();
    const WAChatRowData *row = model->rowAt(model->rowOf(id));
    if (!row)
        return;
    QMenu *menu = rowMenu(row->conversation, this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void WAInboxView::transfer(const Conversation &conversation)
{
    // Stored first, because openTransferSheet returns at once when m_transferring is empty.
    m_transferring = conversation;
    openTransferSheet();
}

QMenu *WAInboxView::moreMenu()
{
    // The menu is built anew each time because its last entry depends on the current unread count.
    // deleteLater lets the old menu finish an event it may still be handling.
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
    // The callback carries its own copy of the conversation and does not read m_transferring,
    // which is emptied when the sheet finishes.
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
    // One sheet at a time: asking again brings the open one to the front.
    if (m_newChatSheet) {
        m_newChatSheet->raise();
        return;
    }
    // The start can outlast the sheet and even this view, so the callback holds the view by a weak
    // pointer.
    auto *sheet = new WANewChatSheet(m_services, [self = QPointer<WAInboxView>(this)](qint64 id) {
        if (self)
            self->newChatOpened(id);
    }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { m_showNewChat = false; });
    m_newChatSheet = sheet;
    sheet->open();
}

void WAInboxView::newChatOpened(qint64 id)
{
    // A start that ends after "Cancelar" opens its chat too, and says why.
    const bool cancelled = !m_showNewChat;
    m_showNewChat = false;
    // The member is emptied before done() runs, so handlers of the finished signal find no sheet.
    // done() also triggers the handler that lowers m_showNewChat, so the cancelled state has to be
    // read before this point.
    if (const QPointer<WANewChatSheet> sheet = std::exchange(m_newChatSheet, nullptr))
        sheet->done(QDialog::Accepted);
    reveal(id);
    if (cancelled)
        setToast(QStringLiteral("El chat se inició aunque cancelaste: ya está abierto"));
}

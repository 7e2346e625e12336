#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "chat/views/inbox/WAInboxFilter.h"
#include "model/Conversation.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class PlainButton;
class SearchField;
class ShellNavigation;
class Spinner;
class WAChatPane;
class WAChatViewModel;
class WAConversationActions;
class WAInboxList;
class WAEmptyConversation;
class WAFilterChips;
class WANewChatSheet;
class WAResizeHandle;
class WAToast;
class WATransferSheet;
struct WATransferTarget;

// The "Conversaciones" section: the conversation list with its filters and
// archive beside the chat pane.
//
// The screen keeps only view state (filter, search, archive, sheets, the
// list's width); the conversations live in the store and the marks in the
// preferences. Every way to an action (button, key, menu) calls the one
// public function named after it.
class WAInboxView final : public QWidget {
    Q_OBJECT

public:
    using WAFilter = wa::WAFilter;
    enum class WAFocus { search, list };

    // The setting that keeps the list column's width.
    static QString listWidthKey() { return QStringLiteral("wa_list_width"); }

    explicit WAInboxView(const WAChatScreenServices &services, QWidget *parent = nullptr);
    ~WAInboxView() override;

    // The shell's requests for the search field ("whatsapp" focuses it).
    void followNavigation(ShellNavigation &navigation);

    // ---- view state ----
    WAFilter filter() const { return m_filter; }
    const QString &search() const { return m_search; }
    bool showArchived() const { return m_showArchived; }
    const std::optional<Conversation> &transferring() const { return m_transferring; }
    bool showNewChat() const { return m_showNewChat; }
    std::optional<QString> toast() const;
    std::optional<qint64> hovered() const;
    int composerFocus() const { return m_composerFocus; }
    double listWidth() const { return m_listWidth; }
    // The column's width as shown, within its bounds for the screen's width.
    int shownListWidth() const;
    std::optional<WAFocus> focus() const;

    // ---- what the list shows ----
    QList<Conversation> visibleConversations() const;
    // The same as positions in the store's list.
    std::vector<qsizetype> visiblePositions() const;
    QList<Conversation> openConversations() const;
    bool matches(const Conversation &conversation, WAFilter filter) const;
    std::optional<int> chipCount(WAFilter filter) const;
    int closedCount() const;
    QString emptyMessage() const;
    QString unreadSubtitle() const;
    // The name a row shows and a search compares.
    QString displayName(const Conversation &conversation) const;

    // ---- actions ----
    // A chip's choice: the chips turn over with their animation.
    void chooseFilter(WAFilter filter);
    // The filter set at once ("Ver todos los chats", revealing a chat).
    void setFilter(WAFilter filter);
    void setSearch(const QString &text);
    void setShowArchived(bool show);
    void selectConversation(qint64 id);
    void reveal(qint64 id);
    // Moves the selection by one row (no wrap); `scroll` brings it into view.
    void selectNeighbour(int step, bool scroll);
    void selectFirstListed();
    void requestNewChat();
    void refresh();
    void markAllRead();
    void focusSearch();
    void focusList();
    // The list's Return: asks the open chat's composer for the keys.
    bool openSelectedComposer();
    void setListWidth(double width);
    void startTransfer(const WATransferTarget &target, const Conversation &conversation);
    // What the row menu and the sheets do to a conversation.
    WAConversationActions actions() const;
    // The view model of the chat in the pane, if one is open.
    WAChatViewModel *openChat() const;
    void setToast(const std::optional<QString> &text);

    // ---- the row menu and its entries ----
    // The entries for a conversation, as the menu button and the context menu show them.
    QMenu *rowMenu(const Conversation &conversation, QWidget *parent);
    // Opens the transfer sheet for the conversation.
    void transfer(const Conversation &conversation);

    // ---- pieces ----
    WAInboxList *list() const { return m_list; }
    WAFilterChips *chips() const { return m_chips; }
    SearchField *searchField() const { return m_searchField; }
    QLineEdit *searchEdit() const;
    PlainButton *newChatButton() const { return m_newChat; }
    PlainButton *moreButton() const { return m_more; }
    PlainButton *backButton() const { return m_back; }
    QWidget *archiveEntry() const { return m_archiveEntry; }
    QWidget *emptyState() const { return m_empty; }
    QWidget *loadError() const { return m_loadError; }
    QWidget *spinner() const;
    WAChatPane *pane() const { return m_pane; }
    WAEmptyConversation *placeholder() const { return m_placeholder; }
    WAResizeHandle *resizeHandle() const { return m_handle; }
    WAToast *toastView() const { return m_toast; }
    QWidget *listColumn() const { return m_column; }
    // The more-options menu as it is now.
    QMenu *moreMenu();
    WATransferSheet *transferSheet() const;
    WANewChatSheet *newChatSheet() const;

Q_SIGNALS:
    void subtitleChanged(const QString &subtitle);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildColumn();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildArchiveHeader(QWidget *parent);
    QWidget *buildListArea(QWidget *parent);
    void installShortcuts();
    void refreshList();
    void refreshPane();
    void refreshChrome();
    void refreshEscape();
    void placeOverlays();
    void takeOpenRequest();
    void takeArrivalFocus();
    void showRowMenu(qint64 id, const QPoint &globalPos);
    void openTransferSheet();
    void openNewChatSheet();
    // The new-chat sheet started a chat: the sheet closes and the chat opens.
    void newChatOpened(qint64 id);
    QDateTime now() const;

    WAChatScreenServices m_services;
    WAFilter m_filter = WAFilter::all;
    QString m_search;
    bool m_showArchived = false;
    std::optional<Conversation> m_transferring;
    bool m_showNewChat = false;
    int m_composerFocus = 0;
    double m_listWidth = wa::defaultListWidth;
    QString m_subtitle;
    bool m_shown = false;

    QWidget *m_column = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_archiveHeader = nullptr;
    QWidget *m_searchBox = nullptr;
    SearchField *m_searchField = nullptr;
    WAFilterChips *m_chips = nullptr;
    PlainButton *m_newChat = nullptr;
    PlainButton *m_more = nullptr;
    PlainButton *m_back = nullptr;
    QWidget *m_archiveEntry = nullptr;
    QLabel *m_archiveCount = nullptr;
    QLabel *m_archiveNote = nullptr;
    WAInboxList *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyText = nullptr;
    PlainButton *m_showAll = nullptr;
    QWidget *m_loadError = nullptr;
    Spinner *m_spinner = nullptr;
    QWidget *m_line = nullptr;
    WAResizeHandle *m_handle = nullptr;
    QStackedWidget *m_paneHost = nullptr;
    WAEmptyConversation *m_placeholder = nullptr;
    WAChatPane *m_pane = nullptr;
    WAToast *m_toast = nullptr;
    QPointer<WATransferSheet> m_transferSheet;
    QPointer<WANewChatSheet> m_newChatSheet;
    QPointer<QMenu> m_moreMenu;
    QAction *m_escape = nullptr;
};

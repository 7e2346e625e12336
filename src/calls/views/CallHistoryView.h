#pragma once

#include "calls/CallViewModel.h"

#include "calls/views/CallTranscriptsView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class APIClient;
class CallHistoryMatcherNames;
class CallHistoryActionButtons;
class CallHistoryListModel;
class CallHistoryListView;
class CallHistoryTranscriptsButton;
class CallTranscriptsView;
class ContactMatcher;
class EmptyStateView;
class FilterPill;
class LoadingView;
class Notices;
class PillButton;
class QStackedWidget;
class SearchField;
class ShellNavigation;
class UnreadCountManager;

// The call history beside the dial pad: filter pills, search, the buttons
// to the transcripts and to clear, and the calls by day with call-back,
// context menu and undo notices. Holds its own CallViewModel, loaded and
// refreshed while on screen and reloaded when a call was recorded.
class CallHistoryView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        // `model.contacts` empty: names from `matcher`; the transcripts
        // browser asks `model.api`.
        CallViewModel::Collaborators model;
        ContactMatcher *matcher = nullptr;     // required
        Notices *notices = nullptr;            // required
        UnreadCountManager *unread = nullptr;  // required
        ShellNavigation *navigation = nullptr; // required
        // Places a call-back; required.
        std::function<void(const QString &number, const QString &name)> placeCall;
    };

    CallHistoryView(bool embedded, Services services, QWidget *parent = nullptr);
    ~CallHistoryView() override;

    bool embedded() const { return m_embedded; }
    CallViewModel &viewModel() { return *m_model; }

    // What a filter pill does.
    void chooseFilter(callhistory::Filter filter);
    // The subtitle of the empty list.
    QString emptySubtitle() const;
    void callBack(const CallRecord &record, const QString &name);
    void copyNumber(const CallRecord &record);
    void deleteCall(const CallRecord &record, const QString &name);
    void clearHistory();
    void openTranscripts();

    // What the screen shows (for tests and the screenshot probe).
    enum class ListState { loading, list, empty };
    ListState listState() const;
    const QList<FilterPill *> &filterPills() const { return m_pills; }
    SearchField *searchField() const { return m_search; }
    CallHistoryTranscriptsButton *transcriptsButton() const { return m_transcripts; }
    PillButton *clearButton() const { return m_clear; }
    CallHistoryListView *listView() const { return m_list; }
    CallHistoryListModel *listModel() const { return m_listModel; }
    EmptyStateView *emptyState() const { return m_empty; }
    bool compactButtons() const;
    CallTranscriptsView *transcriptsSheet() const { return m_sheet; }
    // The context menu of a row, as it would open.
    QMenu *contextMenuFor(int row);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader(QWidget *header);
    void updateState();
    void updateButtons();
    void onAppear();
    // Once, after the load that found the history file not whole.
    void showSetAsideNotice();
    void showContextMenu(const QPoint &pos);

    bool m_embedded;
    Services m_services;
    std::unique_ptr<CallHistoryMatcherNames> m_names;
    CallViewModel *m_model;
    CallHistoryListModel *m_listModel = nullptr;
    QList<FilterPill *> m_pills;
    SearchField *m_search = nullptr;
    CallHistoryTranscriptsButton *m_transcripts = nullptr;
    PillButton *m_clear = nullptr;
    CallHistoryActionButtons *m_actions = nullptr;
    QWidget *m_header = nullptr;
    QStackedWidget *m_stack = nullptr;
    LoadingView *m_loading = nullptr;
    CallHistoryListView *m_list = nullptr;
    EmptyStateView *m_empty = nullptr;
    QPointer<CallTranscriptsView> m_sheet;
    bool m_compact = false;
    quint64 m_appearance = 0;
};

#pragma once

#include "contacts/ContactListModel.h"
#include "contacts/views/ContactDetailView.h"
#include "model/Contact.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CircleIconButton;
class ContactListView;
class ContactsViewModel;
class DemoMode;
class EmptyStateView;
class LoadingView;
class QStackedWidget;
class RemoteImages;
class SearchField;
class SegmentedPills;
class ShellNavigation;

// The contacts tab: the PBX phonebook or the desktop's address book in
// letter sections on the left, searchable and driven by the keyboard, and
// the selected PBX contact's detail on the right. Every call goes to the
// SIP engine with the number as stored.
class ContactsView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

public:
    struct Services {
        // Every member is required.
        ContactsViewModel *model = nullptr; // owned by the view
        RemoteImages *images = nullptr;     // the rows' pictures
        ContactActions actions;
        // Whose search requests focus the search field.
        ShellNavigation *navigation = nullptr;
        // True when the loading stops after the PBX list (demo screenshots).
        std::function<bool()> phonebookOnly;
    };

    ContactsView(Services services, QWidget *parent = nullptr);

    // A demo screenshot of a section was asked for: the loading stops after
    // the PBX list.
    static bool demoScreenshotRequested(const DemoMode &demo);
    ~ContactsView() override;

    ContactsViewModel *model() const { return m_model; }
    // "12 contactos en la centralita": the whole list of the source shown.
    QString subtitle() const;
    const std::optional<Contact> &selectedContact() const { return m_selected; }

    // The keyboard's commands on the PBX list (arrows; Return). Return says
    // whether it used the key.
    void move(Qt::Key key);
    bool activateSelection();
    // Reloads the source shown.
    void refresh();
    // Runs what showing the screen runs: PBX list, then the address book.
    QCoro::Task<> load();

    SegmentedPills *sourcePicker() const { return m_picker; }
    CircleIconButton *refreshButton() const { return m_refresh; }
    SearchField *searchField() const { return m_search; }
    ContactListView *list() const { return m_list; }
    ContactListModel *listModel() const { return m_listModel; }
    LoadingView *loadingView() const { return m_loading; }
    EmptyStateView *emptyState() const { return m_empty; }
    EmptyStateView *placeholder() const { return m_placeholder; }
    ContactDetailView *detail() const { return m_detail; }
    // Which of loading, empty state and list the list pane shows.
    QWidget *listPaneContent() const;

Q_SIGNALS:
    void subtitleChanged(const QString &subtitle);

protected:
    void showEvent(QShowEvent *event) override;
    // The screen's keys go on to the contact list while it is shown (never to
    // the first button of the pane).
    void focusInEvent(QFocusEvent *event) override;

private:
    QWidget *buildListPane();
    void rebuildList();
    void updateContent();
    void select(const Contact &contact);
    void call(const QString &number, const QString &name);
    void onRowClicked(int row);
    void onRowDoubleClicked(int row);
    void onCallButton(int row);
    bool handleKey(QKeyEvent *event);
    std::optional<Contact> contactById(qint64 id) const;
    void publishSubtitle();

    ContactsViewModel *m_model;
    RemoteImages &m_images;
    ContactActions m_actions;
    std::function<bool()> m_phonebookOnly;
    std::optional<Contact> m_selected;
    QString m_subtitle;

    SegmentedPills *m_picker = nullptr;
    CircleIconButton *m_refresh = nullptr;
    SearchField *m_search = nullptr;
    QStackedWidget *m_content = nullptr;
    LoadingView *m_loading = nullptr;
    EmptyStateView *m_empty = nullptr;
    ContactListModel *m_listModel = nullptr;
    ContactListView *m_list = nullptr;
    QStackedWidget *m_detailStack = nullptr;
    EmptyStateView *m_placeholder = nullptr;
    QPointer<ContactDetailView> m_detail;
};

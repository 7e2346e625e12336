/*
 * Builds the two-pane contacts screen and keeps it in step with the view model. Model signals lead
 * to rebuildList(), which refills the list model, picks the page to show through updateContent()
 * and publishes the subtitle; clicks and keys go the other way, through select() and call().
 * m_selected is a copy of the chosen PBX contact that outlives searches and source changes, and
 * the detail pane and the Return key work from it. Showing the screen starts load(), a coroutine
 * that fetches the PBX list before the address book.
 */
#include "contacts/views/ContactsView.h"

#include "api/DemoMode.h"
#include "contacts/ContactSections.h"
#include "contacts/ContactsViewModel.h"
#include "contacts/views/ContactListView.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/SidebarItem.h"
#include "ui/Theme.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/LoadingView.h"
#include "ui/views/SearchField.h"
#include "ui/views/SegmentedPills.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The pane divider: a hairline in the theme's divider colour.
class PaneDivider final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ui::Color::divider()); }
};

void paintBackground(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    w->setPalette(pal);
}

// A centred widget between two flexible spacers.
QWidget *centred(QWidget *content)
{
    // The box starts without a parent and gets one when a stack takes it as a page. The layout
    // makes it the parent of content, which updateContent() relies on to reach the page through
    // parentWidget().
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::none));
    v->addStretch(1);
    v->addWidget(content);
    v->addStretch(1);
    return box;
}

} // namespace

bool ContactsView::demoScreenshotRequested(const DemoMode &demo)
{
    // A key that was never stored gives an invalid variant, so only a stored string counts; the
    // settings are not read at all outside the demo.
    return demo.isActive()
        && QSettings().value(QStringLiteral("demoScreenshotSection")).typeId() == QMetaType::QString;
}

ContactsView::ContactsView(Services services, QWidget *parent)
    : QWidget(parent), m_model(services.model), m_images(*services.images), m_actions(std::move(services.actions)),
      m_phonebookOnly(std::move(services.phonebookOnly))
{
    // Tests the members rather than services for the two that were moved out above.
    Q_ASSERT(m_model && services.navigation && m_phonebookOnly && m_actions.call);
    // Takes ownership: the model is deleted along with the view.
    m_model->setParent(this);
    setWindowTitle(QStringLiteral("Contactos"));
    paintBackground(this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    // Has to come before the connections and the first rebuildList(), which use the list, picker
    // and search field it creates.
    row->addWidget(buildListPane());
    auto *divider = new PaneDivider(this);
    divider->setFixedWidth(ui::Size::hairline);
    row->addWidget(divider);

    m_detailStack = new QStackedWidget(this);
    paintBackground(m_detailStack);
    m_placeholder = new EmptyStateView(QStringLiteral("person.crop.circle"), QStringLiteral("Selecciona un contacto"),
                                       QStringLiteral("Doble clic o ↩ para llamar · ↑/↓ para moverte."));
    // Added first, so it is the page shown until select() puts a detail view on top.
    m_detailStack->addWidget(centred(m_placeholder));
    row->addWidget(m_detailStack, 1);

    // Ctrl+R anywhere in the screen reloads the source shown.
    auto *reload = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, &ContactsView::refresh);

    connect(services.navigation, &ShellNavigation::sectionSearchRequest, this, [this](SidebarItem item) {
        if (item == SidebarItem::contacts)
            m_search->setFocused(true);
    });

    connect(m_model, &ContactsViewModel::contactsChanged, this, &ContactsView::rebuildList);
    connect(m_model, &ContactsViewModel::deviceContactsChanged, this, &ContactsView::rebuildList);
    connect(m_model, &ContactsViewModel::searchQueryChanged, this, &ContactsView::rebuildList);
    connect(m_model, &ContactsViewModel::selectedSourceChanged, this, [this](ContactSource source) {
        m_picker->setSelection(QVariant::fromValue(int(source)));
        // Only the PBX list takes the keyboard.
        m_list->setFocusPolicy(source == ContactSource::app ? Qt::StrongFocus : Qt::NoFocus);
        rebuildList();
    });
    // Loading and permission change only which page is shown, so the rows are left as they are.
    connect(m_model, &ContactsViewModel::isLoadingChanged, this, &ContactsView::updateContent);
    connect(m_model, &ContactsViewModel::contactsPermissionDeniedChanged, this, &ContactsView::updateContent);
    // Shows what the model already holds, since the signals report only later changes. The
    // subtitle signal fired here comes before a caller can connect, so the first text has to be
    // read through subtitle().
    rebuildList();
}

ContactsView::~ContactsView() = default;

QWidget *ContactsView::buildListPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("contactsListPane"));
    pane->setFixedWidth(360);
    paintBackground(pane);
    auto *v = new QVBoxLayout(pane);
    v->setContentsMargins({});
    v->setSpacing(ui::Space::none);

    auto *top = new QVBoxLayout;
    top->setContentsMargins(ui::Space::s16, ui::Space::s16, ui::Space::s16, ui::Space::s8);
    top->setSpacing(ui::Space::s12);
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(ui::Space::s8);
    QList<SegmentedPills::Option> options;
    // The pills carry a source as its integer value; the handler below casts it back, and the
    // constructor uses the same form to set the pill.
    for (ContactSource source : contactsource::allCases)
        options.append({QVariant::fromValue(int(source)), contactsource::rawValue(source)});
    m_picker = new SegmentedPills(options, QVariant::fromValue(int(ContactSource::app)), pane);
    m_picker->setAccessibleName(QStringLiteral("Origen de los contactos"));
    connect(m_picker, &SegmentedPills::selectionChanged, this,
            [this](const QVariant &value) { m_model->setSelectedSource(ContactSource(value.toInt())); });
    pickerRow->addWidget(m_picker, 1);
    m_refresh = new CircleIconButton(QStringLiteral("arrow.clockwise"), ui::Color::brand(), ui::Size::iconButton, false,
                                     pane);
    m_refresh->setToolTip(QStringLiteral("Actualizar (%1)")
                              .arg(QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)));
    m_refresh->setAccessibleName(QStringLiteral("Actualizar"));
    connect(m_refresh, &QAbstractButton::clicked, this, &ContactsView::refresh);
    pickerRow->addWidget(m_refresh);
    top->addLayout(pickerRow);
    m_search = new SearchField(QStringLiteral("Buscar contactos…"), pane);
    connect(m_search, &SearchField::textChanged, m_model, &ContactsViewModel::setSearchQuery);
    top->addWidget(m_search);
    v->addLayout(top);

    m_content = new QStackedWidget(pane);
    m_loading = new LoadingView(QStringLiteral("Cargando contactos…"));
    m_content->addWidget(centred(m_loading));
    m_empty = new EmptyStateView(QStringLiteral("person.crop.circle.badge.questionmark"), QStringLiteral("Sin contactos"),
                                 QString());
    m_content->addWidget(centred(m_empty));
    m_listModel = new ContactListModel(this);
    m_list = new ContactListView(m_listModel, m_images, pane);
    m_list->setAccessibleName(QStringLiteral("Contactos"));
    m_list->setKeyHandler([this](QKeyEvent *event) { return handleKey(event); });
    connect(m_list, &ContactListView::rowClicked, this, &ContactsView::onRowClicked);
    connect(m_list, &ContactListView::rowDoubleClicked, this, &ContactsView::onRowDoubleClicked);
    connect(m_list, &ContactListView::callButtonClicked, this, &ContactsView::onCallButton);
    m_content->addWidget(m_list);
    v->addWidget(m_content, 1);
    return pane;
}

QWidget *ContactsView::listPaneContent() const
{
    // The list is a page itself, while the loading and empty views sit inside a box from
    // centred(); there the box's single direct child is returned.
    return m_content->currentWidget() == m_list ? static_cast<QWidget *>(m_list)
                                                : m_content->currentWidget()->findChild<QWidget *>(
                                                      QString(), Qt::FindDirectChildrenOnly);
}

void ContactsView::rebuildList()
{
    if (m_model->selectedSource() == ContactSource::app) {
        m_listModel->setContacts(contactlist::sections(m_model->filteredContacts()));
        // Set again after each refill so the row stays marked. The search may have hidden that
        // contact, but m_selected is kept, so clearing the search brings the mark back.
        m_listModel->setSelectedId(m_selected ? std::optional<qint64>(m_selected->id) : std::nullopt);
    } else {
        m_listModel->setDeviceContacts(contactlist::sections(m_model->filteredDeviceContacts()));
        // Address-book rows are not selectable. Only the mark is dropped: m_selected stays, and
        // going back to the PBX source restores it.
        m_listModel->setSelectedId(std::nullopt);
    }
    // Must follow the refill, because it reads the list model's contact count.
    updateContent();
    publishSubtitle();
}

void ContactsView::updateContent()
{
    const bool device = m_model->selectedSource() == ContactSource::device;
    const bool searching = !m_model->searchQuery().isEmpty();
    QWidget *show = m_list;
    // The order of the tests decides. Loading hides even a filled list, a denied address book wins
    // over its own emptiness, and only then does a count of zero choose among the empty texts,
    // with a search first.
    if (m_model->isLoading()) {
        show = m_loading->parentWidget();
    } else if (device && m_model->contactsPermissionDenied()) {
        // Linux has no privacy switch for this: the address-book service is
        // simply not there.
        m_empty->setContent(QStringLiteral("lock.shield"), QStringLiteral("Acceso denegado"),
                            QStringLiteral("La libreta de direcciones del escritorio (Evolution Data Server) no "
                                           "responde: instálala o iníciala para ver estos contactos."));
        show = m_empty->parentWidget();
    } else if (m_listModel->contactCount() == 0) {
        const QString icon = QStringLiteral("person.crop.circle.badge.questionmark");
        if (searching)
            m_empty->setContent(icon, QStringLiteral("Sin resultados"), QStringLiteral("No se encontraron contactos."));
        else if (device)
            m_empty->setContent(icon, QStringLiteral("Sin contactos"),
                                QStringLiteral("No se encontraron contactos en este equipo."));
        else
            m_empty->setContent(icon, QStringLiteral("Sin contactos"),
                                QStringLiteral("Los contactos de tu centralita aparecerán aquí."));
        show = m_empty->parentWidget();
    }
    if (m_content->currentWidget() != show)
        m_content->setCurrentWidget(show);
}

void ContactsView::publishSubtitle()
{
    const ContactSource source = m_model->selectedSource();
    // Counts the unfiltered lists: a search that leaves 3 of 12 contacts still publishes 12.
    const qsizetype n = source == ContactSource::device ? m_model->deviceContacts().size() : m_model->contacts().size();
    const QString text = contactlist::countText(n, source);
    if (text == m_subtitle)
        return;
    m_subtitle = text;
    Q_EMIT subtitleChanged(text);
}

QString ContactsView::subtitle() const
{
    return m_subtitle;
}

void ContactsView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The stack hides its other pages, so while loading or empty the list is not visible and the
    // focus stays here.
    if (m_list->isVisible())
        m_list->setFocus(Qt::OtherFocusReason);
}

void ContactsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window,
    // and do not reload. Other shows do, including a return to this screen. The returned task is
    // not kept; the coroutine runs on by itself.
    if (!event->spontaneous())
        load();
}

QCoro::Task<> ContactsView::load()
{
    // The view can be destroyed while the coroutine is suspended, so nothing of this object may be
    // touched after the await until the guard is checked. The last await needs no check because no
    // member is used after it.
    QPointer<ContactsView> self(this);
    co_await m_model->loadContacts();
    if (!self)
        co_return;
    if (m_phonebookOnly()) {
        // The demo's screenshot shows the detail pane too.
        if (!m_selected && !m_model->contacts().isEmpty())
            move(Qt::Key_Down);
        co_return;
    }
    co_await m_model->loadDeviceContacts();
}

void ContactsView::refresh()
{
    if (m_model->selectedSource() == ContactSource::device)
        m_model->loadDeviceContacts();
    else
        m_model->loadContacts();
}

std::optional<Contact> ContactsView::contactById(qint64 id) const
{
    // Searches the unfiltered list, so a contact the current search hides is still found.
    for (const Contact &c : m_model->contacts()) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

void ContactsView::select(const Contact &contact)
{
    // Selecting the same contact again keeps its detail view, and with it the scroll position;
    // only the stored copy is refreshed. The guarded pointer is part of the test, so a view that
    // is gone gets built anew.
    const bool same = m_selected && m_selected->id == contact.id && m_detail;
    m_selected = contact;
    m_listModel->setSelectedId(contact.id);
    if (same)
        return;
    // A new selection gets a new detail view, scrolled to its top.
    if (m_detail) {
        // Taking the old view off the stack hides it at once, while the deletion waits for the
        // event loop, so a handler of that view that led here can still finish.
        m_detailStack->removeWidget(m_detail);
        m_detail->deleteLater();
    }
    m_detail = new ContactDetailView(contact, m_actions, m_images);
    m_detailStack->addWidget(m_detail);
    // Adding a page does not switch to it, and removing the old one may have brought the
    // placeholder forward.
    m_detailStack->setCurrentWidget(m_detail);
}

void ContactsView::call(const QString &number, const QString &name)
{
    if (m_actions.call)
        m_actions.call(number, name);
}

void ContactsView::onRowClicked(int row)
{
    const ContactListModel::Entry &entry = m_listModel->entryAt(row);
    if (entry.header || !entry.row.contactId)
        return; // address-book rows are not selected
    if (const std::optional<Contact> contact = contactById(*entry.row.contactId))
        select(*contact);
    // Gives the keyboard to the list, so the arrow keys go on from the clicked contact.
    m_list->setFocus(Qt::MouseFocusReason);
}

void ContactsView::onRowDoubleClicked(int row)
{
    const ContactListModel::Entry &entry = m_listModel->entryAt(row);
    if (entry.header || !entry.row.phone)
        return;
    // Passes doubleClickName, which can be empty for an address-book card without a name, whereas
    // the call button passes the name as shown in the row.
    call(*entry.row.phone, entry.row.doubleClickName);
}

void ContactsView::onCallButton(int row)
{
    const ContactListModel::Entry &entry = m_listModel->entryAt(row);
    if (entry.header || !entry.row.phone)
        return;
    call(*entry.row.phone, entry.row.name);
}

void ContactsView::move(Qt::Key key)
{
    if (m_model->selectedSource() != ContactSource::app)
        return;
    // Steps through the display order of the filtered contacts, so the neighbour is the one seen
    // on screen and hidden contacts are skipped.
    const QList<Contact> order = contactlist::displayOrder(m_model->filteredContacts());
    if (!order.isEmpty() && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        qsizetype current = -1;
        if (m_selected) {
            for (qsizetype i = 0; i < order.size(); ++i) {
                if (order.at(i).id == m_selected->id) {
                    current = i;
                    break;
                }
            }
        }
        // The ends hold without wrapping: with 5 contacts and current 4, Down gives min(4, 5) = 4,
        // the same contact. When nothing is selected, or the search hides the selection, current
        // is -1 and Up starts at the last contact, Down at the first.
        qsizetype next;
        if (key == Qt::Key_Up)
            next = current < 0 ? order.size() - 1 : qMax<qsizetype>(0, current - 1);
        else
            next = current < 0 ? 0 : qMin(order.size() - 1, current + 1);
        select(order.at(next));
    }
    // Also reached by Left and Right, which only bring the selected contact back into view. The
    // row is looked up because header rows make it differ from the index in order.
    if (m_selected)
        m_list->revealRow(m_listModel->rowOfContact(m_selected->id));
}

bool ContactsView::activateSelection()
{
    if (!m_selected)
        return false;
    // The selected contact itself, even when the search hides it.
    if (const std::optional<QString> number = contactlist::primaryNumber(*m_selected))
        call(*number, m_selected->fullName());
    // True even without a number to dial: a selection is enough to use up the key.
    return true;
}

bool ContactsView::handleKey(QKeyEvent *event)
{
    // The keypad flag is masked out so the keypad's Enter and arrows work too. With another
    // modifier, such as Ctrl+Up or Shift+Return, the key is refused.
    if (m_model->selectedSource() != ContactSource::app || event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        move(Qt::Key(event->key()));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // False with nothing selected, so Return is then reported as unused.
        return activateSelection();
    default:
        return false;
    }
}

/*
 * Loads the phonebook from the API and the cards from the address book, sorts each and publishes
 * it for the contacts screen. The two loads are separate coroutines that share the loading flag,
 * and each checks after its wait that the model still exists before touching it. State changes go
 * through setters that signal only on a real change. Search does not alter the stored lists: the
 * filtered ones are computed from them on each call.
 */
#include "contacts/ContactsViewModel.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "contacts/ContactSections.h"
#include "model/Console.h"
#include "platform/AddressBook.h"

#include <QCollator>
#include <QCoro/QCoroFuture>
#include <QPointer>

#include <algorithm>

ContactsViewModel::ContactsViewModel(APIClient &api, AddressBook &addressBook, QObject *parent)
    : QObject(parent), m_api(api), m_addressBook(addressBook)
{
}

void ContactsViewModel::setSelectedSource(ContactSource source)
{
    // Equal values return early here and in the setters below, so a control that writes back what
    // it was just told can't cause a signal loop.
    if (m_selectedSource == source)
        return;
    m_selectedSource = source;
    Q_EMIT selectedSourceChanged(source);
}

void ContactsViewModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged(query);
}

void ContactsViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged(loading);
}

void ContactsViewModel::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void ContactsViewModel::setPermissionDenied()
{
    if (m_permissionDenied)
        return;
    m_permissionDenied = true;
    Q_EMIT contactsPermissionDeniedChanged(true);
}

void ContactsViewModel::sortByFullName(QList<Contact> &contacts)
{
    // Each name once, not once per comparison.
    QList<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(contacts.size());
    // Pairs each composed name with its index in the input. For "Eva", "Ana" the sorted pairs are
    // (Ana, 1), (Eva, 0), and the contacts are then picked in the order 1, 0.
    for (qsizetype i = 0; i < contacts.size(); ++i)
        keyed.append({contacts.at(i).fullName().normalized(QString::NormalizationForm_C), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return contactlist::compareScalars(a.first, b.first) < 0;
    });
    QList<Contact> sorted;
    sorted.reserve(contacts.size());
    // Each index occurs once, so a contact can be moved out without being read again; the emptied
    // list is replaced right after.
    for (const auto &k : keyed)
        sorted.append(std::move(contacts[k.second]));
    contacts = std::move(sorted);
}

QCoro::Task<> ContactsViewModel::loadContacts()
{
    QPointer<ContactsViewModel> self(this);
    setLoading(true);
    setError(std::nullopt);
    // Counted and not flagged, because loads may overlap: with two under way, the first to finish
    // leaves 1.
    ++m_phonebookLoads;
    auto reply = co_await m_api.request<APIResponse<QList<Contact>>>(APIEndpoint::contacts());
    if (!self)
        co_return;
    --m_phonebookLoads;
    if (reply) {
        // A successful reply without data leaves the present list alone, as a failed one does.
        if (reply->data) {
            QList<Contact> list = std::move(*reply->data);
            sortByFullName(list);
            // The new list is sorted before the comparison, so the same contacts arriving in
            // another order don't normally cause a signal.
            if (list != m_contacts) {
                m_contacts = std::move(list);
                Q_EMIT contactsChanged();
            }
        }
    } else {
        setError(QStringLiteral("No se pudieron cargar los contactos"));
        consolePrint(QStringLiteral("[CONTACTS] Fetch ERROR: ") + reply.error().errorDescription());
    }
    setLoading(false);
}

QCoro::Task<> ContactsViewModel::loadDeviceContacts()
{
    QPointer<ContactsViewModel> self(this);
    setLoading(true);
    // The worker runs to its end even if this model goes away meanwhile.
    const AddressBookReading reading = co_await m_addressBook.readAll();
    if (!self)
        co_return;
    // The cards read earlier, if any, stay in place on this path; only the denied flag and the
    // loading state change.
    if (reading.access != AddressBookReading::Access::granted) {
        // A plain refusal is silent; only a failed request says why.
        if (reading.error)
            consolePrint(QStringLiteral("[CONTACTS] Permission error: ") + *reading.error);
        setPermissionDenied();
        // Nothing was read: the phonebook's own load, if one runs, still shows.
        setLoading(m_phonebookLoads > 0);
        co_return;
    }
    QList<DeviceContact> cards;
    cards.reserve(reading.cards.size());
    for (const AddressCard &card : reading.cards) {
        DeviceContact c;
        c.id = card.id;
        c.firstName = card.givenName;
        c.lastName = card.familyName;
        // An empty organization leaves company unset, so code that tests for its presence sees
        // none.
        if (!card.organization.isEmpty())
            c.company = card.organization;
        for (const AddressCard::Phone &phone : card.phones)
            c.phones.append({phone.label, phone.number});
        if (!card.emails.isEmpty())
            c.email = card.emails.first();
        cards.append(std::move(c));
    }
    // The desktop's given-name order: the user's locale, the family name
    // when the given names are the same.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(cards.begin(), cards.end(), [&collator](const DeviceContact &a, const DeviceContact &b) {
        // Any nonzero result settles the order; zero, which includes names differing only in case,
        // falls through to the family name. Cards equal in both keep the order in which they were
        // read.
        if (const int given = collator.compare(a.firstName, b.firstName))
            return given < 0;
        return collator.compare(a.lastName, b.lastName) < 0;
    });
    if (cards != m_deviceContacts) {
        m_deviceContacts = std::move(cards);
        Q_EMIT deviceContactsChanged();
    }
    setLoading(false);
}

bool ContactsViewModel::matches(const Contact &contact, const QString &query)
{
    // An absent field is searched as an empty string, which can't contain a non-empty query.
    // Numbers are compared as written, without normalizing: "60012" does not find "600 12".
    return contact.fullName().contains(query, Qt::CaseInsensitive)
        || contact.company.value_or(QString()).contains(query, Qt::CaseInsensitive)
        || contact.phoneMobile.value_or(QString()).contains(query)
        || contact.phoneWork.value_or(QString()).contains(query)
        || contact.email.value_or(QString()).contains(query, Qt::CaseInsensitive);
}

bool ContactsViewModel::matches(const DeviceContact &contact, const QString &query)
{
    if (contact.fullName().contains(query, Qt::CaseInsensitive)
        || contact.company.value_or(QString()).contains(query, Qt::CaseInsensitive))
        return true;
    // One matching number is enough, whichever place it has on the card.
    for (const DeviceContact::Phone &phone : contact.phones) {
        if (phone.number.contains(query))
            return true;
    }
    return contact.email.value_or(QString()).contains(query, Qt::CaseInsensitive);
}

QList<Contact> ContactsViewModel::filteredContacts() const
{
    // An empty query means no filter, so the whole list is returned without testing a contact.
    if (m_searchQuery.isEmpty())
        return m_contacts;
    QList<Contact> out;
    for (const Contact &c : m_contacts) {
        if (matches(c, m_searchQuery))
            out.append(c);
    }
    return out;
}

QList<DeviceContact> ContactsViewModel::filteredDeviceContacts() const
{
    if (m_searchQuery.isEmpty())
        return m_deviceContacts;
    QList<DeviceContact> out;
    // Walks the sorted list from front to back, so the matches need no sorting of their own.
    for (const DeviceContact &c : m_deviceContacts) {
        if (matches(c, m_searchQuery))
            out.append(c);
    }
    return out;
}

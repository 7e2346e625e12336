#pragma once

#include "contacts/DeviceContact.h"
#include "model/Contact.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class APIClient;
class AddressBook;

// The state behind the contacts screen: the PBX phonebook and the desktop's
// address book, the source shown and the search text. Reads the address
// book for itself; the name resolver is not involved.
class ContactsViewModel final : public QObject {
    Q_OBJECT

public:
    ContactsViewModel(APIClient &api, AddressBook &addressBook, QObject *parent = nullptr);

    // Sorted by full name, by code point (capitals before small letters,
    // accented letters after z).
    const QList<Contact> &contacts() const { return m_contacts; }
    // By given name, as the desktop sorts them.
    const QList<DeviceContact> &deviceContacts() const { return m_deviceContacts; }
    ContactSource selectedSource() const { return m_selectedSource; }
    void setSelectedSource(ContactSource source);
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    // The address book was not there once; stays true for the model's life.
    bool contactsPermissionDenied() const { return m_permissionDenied; }

    QCoro::Task<> loadContacts();
    QCoro::Task<> loadDeviceContacts();

    // The lists under the search text, in their order.
    QList<Contact> filteredContacts() const;
    QList<DeviceContact> filteredDeviceContacts() const;
    static bool matches(const Contact &contact, const QString &query);
    static bool matches(const DeviceContact &contact, const QString &query);

    // Stable sort by full name in code-point order.
    static void sortByFullName(QList<Contact> &contacts);

Q_SIGNALS:
    void contactsChanged();
    void deviceContactsChanged();
    void selectedSourceChanged(ContactSource source);
    void isLoadingChanged(bool loading);
    void errorChanged();
    void searchQueryChanged(const QString &query);
    void contactsPermissionDeniedChanged(bool denied);

private:
    void setLoading(bool loading);
    void setError(const std::optional<QString> &error);
    void setPermissionDenied();

    APIClient &m_api;
    AddressBook &m_addressBook;
    QList<Contact> m_contacts;
    QList<DeviceContact> m_deviceContacts;
    ContactSource m_selectedSource = ContactSource::app;
    bool m_isLoading = false;
    // Phonebook loads on their way (an address-book refusal leaves their
    // "loading" alone).
    int m_phonebookLoads = 0;
    std::optional<QString> m_error;
    QString m_searchQuery;
    bool m_permissionDenied = false;
};

#pragma once

#include "contacts/ContactSections.h"

#include <QAbstractListModel>

#include <optional>

// One row of either contacts list, fixed when the list is built.
struct ContactRowData {
    QString name;
    std::optional<QString> company;
    std::optional<QString> phone;
    std::optional<QString> avatarURL;
    // The PBX contact's id; absent for an address-book card.
    std::optional<qint64> contactId;
    // What a double click passes as the name (an address-book card's own,
    // possibly empty, name).
    QString doubleClickName;
};

// The letter sections of one source flattened for a list view: a header
// entry before each section's rows.
class ContactListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IsHeaderRole = Qt::UserRole + 1, KeyRole, SelectedRole, HasPhoneRole };

    struct Entry {
        bool header = false;
        QString key;
        ContactRowData row;
    };

    using QAbstractListModel::QAbstractListModel;

    void setContacts(const QList<contactlist::Section<Contact>> &sections);
    void setDeviceContacts(const QList<contactlist::Section<DeviceContact>> &sections);
    // The highlighted PBX contact, by id.
    void setSelectedId(std::optional<qint64> id);
    std::optional<qint64> selectedId() const { return m_selectedId; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const Entry &entryAt(int row) const { return m_entries.at(row); }
    int rowOfContact(qint64 id) const;
    // The header row of the section holding `row`.
    int headerRowFor(int row) const;
    // Rows of contacts only, in display order.
    int contactCount() const { return m_contactCount; }

    static ContactRowData rowFor(const Contact &contact);
    static ContactRowData rowFor(const DeviceContact &contact);

private:
    void replace(QList<Entry> entries);

    QList<Entry> m_entries;
    std::optional<qint64> m_selectedId;
    int m_contactCount = 0;
};

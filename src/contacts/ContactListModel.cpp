/*
 * Flattens grouped contacts into the rows of one list view, with a header entry ahead of the
 * contacts of its section. Either setter builds the complete list first and hands it to the
 * private swap, which installs it under a model reset. The selection is kept as a contact id apart
 * from the rows, so it survives a reload and is matched against whatever rows are present when a
 * view asks.
 */
#include "contacts/ContactListModel.h"

void ContactListModel::replace(QList<Entry> entries)
{
    // The count is redone before the reset ends, so a slot run by modelReset finds rows and count
    // in agreement.
    beginResetModel();
    m_entries = std::move(entries);
    m_contactCount = 0;
    for (const Entry &e : m_entries)
        m_contactCount += e.header ? 0 : 1;
    endResetModel();
}

ContactRowData ContactListModel::rowFor(const Contact &contact)
{
    ContactRowData row;
    row.name = contact.fullName();
    row.company = contact.company;
    row.phone = contactlist::primaryNumber(contact);
    row.avatarURL = contact.avatarURL;
    row.contactId = contact.id;
    row.doubleClickName = row.name;
    return row;
}

ContactRowData ContactListModel::rowFor(const DeviceContact &contact)
{
    // contactId stays unset here, so an address-book row can't be found by rowOfContact or shown
    // as selected.
    ContactRowData row;
    row.name = contactlist::shownName(contact);
    row.company = contact.company;
    if (!contact.phones.isEmpty())
        row.phone = contact.phones.first().number;
    row.doubleClickName = contact.fullName();
    return row;
}

void ContactListModel::setContacts(const QList<contactlist::Section<Contact>> &sections)
{
    QList<Entry> entries;
    for (const auto &section : sections) {
        entries.append(Entry{true, section.key, {}});
        for (const Contact &c : section.items)
            entries.append(Entry{false, section.key, rowFor(c)});
    }
    replace(std::move(entries));
}

void ContactListModel::setDeviceContacts(const QList<contactlist::Section<DeviceContact>> &sections)
{
    QList<Entry> entries;
    for (const auto &section : sections) {
        entries.append(Entry{true, section.key, {}});
        for (const DeviceContact &c : section.items)
            entries.append(Entry{false, section.key, rowFor(c)});
    }
    replace(std::move(entries));
}

void ContactListModel::setSelectedId(std::optional<qint64> id)
{
    if (m_selectedId == id)
        return;
    // The new id is stored before any signal goes out, because a view may call data() from inside
    // dataChanged. Going from 5 to 9 repaints the row of 5, now unselected, and then the row of 9;
    // an empty id or one not in the list is skipped.
    const std::optional<qint64> before = m_selectedId;
    m_selectedId = id;
    for (const std::optional<qint64> &changed : {before, id}) {
        if (!changed)
            continue;
        const int row = rowOfContact(*changed);
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        if (e.header)
            return e.key;
        QStringList parts{e.row.name};
        if (e.row.company && !e.row.company->isEmpty())
            parts.append(*e.row.company);
        if (e.row.phone)
            parts.append(*e.row.phone);
        return parts.join(QStringLiteral(", "));
    }
    case IsHeaderRole:
        return e.header;
    case KeyRole:
        return e.key;
    case SelectedRole:
        // The check that something is selected must stay: two empty optionals compare equal, so
        // without it address-book rows would all show as selected whenever nothing is.
        return !e.header && m_selectedId && e.row.contactId == m_selectedId;
    case HasPhoneRole:
        return !e.header && e.row.phone.has_value();
    default:
        return {};
    }
}

int ContactListModel::rowOfContact(qint64 id) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (!m_entries.at(i).header && m_entries.at(i).row.contactId == id)
            return i;
    }
    return -1;
}

int ContactListModel::headerRowFor(int row) const
{
    // A row past the end is clamped to the last one, and a negative row or an empty list gives -1.
    // With headers at 0 and 3, row 2 walks back to 0, while row 3 is its own header.
    for (int i = qMin(row, int(m_entries.size()) - 1); i >= 0; --i) {
        if (m_entries.at(i).header)
            return i;
    }
    return -1;
}

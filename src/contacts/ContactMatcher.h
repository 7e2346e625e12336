#pragma once

#include "model/Contact.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// Number-to-name lookup over the tenant's phonebook. So far: the fields and
// the rebuild that unlinking needs; the address book joins later.
class ContactMatcher final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QHash<QString, QString> resolvedNames READ resolvedNames NOTIFY resolvedNamesChanged)

public:
    static ContactMatcher &shared();
    explicit ContactMatcher(QObject *parent = nullptr);

    const QList<Contact> &appContacts() const { return m_appContacts; }
    void setAppContacts(const QList<Contact> &contacts) { m_appContacts = contacts; }
    const std::optional<QDateTime> &lastRefresh() const { return m_lastRefresh; }
    void setLastRefresh(const std::optional<QDateTime> &at) { m_lastRefresh = at; }

    // The last nine digits of each known number, to its contact's name.
    const QHash<QString, QString> &resolvedNames() const { return m_resolvedNames; }
    void rebuildNames();
    // Takes the tenant's phonebook and rebuilds the names.
    void refresh(const QList<Contact> &appContacts);

    // The key a number is looked up by: its last nine digits.
    static QString matchKey(const QString &number);

Q_SIGNALS:
    void resolvedNamesChanged();

private:
    QList<Contact> m_appContacts;
    std::optional<QDateTime> m_lastRefresh;
    QHash<QString, QString> m_resolvedNames;
};

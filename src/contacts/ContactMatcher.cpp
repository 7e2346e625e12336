#include "contacts/ContactMatcher.h"

ContactMatcher &ContactMatcher::shared()
{
    static ContactMatcher *instance = new ContactMatcher;
    return *instance;
}

ContactMatcher::ContactMatcher(QObject *parent)
    : QObject(parent)
{
}

QString ContactMatcher::matchKey(const QString &number)
{
    QString digits;
    for (const QChar c : number) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits.right(9);
}

void ContactMatcher::rebuildNames()
{
    QHash<QString, QString> names;
    for (const Contact &contact : m_appContacts) {
        for (const Contact::LabeledPhone &phone : contact.labeledPhones()) {
            const QString key = matchKey(phone.number);
            if (!key.isEmpty() && !names.contains(key))
                names.insert(key, contact.fullName());
        }
    }
    if (names == m_resolvedNames)
        return;
    m_resolvedNames = names;
    Q_EMIT resolvedNamesChanged();
}

void ContactMatcher::refresh(const QList<Contact> &appContacts)
{
    m_appContacts = appContacts;
    m_lastRefresh = QDateTime::currentDateTimeUtc();
    rebuildNames();
}

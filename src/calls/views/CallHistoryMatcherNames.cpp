#include "calls/views/CallHistoryMatcherNames.h"

#include "contacts/ContactMatcher.h"

QHash<QString, QString> CallHistoryMatcherNames::resolvedNames() const
{
    return m_matcher.resolvedNames();
}

void CallHistoryMatcherNames::refresh(const QList<Contact> &contacts)
{
    // The phonebook's names count at once; the address book's follow when
    // its reading (another process) has answered.
    m_matcher.setAppContacts(contacts);
    m_matcher.rebuildNames();
    m_matcher.refresh(contacts);
}

QMetaObject::Connection CallHistoryMatcherNames::followChanges(QObject *context, std::function<void()> onChange)
{
    return QObject::connect(&m_matcher, &ContactMatcher::resolvedNamesChanged, context, std::move(onChange));
}

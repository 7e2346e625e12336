#include "calls/views/CallHistoryMatcherNames.h"

#include "contacts/ContactMatcher.h"

QHash<QString, QString> CallHistoryMatcherNames::resolvedNames() const
{
    return m_matcher.resolvedNames();
}

void CallHistoryMatcherNames::refresh(const QList<Contact> &contacts)
{
    m_matcher.refresh(contacts);
}

QMetaObject::Connection CallHistoryMatcherNames::followChanges(QObject *context, std::function<void()> onChange)
{
    return QObject::connect(&m_matcher, &ContactMatcher::resolvedNamesChanged, context, std::move(onChange));
}

/*
 * Lets code that knows only the CallHistoryContactNames interface read names from a
 * ContactMatcher, which is held by reference and so has to outlive this object.
 */
#pragma once

#include "calls/CallHistoryContactNames.h"

class ContactMatcher;

// The history's contact names from the contact matcher.
class CallHistoryMatcherNames final : public CallHistoryContactNames {
public:
    explicit CallHistoryMatcherNames(ContactMatcher &matcher) : m_matcher(matcher) {}

    QHash<QString, QString> resolvedNames() const override;
    void refresh(const QList<Contact> &contacts) override;
    QMetaObject::Connection followChanges(QObject *context, std::function<void()> onChange) override;

private:
    ContactMatcher &m_matcher;
};

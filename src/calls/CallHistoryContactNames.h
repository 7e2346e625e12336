#pragma once

#include "model/Contact.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

// The contact names the history shows, as the contacts feature keeps them:
// the last nine digits of a number to its contact's name. The composition
// (the screen) hands the history an implementation over the contact matcher.
class CallHistoryContactNames {
public:
    virtual ~CallHistoryContactNames() = default;
    virtual QHash<QString, QString> resolvedNames() const = 0;
    // Takes the tenant's phonebook and rebuilds the names.
    virtual void refresh(const QList<Contact> &contacts) = 0;
    // Runs `onChange` whenever the names change, while `context` lives.
    virtual QMetaObject::Connection followChanges(QObject *context, std::function<void()> onChange) = 0;
};

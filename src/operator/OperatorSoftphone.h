#pragma once

#include "model/ActiveCall.h"
#include "sip/SIPTypes.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// What the operator panel reads of the softphone and asks of it: the busy
// lamps it watches and its own call. The composition root hands the SIP
// engine in (SIPSoftphone); tests give a plain fake.
class OperatorSoftphone {
public:
    virtual ~OperatorSoftphone() = default;

    virtual QMap<QString, BLFState> blfStates() const = 0;
    virtual QHash<QString, QDateTime> blfStateChangedAt() const = 0;
    virtual std::optional<ActiveCall> activeCall() const = 0;
    // Replaces the watched numbers (empty: watch nothing).
    virtual void setBLFNumbers(const QStringList &numbers) = 0;
    // A call on that line ended: its busy lamp turns free.
    virtual void markBLFFree(const QString &number) = 0;
    // Run `onChange` in `context` after each change of the lamps / of the call.
    virtual QMetaObject::Connection onBLFStatesChanged(QObject *context, std::function<void()> onChange) = 0;
    virtual QMetaObject::Connection onActiveCallChanged(QObject *context, std::function<void()> onChange) = 0;
};

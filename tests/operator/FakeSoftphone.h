/*
 * Lets a test set the lamps and the call by hand and read back what was asked of the softphone.
 * Writing a field announces nothing: the test emits lampsChanged or callChanged after it, and the
 * connected callbacks run then.
 */
#pragma once

#include "operator/OperatorSoftphone.h"

#include <QObject>

// The softphone's lamps and call as plain values; changes are announced
// like the engine announces them.
class FakeSoftphone final : public QObject, public OperatorSoftphone {
    Q_OBJECT

public:
    QMap<QString, BLFState> blf;
    QHash<QString, QDateTime> changedAt;
    std::optional<ActiveCall> call;
    QList<QStringList> watchLists;
    QStringList freed;

    QMap<QString, BLFState> blfStates() const override { return blf; }
    QHash<QString, QDateTime> blfStateChangedAt() const override { return changedAt; }
    std::optional<ActiveCall> activeCall() const override { return call; }
    // Appends each list whole and in call order, leaving blf untouched.
    void setBLFNumbers(const QStringList &numbers) override { watchLists.append(numbers); }
    void markBLFFree(const QString &number) override { freed.append(number); }
    QMetaObject::Connection onBLFStatesChanged(QObject *context, std::function<void()> onChange) override
    {
        // Qt drops the connection when context is destroyed, so onChange isn't called after that.
        return connect(this, &FakeSoftphone::lampsChanged, context, std::move(onChange));
    }
    QMetaObject::Connection onActiveCallChanged(QObject *context, std::function<void()> onChange) override
    {
        return connect(this, &FakeSoftphone::callChanged, context, std::move(onChange));
    }

Q_SIGNALS:
    void lampsChanged();
    void callChanged();
};

#pragma once

#include "model/CallRecord.h"
#include "model/CallTypes.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The call history. So far only the class-level local store that the SIP
// engine writes one record into at the end of each call.
class CallViewModel final : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLocalRecords = 500;

    // Main thread; never fails towards the caller.
    static void addLocalCall(const QString &number, const std::optional<QString> &name, CallDirection direction,
                             CallStatus status, const QDateTime &startTime, std::optional<int> durationSeconds);

    // <data dir>/Corvalto/call_history.json, folder created when missing.
    static QString historyFilePath();
    static const QList<CallRecord> &localRecords();

    // Whether the machine is linked; a record is only kept when it is.
    static void setProvisionedQuery(std::function<bool()> query);

    // Unlinking: deletes the local history files and their id counter.
    static void clearLocalHistory();

    // Carries the "CallViewModel.callRegistered" notification.
    static CallViewModel &notifier();

Q_SIGNALS:
    void callRegistered();

private:
    using QObject::QObject;
    static void ensureLocalLoaded();
    static void saveLocalHistory();
};

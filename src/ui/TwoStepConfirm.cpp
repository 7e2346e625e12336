#include "ui/TwoStepConfirm.h"

QDateTime TwoStepConfirm::distantPast()
{
    static const QDateTime past(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return past;
}

TwoStepConfirm::Outcome TwoStepConfirm::press(const QString &key, const QDateTime &now)
{
    const qint64 elapsed = armedAt.msecsTo(now);
    if (armedKey && *armedKey == key && elapsed < windowMs) {
        // A negative elapsed time (the clock went back) is ignored too.
        if (elapsed < doubleClickMs)
            return Outcome::ignored;
        armedKey.reset();
        return Outcome::confirmed;
    }
    armedKey = key;
    armedAt = now;
    return Outcome::armed;
}

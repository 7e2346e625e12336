#include "support/EventWaits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace eventwaits {

bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // Wakes a loop that nothing else wakes, at the time-out.
    QTimer alarm;
    alarm.setSingleShot(true);
    alarm.start(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // As QTest::qWaitFor does: objects let go meanwhile are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

bool deliverPosted(std::chrono::milliseconds timeout)
{
    bool delivered = false;
    QObject sentinel;
    QMetaObject::invokeMethod(&sentinel, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    return runUntil([&delivered] { return delivered; }, timeout);
}

} // namespace eventwaits

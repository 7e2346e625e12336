#include "platform/BackgroundJobs.h"

#include <QThreadPool>

namespace {

// Destroyed after main() returns; its destructor waits for a job still
// running, which touches no object of the window's thread.
Q_GLOBAL_STATIC(QThreadPool, pool)

} // namespace

QThreadPool &background::jobs()
{
    return *pool();
}

void background::keepSharedPoolForDrawing()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

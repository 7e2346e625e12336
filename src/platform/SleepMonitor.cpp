/*
 * Subscribes to logind's sleep signal on the system bus and passes its bool on as one of two Qt
 * signals.
 */
#include "platform/SleepMonitor.h"

#include <QDBusConnection>

void LogindSleepMonitor::start()
{
    // A failed attempt leaves the flag false, so a later start() tries again; once connected,
    // further calls do nothing.
    if (m_connected)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // QtDBus only offers the string-based form for bus signals.
    m_connected = bus.connect(QStringLiteral("org.freedesktop.login1"),
                              QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"),
                              QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepMonitor::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

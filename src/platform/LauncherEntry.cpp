/*
 * Broadcasts the count as a D-Bus signal, leaving out a repeat of the last count sent.
 */
#include "platform/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

LauncherEntry::LauncherEntry(QDBusConnection bus, QString appUri) : m_bus(std::move(bus)), m_appUri(std::move(appUri)) {}

bool LauncherEntry::setCount(int count)
{
    if (!m_bus.isConnected())
        return false;
    count = std::max(0, count);
    // Negative counts are 0 by now, so the initial -1 never matches and a first 0 is still sent.
    if (count == m_last)
        return true;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(objectPath), QLatin1String(interfaceName),
                                                     QStringLiteral("Update"));
    QVariantMap props;
    props.insert(QStringLiteral("count"), qint64(count));
    props.insert(QStringLiteral("count-visible"), count > 0);
    signal << m_appUri << props;
    if (!m_bus.send(signal))
        return false;
    // Kept only after a successful send, so a failed count can be tried again.
    m_last = count;
    return true;
}

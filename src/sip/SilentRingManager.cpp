/*
 * Keeps the switch in memory and in QSettings, off when nothing is stored, and passes a real
 * change on to the signal, the log and the ring mode callback.
 */
#include "sip/SilentRingManager.h"

#include "model/ActivityLogManager.h"

#include <QSettings>

namespace {
const QString enabledKey = QStringLiteral("silent_ring_enabled_v1");
}

SilentRingManager::SilentRingManager(ActivityLogManager &log, QObject *parent)
    : QObject(parent), m_log(log), m_enabled(QSettings().value(enabledKey, false).toBool())
{
}

void SilentRingManager::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Set before the signal and the callback, so that both find the new value in isEnabled.
    m_enabled = enabled;
    Q_EMIT isEnabledChanged(enabled);
    QSettings().setValue(enabledKey, enabled);
    m_log.log(QStringLiteral("Silencio → ")
                  + (enabled ? QStringLiteral("ACTIVADO (este equipo no suena; la extensión sigue sonando)")
                             : QStringLiteral("desactivado (el equipo vuelve a sonar)")),
              LogEntry::LogLevel::info, QStringLiteral("CALL"));
    if (m_applyRingMode)
        m_applyRingMode();
}

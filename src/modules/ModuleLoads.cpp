/*
 * Counts overlapping loads and keeps the last failure text, calling its observers only when what
 * they see changes; each begin() needs its own end().
 */
#include "modules/ModuleLoads.h"

#include "model/ActivityLogManager.h"

ModuleLoadState::ModuleLoadState(ActivityLogManager &log, std::function<void()> loadingChanged,
                                 std::function<void()> errorChanged)
    : m_log(log), m_loadingChanged(std::move(loadingChanged)), m_errorChanged(std::move(errorChanged))
{
}

void ModuleLoadState::begin()
{
    if (++m_running == 1)
        m_loadingChanged();
    if (m_error) {
        m_error.reset();
        m_errorChanged();
    }
}

void ModuleLoadState::end(const QString &failed, const std::optional<QString> &failure)
{
    if (failure) {
        const QString text = failed + QStringLiteral(": ") + *failure;
        m_log.log(text, LogEntry::LogLevel::warning, QStringLiteral("MOD"));
        // When two overlapping loads fail alike, both are logged but only one change is announced.
        if (m_error != text) {
            m_error = text;
            m_errorChanged();
        }
    }
    if (--m_running == 0)
        m_loadingChanged();
}

#pragma once

#include "platform/Clock.h"
#include "sip/SIPManager.h"

// What every part of the engine works with: the facade (the published state
// and what the parts share) and the library's handles.
class SIPPart {
protected:
    explicit SIPPart(SIPManager &sip) : m_sip(sip), m_lin(*sip.m_lin) {}
    ~SIPPart() = default;
    SIPPart(const SIPPart &) = delete;
    SIPPart &operator=(const SIPPart &) = delete;

    void log(const QString &message, LogEntry::LogLevel level, const QString &source = QStringLiteral("SIP")) const
    {
        m_sip.log(message, level, source);
    }
    // Runs `work` after `nominalMs` (scaled); dropped when the engine is gone.
    void after(int nominalMs, std::function<void()> work) const { m_sip.after(nominalMs, std::move(work)); }
    // The time on the engine's clock.
    QDateTime now() const { return m_sip.clock().now(); }

    SIPManager &m_sip;
    SIPManager::Lin &m_lin;
};

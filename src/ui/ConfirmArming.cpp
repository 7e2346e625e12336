/*
 * Adds a timer and a change signal to TwoStepConfirm. Each press works on a copy that setState()
 * publishes if it differs; arming starts a timer that clears the key, and confirming, disarming or
 * destruction cancels it.
 */
#include "ui/ConfirmArming.h"

ConfirmArming::ConfirmArming(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

ConfirmArming::~ConfirmArming()
{
    m_disarmTask.cancel();
}

bool ConfirmArming::press(const QString &key)
{
    TwoStepConfirm next = m_state;
    const TwoStepConfirm::Outcome outcome = next.press(key, m_clock.now());
    setState(next);
    switch (outcome) {
    case TwoStepConfirm::Outcome::confirmed:
        m_disarmTask.cancel();
        return true;
    case TwoStepConfirm::Outcome::ignored:
        return false;
    case TwoStepConfirm::Outcome::armed:
        m_disarmTask.cancel();
        m_disarmTask = m_clock.after(std::chrono::milliseconds(TwoStepConfirm::windowMs), this, [this] {
            TwoStepConfirm cleared = m_state;
            cleared.armedKey.reset();
            setState(cleared);
        });
        return false;
    }
    return false;
}

bool ConfirmArming::isArmed(const QString &key) const
{
    // The age is checked besides the key, so a timer that runs late cannot keep an expired key
    // armed; at exactly windowMs it has already lapsed.
    return m_state.armedKey && *m_state.armedKey == key
        && m_state.armedAt.msecsTo(m_clock.now()) < TwoStepConfirm::windowMs;
}

void ConfirmArming::disarm()
{
    m_disarmTask.cancel();
    if (!m_state.armedKey)
        return;
    TwoStepConfirm cleared = m_state;
    cleared.armedKey.reset();
    setState(cleared);
}

void ConfirmArming::setState(const TwoStepConfirm &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

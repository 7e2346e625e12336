/*
 * Fetches the signed-in user and publishes it only while the manager lives and m_session is
 * unchanged, so a reply that arrives after unlinking is dropped.
 */
#include "session/ProvisioningManager.h"

#include "session/UserFetch.h"

QCoro::Task<> ProvisioningManager::fetchCurrentUser()
{
    QPointer<ProvisioningManager> self(this);
    if (!m_c.api)
        co_return;
    const quint64 session = m_session;
    auto userPending = session::fetchSignedInUser(
        *m_c.api, self, QStringLiteral("[PROVISION]"), [self, session] { return self && self->m_session == session; });
    const std::optional<User> user = co_await userPending;
    if (self && user && m_session == session)
        setCurrentUser(user);
}

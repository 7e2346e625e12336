/*
 * Mirrors the provisioning state for the screens. checkAuth(), which the constructor also runs,
 * copies flag and user at once, then starts fetchUser() without awaiting it. The setters emit only
 * on a real change.
 */
#include "session/AuthManager.h"

#include "api/APIClient.h"
#include "session/KeychainManager.h"
#include "session/ProvisioningManager.h"
#include "session/UserFetch.h"

AuthManager::AuthManager(ProvisioningManager &provisioning, APIClient &api, KeychainManager &keychain, QObject *parent)
    : QObject(parent)
    , m_provisioning(&provisioning)
    , m_api(api)
    , m_keychain(keychain)
{
    checkAuth();
}

void AuthManager::checkAuth()
{
    if (!m_provisioning)
        return;
    setIsAuthenticated(m_provisioning->isProvisioned());
    setCurrentUser(m_provisioning->currentUser());
    if (m_isAuthenticated)
        fetchUser();
}

// Same guard as every provisioning exchange: a reply that comes back after an
// unlinking must not show the former user.
QCoro::Task<> AuthManager::fetchUser()
{
    QPointer<AuthManager> self(this);
    QPointer<ProvisioningManager> provisioning = m_provisioning;
    if (!provisioning)
        co_return;
    const quint64 session = provisioning->session();
    // The check passes only while the session number is the one noted before the request: with 4
    // noted and 5 current it answers false.
    auto userPending = session::fetchSignedInUser(
        m_api, provisioning, QStringLiteral("[AUTH]"),
        [provisioning, session] { return provisioning && provisioning->session() == session; });
    const std::optional<User> user = co_await userPending;
    // Without a fetched user, the one checkAuth() copied stays; `self` is tested because this
    // object may be gone after the wait.
    if (self && user)
        setCurrentUser(user);
}

void AuthManager::setIsAuthenticated(bool value)
{
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged();
}

void AuthManager::setCurrentUser(const std::optional<User> &value)
{
    if (m_currentUser == value)
        return;
    m_currentUser = value;
    Q_EMIT currentUserChanged();
}

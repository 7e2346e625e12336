#pragma once

#include "model/User.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class APIClient;
class KeychainManager;
class ProvisioningManager;

// Whether a user is signed in and who, for the screens: a copy of the
// provisioning state taken by checkAuth(), refreshed from the backend.
class AuthManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(std::optional<User> currentUser READ currentUser NOTIFY currentUserChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    AuthManager(ProvisioningManager &provisioning, APIClient &api, KeychainManager &keychain,
                QObject *parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    const std::optional<User> &currentUser() const { return m_currentUser; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }

    // Copies the provisioning state; a linked computer then fetches its user.
    void checkAuth();
    QCoro::Task<> fetchUser();

Q_SIGNALS:
    void isAuthenticatedChanged();
    void currentUserChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void setIsAuthenticated(bool value);
    void setCurrentUser(const std::optional<User> &value);

    QPointer<ProvisioningManager> m_provisioning;
    APIClient &m_api;
    KeychainManager &m_keychain;
    bool m_isAuthenticated = false;
    std::optional<User> m_currentUser;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};

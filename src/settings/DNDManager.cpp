#include "settings/DNDManager.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "model/ActivityLogManager.h"
#include "model/BridgeStatusData.h"
#include "model/Console.h"
#include "session/KeychainManager.h"

#include <QPointer>

DNDManager &DNDManager::shared()
{
    static DNDManager *instance = new DNDManager;
    return *instance;
}

DNDManager::DNDManager(QObject *parent, KeychainManager *keychain, APIClient *api)
    : QObject(parent)
    , m_keychain(keychain)
    , m_api(api)
{
}

QCoro::Task<> DNDManager::loadDND()
{
    if (m_loaded)
        co_return;
    KeychainManager &keychain = m_keychain ? *m_keychain : KeychainManager::shared();
    const QString number = keychain.get(KeychainManager::Key::sipUsername).value_or(QString());
    if (number.isEmpty())
        co_return;
    APIClient &api = m_api ? *m_api : APIClient::shared();
    QPointer<DNDManager> self(this);
    const quint64 link = m_link;
    auto pending = api.request<APIResponse<BridgeStatusData>>(APIEndpoint::bridgeStatus(number));
    const auto reply = co_await pending;
    if (!self || m_link != link)
        co_return;
    if (!reply) {
        consolePrint(QStringLiteral("[DND] load error: ") + reply.error().errorDescription());
        co_return;
    }
    if (!reply->data)
        co_return;
    setIsEnabled(reply->data->isDndOn());
    m_loaded = true;
    ActivityLogManager::shared().log(QStringLiteral("DND estado inicial: ")
                                         + (m_isEnabled ? QStringLiteral("ACTIVADO") : QStringLiteral("desactivado")),
                                     LogEntry::LogLevel::info, QStringLiteral("SIP"));
}

void DNDManager::resetForUnlink()
{
    ++m_link;
    setIsEnabled(false);
    m_loaded = false;
}

void DNDManager::setIsEnabled(bool value)
{
    if (m_isEnabled == value)
        return;
    m_isEnabled = value;
    Q_EMIT isEnabledChanged();
}

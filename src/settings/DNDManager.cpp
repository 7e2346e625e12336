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
    static DNDManager *instance = new DNDManager(KeychainManager::shared(), APIClient::shared(), ActivityLogManager::shared());
    return *instance;
}

DNDManager::DNDManager(KeychainManager &keychain, APIClient &api, ActivityLogManager &log, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_api(api)
    , m_log(log)
{
}

QCoro::Task<> DNDManager::loadDND()
{
    if (m_loaded)
        co_return;
    const QString number = m_keychain.get(KeychainManager::Key::sipUsername).value_or(QString());
    if (number.isEmpty())
        co_return;
    QPointer<DNDManager> self(this);
    const quint64 link = m_link;
    auto pending = m_api.request<APIResponse<BridgeStatusData>>(APIEndpoint::bridgeStatus(number));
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
    m_log.log(QStringLiteral("DND estado inicial: ")
                  + (m_isEnabled ? QStringLiteral("ACTIVADO") : QStringLiteral("desactivado")),
              LogEntry::LogLevel::info, QStringLiteral("SIP"));
}

void DNDManager::resetForUnlink()
{
    ++m_link;
    setIsEnabled(false);
    m_loaded = false;
}

void DNDManager::adoptPbxState(bool enabled)
{
    setIsEnabled(enabled);
}

void DNDManager::setIsEnabled(bool value)
{
    if (m_isEnabled == value)
        return;
    m_isEnabled = value;
    Q_EMIT isEnabledChanged();
}

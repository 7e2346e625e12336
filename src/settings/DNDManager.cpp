/*
 * Keeps the published do-not-disturb state in step with the PBX. loadDND() and toggleDND() ask
 * over the API and store the result through setIsEnabled(), the one place that signals a change;
 * adoptPbxState() brings in a value another object already knows. Both requests suspend, so they
 * remember the link counter at the start and compare it afterwards. resetForUnlink() raises that
 * counter.
 */
#include "settings/DNDManager.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "model/ActivityLogManager.h"
#include "model/BridgeStatusData.h"
#include "model/Console.h"
#include "model/JsonReaders.h"
#include "session/KeychainManager.h"
#include "settings/BridgeNumber.h"

#include <QPointer>

DNDManager::DNDManager(KeychainManager &keychain, APIClient &api, ActivityLogManager &log,
                       std::function<bool()> demoActive, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_api(api)
    , m_log(log)
    , m_demoActive(std::move(demoActive))
{
    Q_ASSERT(m_demoActive);
}

QCoro::Task<> DNDManager::loadDND()
{
    if (m_loaded)
        co_return;
    const QString number = bridgeNumber(m_keychain, m_demoActive());
    if (number.isEmpty())
        co_return;
    // The manager may be destroyed or unlinked during the wait. The guarded pointer must be tested
    // first, because reading m_link needs a living object.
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
    // Leaving here, as on an error, keeps m_loaded false, so a later call asks again.
    if (!reply->data)
        co_return;
    setIsEnabled(reply->data->isDndOn());
    m_loaded = true;
    m_log.log(QStringLiteral("DND estado inicial: ")
                  + (m_isEnabled ? QStringLiteral("ACTIVADO") : QStringLiteral("desactivado")),
              LogEntry::LogLevel::info, QStringLiteral("SIP"));
}

QCoro::Task<std::optional<QString>> DNDManager::toggleDND()
{
    const QString number = bridgeNumber(m_keychain, m_demoActive());
    if (number.isEmpty())
        co_return QStringLiteral("Sin extensión provisionada");
    // Taken before the wait, since adoptPbxState() can change m_isEnabled meanwhile. The value
    // stored at the end is then the one that was sent.
    const bool current = m_isEnabled;
    setIsBusy(true);
    QPointer<DNDManager> self(this);
    const quint64 link = m_link;
    QJsonObject body;
    body.insert(QStringLiteral("dnd"), !current);
    // Both members carry the same target: with the state now on, both are sent as false.
    body.insert(QStringLiteral("enabled"), !current);
    auto pending = m_api.request<DNDToggleResponse>(APIEndpoint::bridgeSetDND(number), body);
    const auto reply = co_await pending;
    if (!self)
        co_return std::nullopt;
    // Cleared before the link is compared; otherwise unlinking during the request would leave the
    // busy flag on.
    setIsBusy(false);
    if (!reply)
        co_return QStringLiteral("No se pudo cambiar No Molestar: ") + reply.error().errorDescription();
    if (!reply->success) {
        if (reply->message)
            co_return *reply->message;
        if (reply->error)
            co_return *reply->error;
        co_return QStringLiteral("No se pudo cambiar No Molestar");
    }
    // The PBX did switch; a former link's user is no longer shown, though.
    if (m_link != link)
        co_return std::nullopt;
    setIsEnabled(!current);
    m_log.log(QStringLiteral("DND → ")
                  + (m_isEnabled ? QStringLiteral("ACTIVADO (no se reciben llamadas)") : QStringLiteral("desactivado")),
              LogEntry::LogLevel::info, QStringLiteral("SIP"));
    co_return std::nullopt;
}

void DNDManager::resetForUnlink()
{
    // A request begun at link 0 finds 1 when it resumes and leaves the new state alone. The busy
    // flag is not touched here, because the pending toggle clears it itself.
    ++m_link;
    setIsEnabled(false);
    m_loaded = false;
}

void DNDManager::setIsBusy(bool value)
{
    if (m_isBusy == value)
        return;
    m_isBusy = value;
    Q_EMIT isBusyChanged();
}

// A missing or non-boolean success fails the whole reply. The two texts may be absent, but a text
// that fails to decode fails the reply too.
Decoded<DNDManager::DNDToggleResponse> DNDManager::DNDToggleResponse::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    DNDToggleResponse r;
    auto success = requireBool(*object, QLatin1StringView("success"));
    if (!success)
        return std::unexpected(success.error());
    r.success = *success;
    auto message = optionalString(*object, QLatin1StringView("message"));
    if (!message)
        return std::unexpected(message.error());
    r.message = *message;
    auto error = optionalString(*object, QLatin1StringView("error"));
    if (!error)
        return std::unexpected(error.error());
    r.error = *error;
    return r;
}

QJsonObject DNDManager::DNDToggleResponse::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("success"), success);
    if (message)
        o.insert(QStringLiteral("message"), *message);
    if (error)
        o.insert(QStringLiteral("error"), *error);
    return o;
}

// Leaves m_loaded as it is, so an adopted value does not stand in for the first loadDND() of a
// link.
void DNDManager::adoptPbxState(bool enabled)
{
    setIsEnabled(enabled);
}

// Equal values end here without a signal, which also stops the round trip when a listener adopts
// the value it has just been told.
void DNDManager::setIsEnabled(bool value)
{
    if (m_isEnabled == value)
        return;
    m_isEnabled = value;
    Q_EMIT isEnabledChanged();
}

#include "operator/OperatorService.h"

#include "session/KeychainManager.h"
#include "session/OwnExtension.h"

OperatorService &OperatorService::shared()
{
    static OperatorService *instance = new OperatorService;
    return *instance;
}

OperatorService::OperatorService(QObject *parent)
    : QObject(parent)
{
}

QString OperatorService::ownExtensionNumber()
{
    return ownExtensionNumber(KeychainManager::shared());
}

QString OperatorService::ownExtensionNumber(KeychainManager &keychain)
{
    return OwnExtension::ownExtensionNumber(keychain);
}

std::optional<OperatorExtensionDTO> OperatorService::findExtension(const QString &number,
                                                                   const QList<OperatorExtensionDTO> &list)
{
    if (number.isEmpty() || list.isEmpty())
        return std::nullopt;
    for (const OperatorExtensionDTO &e : list) {
        if (e.number == number)
            return e;
    }
    for (const OperatorExtensionDTO &e : list) {
        if (number.endsWith(e.number) || e.number.endsWith(number))
            return e;
    }
    return std::nullopt;
}

std::optional<OperatorExtensionDTO> OperatorService::extension(const QString &forNumber) const
{
    for (const OperatorExtensionDTO &e : m_extensions) {
        if (e.number == forNumber)
            return e;
    }
    return std::nullopt;
}

QString OperatorService::shortNumber(const OperatorExtensionDTO &extension)
{
    if (extension.serverShortNumber) {
        const QString server = extension.serverShortNumber->trimmed();
        if (!server.isEmpty())
            return server;
    }
    const QString last = extension.number.section(QLatin1Char('*'), -1);
    return last.right(4);
}

std::optional<QString> OperatorService::matchingShortNumber(const QString &number) const
{
    const auto found = findExtension(number, m_extensions);
    return found ? std::optional<QString>(shortNumber(*found)) : std::nullopt;
}

std::optional<QString> OperatorService::exactShortNumber(const QString &number) const
{
    const auto found = extension(number);
    return found ? std::optional<QString>(shortNumber(*found)) : std::nullopt;
}

QMetaObject::Connection OperatorService::followChanges(QObject *context, std::function<void()> onChange)
{
    return connect(this, &OperatorService::extensionsChanged, context, std::move(onChange));
}

void OperatorService::startPolling(int intervalSeconds)
{
    m_pollInterval = intervalSeconds;
    m_polling = true;
}

void OperatorService::stopPolling()
{
    m_polling = false;
    ++m_generation;
    setExtensions({});
}

void OperatorService::setExtensions(const QList<OperatorExtensionDTO> &list)
{
    if (m_extensions == list)
        return;
    m_extensions = list;
    Q_EMIT extensionsChanged();
}

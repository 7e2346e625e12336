#include "operator/OperatorService.h"

#include "session/KeychainManager.h"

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
    QString digits;
    for (const QChar c : keychain.get(KeychainManager::Key::sipUsername).value_or(QString())) {
        if (c.isNumber())
            digits.append(c);
    }
    if (!digits.isEmpty())
        return digits;
    return keychain.get(KeychainManager::Key::sipExtensionShort).value_or(QString());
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

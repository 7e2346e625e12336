#include "operator/OperatorLayoutStore.h"

#include "session/KeychainManager.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

OperatorLayoutStore &OperatorLayoutStore::shared()
{
    static OperatorLayoutStore *instance = new OperatorLayoutStore(KeychainManager::shared());
    return *instance;
}

OperatorLayoutStore::OperatorLayoutStore(KeychainManager &keychain, QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_tenantKey(sanitizedTenantKey(keychain))
{
}

QString OperatorLayoutStore::storageFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Corvalto");
    QDir().mkpath(folder);
    return folder;
}

QString OperatorLayoutStore::sanitizedTenantKey(KeychainManager &keychain)
{
    const QString subdomain = keychain.get(KeychainManager::Key::tenantSubdomain).value_or(QString()).toLower();
    QString key;
    for (const QChar c : subdomain) {
        if (c.isLetter() || c.isNumber() || c == QLatin1Char('-'))
            key.append(c);
    }
    return key.isEmpty() ? QStringLiteral("default") : key;
}

void OperatorLayoutStore::resetAllLayouts()
{
    const QDir dir(storageFolder());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (name.startsWith(QStringLiteral("operator_layout")) && name.endsWith(QStringLiteral(".json")))
            QFile::remove(dir.filePath(name));
    }
    m_tenantKey = sanitizedTenantKey(m_keychain);
}

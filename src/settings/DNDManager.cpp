#include "settings/DNDManager.h"

DNDManager &DNDManager::shared()
{
    static DNDManager *instance = new DNDManager;
    return *instance;
}

DNDManager::DNDManager(QObject *parent)
    : QObject(parent)
{
}

void DNDManager::resetForUnlink()
{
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

#include "chat/WAInboxStore.h"

WAInboxStore &WAInboxStore::shared()
{
    static WAInboxStore *instance = new WAInboxStore;
    return *instance;
}

WAInboxStore::WAInboxStore(QObject *parent)
    : QObject(parent)
{
}

void WAInboxStore::reset()
{
    ++m_generation;
}

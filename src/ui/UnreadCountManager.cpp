#include "ui/UnreadCountManager.h"

UnreadCountManager::UnreadCountManager(QObject *parent) : QObject(parent) {}

void UnreadCountManager::setVoiceUnread(int value)
{
    if (m_voiceUnread == value)
        return;
    m_voiceUnread = value;
    Q_EMIT voiceUnreadChanged(value);
}

void UnreadCountManager::setChatsPending(int value)
{
    if (m_chatsPending == value)
        return;
    m_chatsPending = value;
    Q_EMIT chatsPendingChanged(value);
}

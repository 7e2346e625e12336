#pragma once

#include <QObject>

// The two unread counters shown as badges; the inbox store is their only writer.
class UnreadCountManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int voiceUnread READ voiceUnread WRITE setVoiceUnread NOTIFY voiceUnreadChanged)
    Q_PROPERTY(int chatsPending READ chatsPending WRITE setChatsPending NOTIFY chatsPendingChanged)

public:
    explicit UnreadCountManager(QObject *parent = nullptr);

    int voiceUnread() const { return m_voiceUnread; }
    int chatsPending() const { return m_chatsPending; }
    void setVoiceUnread(int value);
    void setChatsPending(int value);

Q_SIGNALS:
    void voiceUnreadChanged(int value);
    void chatsPendingChanged(int value);

private:
    int m_voiceUnread = 0;
    int m_chatsPending = 0;
};

#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/ConversationMessage.h"

#include <QWidget>

class WAChatViewModel;

// The messages of one chat: a model with a painting delegate, sticky day
// pills, the unread divider and the end marker; no widget per message.
class WAMessageList final : public QWidget {
    Q_OBJECT

public:
    WAMessageList(WAChatViewModel &vm, const WAChatScreenServices &services, QWidget *parent = nullptr);

    bool atBottom() const { return m_atBottom; }
    int newWhileScrolled() const { return m_newWhileScrolled; }
    // The first positioning: the unread divider at the top, else the end.
    void initialScroll();
    void scrollToBottom(bool animated);

Q_SIGNALS:
    void atBottomChanged(bool atBottom);
    void newWhileScrolledChanged(int count);
    // A failed outgoing message was clicked: the pane asks what to do.
    void failedMessageClicked(const ConversationMessage &message);
    void retryRequested(const ConversationMessage &message);
    void discardRequested(const ConversationMessage &message);
    // An image message was opened: the pane shows the photo viewer.
    void imageOpened(const ConversationMessage &message);
    // Files dropped on the list; the pane sends them.
    void filesDropped(const QList<QUrl> &urls);
    void dropTargetedChanged(bool targeted);

private:
    WAChatViewModel &m_vm;
    WAChatScreenServices m_services;
    bool m_atBottom = true;
    int m_newWhileScrolled = 0;
};

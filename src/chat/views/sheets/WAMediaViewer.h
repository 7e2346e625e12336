#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/ConversationMessage.h"

#include <QDialog>

// The photo viewer sheet of one image message.
class WAMediaViewer final : public QDialog {
    Q_OBJECT

public:
    WAMediaViewer(const ConversationMessage &message, const WAChatScreenServices &services,
                  QWidget *parent = nullptr);

private:
    ConversationMessage m_message;
    WAChatScreenServices m_services;
};

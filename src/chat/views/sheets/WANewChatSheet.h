#pragma once

#include "chat/views/WAChatScreenServices.h"

#include <QDialog>

#include <functional>

// The sheet that starts a WhatsApp chat with a number; onOpened gets the
// conversation's id once the inbox holds it.
class WANewChatSheet final : public QDialog {
    Q_OBJECT

public:
    WANewChatSheet(const WAChatScreenServices &services, std::function<void(qint64)> onOpened,
                   QWidget *parent = nullptr);

private:
    WAChatScreenServices m_services;
    std::function<void(qint64)> m_onOpened;
};

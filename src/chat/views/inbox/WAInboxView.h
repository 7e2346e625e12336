#pragma once

#include "chat/views/WAChatScreenServices.h"

#include <QWidget>

// The "Conversaciones" section: the conversation list with its filters and
// archive beside the chat pane.
class WAInboxView final : public QWidget {
    Q_OBJECT

public:
    explicit WAInboxView(const WAChatScreenServices &services, QWidget *parent = nullptr);

private:
    WAChatScreenServices m_services;
};

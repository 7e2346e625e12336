#pragma once

#include "chat/views/WAChatScreenServices.h"

#include <QWidget>

#include <functional>

class WAChatViewModel;

// The contact's details beside the chat, 300 px wide.
class WAContactInfoPanel final : public QWidget {
    Q_OBJECT

public:
    WAContactInfoPanel(WAChatViewModel &vm, const WAChatScreenServices &services, std::function<void()> onTransfer,
                       std::function<void()> onClose, QWidget *parent = nullptr);

private:
    WAChatViewModel &m_vm;
    WAChatScreenServices m_services;
    std::function<void()> m_onTransfer;
    std::function<void()> m_onClose;
};

#include "chat/views/sheets/WAContactInfoPanel.h"

WAContactInfoPanel::WAContactInfoPanel(WAChatViewModel &vm, const WAChatScreenServices &services,
                                       std::function<void()> onTransfer, std::function<void()> onClose,
                                       QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_services(services)
    , m_onTransfer(std::move(onTransfer))
    , m_onClose(std::move(onClose))
{
}

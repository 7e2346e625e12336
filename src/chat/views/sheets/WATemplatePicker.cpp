#include "chat/views/sheets/WATemplatePicker.h"

WATemplatePicker::WATemplatePicker(WAChatViewModel &vm, const WAChatScreenServices &services,
                                   std::function<void()> onDone, QWidget *parent)
    : QDialog(parent)
    , m_vm(vm)
    , m_services(services)
    , m_onDone(std::move(onDone))
{
}

#include "chat/views/messages/WAMessageList.h"

WAMessageList::WAMessageList(WAChatViewModel &vm, const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_services(services)
{
}

void WAMessageList::initialScroll() {}

void WAMessageList::scrollToBottom(bool /*animated*/) {}

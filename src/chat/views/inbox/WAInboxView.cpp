#include "chat/views/inbox/WAInboxView.h"

WAInboxView::WAInboxView(const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
}

#include "chat/views/sheets/WAMediaViewer.h"

WAMediaViewer::WAMediaViewer(const ConversationMessage &message, const WAChatScreenServices &services,
                             QWidget *parent)
    : QDialog(parent)
    , m_message(message)
    , m_services(services)
{
}

#include "chat/views/conversation/WhatsAppConversationView.h"

#include "chat/WAChatViewModel.h"
#include "chat/voice/WAVoiceRecorder.h"

WhatsAppConversationView::WhatsAppConversationView(const Conversation &conversation, int composerFocus,
                                                   const WAChatScreenServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_vm(services.makeChat(conversation))
    , m_recorder(services.makeRecorder ? services.makeRecorder() : nullptr)
    , m_composerFocus(composerFocus)
{
}

WhatsAppConversationView::~WhatsAppConversationView() = default;

void WhatsAppConversationView::setComposerFocus(int token)
{
    m_composerFocus = token;
}

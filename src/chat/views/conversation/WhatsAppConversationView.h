#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/Conversation.h"

#include <QWidget>

#include <memory>

class WAChatViewModel;
class WAVoiceRecorder;

// One chat's pane: header, message list, banners and composer, with its
// side panel and sheets. Owns the chat's view model and recorder for as long
// as it lives; the inbox makes a new one for each conversation it selects.
class WhatsAppConversationView final : public QWidget {
    Q_OBJECT

public:
    WhatsAppConversationView(const Conversation &conversation, int composerFocus,
                             const WAChatScreenServices &services, QWidget *parent = nullptr);
    ~WhatsAppConversationView() override;

    WAChatViewModel &vm() const { return *m_vm; }
    // The inbox's focus token; a new value moves the focus into the composer.
    void setComposerFocus(int token);

private:
    WAChatScreenServices m_services;
    std::unique_ptr<WAChatViewModel> m_vm;
    std::unique_ptr<WAVoiceRecorder> m_recorder;
    int m_composerFocus = 0;
};

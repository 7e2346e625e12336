#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/ChatOperator.h"
#include "model/Conversation.h"

#include <QDialog>

#include <functional>
#include <optional>

// The transfer sheet's choice: a colleague, or the assistant when empty.
struct WATransferTarget {
    std::optional<ChatOperator> agent; // none: the AI assistant

    bool isAI() const { return !agent.has_value(); }
};

// The sheet that hands a chat to a colleague or back to the assistant; on a
// choice it closes itself, then calls onPick.
class WATransferSheet final : public QDialog {
    Q_OBJECT

public:
    WATransferSheet(const Conversation &conversation, const WAChatScreenServices &services,
                    std::function<void(const WATransferTarget &)> onPick, QWidget *parent = nullptr);

private:
    Conversation m_conversation;
    WAChatScreenServices m_services;
    std::function<void(const WATransferTarget &)> m_onPick;
};

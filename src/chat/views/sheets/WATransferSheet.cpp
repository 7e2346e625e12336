#include "chat/views/sheets/WATransferSheet.h"

WATransferSheet::WATransferSheet(const Conversation &conversation, const WAChatScreenServices &services,
                                 std::function<void(const WATransferTarget &)> onPick, QWidget *parent)
    : QDialog(parent)
    , m_conversation(conversation)
    , m_services(services)
    , m_onPick(std::move(onPick))
{
}

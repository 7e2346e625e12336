#include "chat/views/sheets/WANewChatSheet.h"

WANewChatSheet::WANewChatSheet(const WAChatScreenServices &services, std::function<void(qint64)> onOpened,
                               QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_onOpened(std::move(onOpened))
{
}

#include "chat/ChatAttachmentsService.h"

#include "chat/WATempFiles.h"
#include "platform/SharedInstance.h"

#include <QDir>

ChatAttachmentsService &ChatAttachmentsService::shared()
{
    return SharedInstance<ChatAttachmentsService>::get();
}

ChatAttachmentsService::ChatAttachmentsService(QObject *parent)
    : QObject(parent)
{
}

QString ChatAttachmentsService::downloadFolder()
{
    return wa::temporaryDirectory() + QStringLiteral("/wa-att");
}

void ChatAttachmentsService::reset()
{
    ++m_generation;
    QDir(downloadFolder()).removeRecursively();
}

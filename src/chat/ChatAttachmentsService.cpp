#include "chat/ChatAttachmentsService.h"

#include "chat/WATempFiles.h"

#include <QDir>

ChatAttachmentsService &ChatAttachmentsService::shared()
{
    static ChatAttachmentsService *instance = new ChatAttachmentsService;
    return *instance;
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

#include "chat/views/sheets/WAAvatar.h"

WAAvatar::WAAvatar(const QString &name, ConversationChannel channel, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_channel(channel)
    , m_size(size)
{
    setFixedSize(size, size);
}

void WAAvatar::paint(QPainter & /*painter*/, const QRectF & /*rect*/, const QString & /*name*/,
                     ConversationChannel /*channel*/)
{
}

QString WAAvatar::initials(const QString &name)
{
    return name.left(1).toUpper();
}

#include "chat/views/messages/WAWallpaper.h"

WAWallpaper::WAWallpaper(QWidget *parent)
    : QWidget(parent)
{
}

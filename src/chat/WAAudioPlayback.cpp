#include "chat/WAAudioPlayback.h"

#include "chat/WATempFiles.h"

WAAudioPlayback &WAAudioPlayback::shared()
{
    static WAAudioPlayback *instance = new WAAudioPlayback;
    return *instance;
}

WAAudioPlayback::WAAudioPlayback(QObject *parent)
    : QObject(parent)
{
}

void WAAudioPlayback::reset()
{
    // Nothing plays yet; the purge is the part that must never be skipped.
    wa::purgeWhatsAppTempFiles();
}

#include "chat/WAAudioPlayback.h"

#include "chat/WATempFiles.h"
#include "platform/SharedInstance.h"

WAAudioPlayback &WAAudioPlayback::shared()
{
    return SharedInstance<WAAudioPlayback>::get();
}

WAAudioPlayback::WAAudioPlayback(QObject *parent)
    : QObject(parent)
{
}

void WAAudioPlayback::stop()
{
    // Nothing plays yet: the player comes with the conversation view.
}

void WAAudioPlayback::reset()
{
    // Nothing plays yet; the purge is the part that must never be skipped.
    wa::purgeWhatsAppTempFiles();
}

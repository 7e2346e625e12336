/*
 * Ends a reply's life: abort if running, then deferred deletion.
 */
#include "platform/OwnedReply.h"

OwnedReply::~OwnedReply()
{
    if (!m_reply)
        return;
    if (m_reply->isRunning())
        m_reply->abort();
    m_reply->deleteLater();
}

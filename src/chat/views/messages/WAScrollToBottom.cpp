/*
 * Builds the one shared carrier on its first use.
 */
#include "chat/views/messages/WAScrollToBottom.h"

WAScrollToBottom &WAScrollToBottom::center()
{
    static WAScrollToBottom carrier;
    return carrier;
}

/*
 * Runs FcInit() on its own thread, which wait() or the destructor joins.
 */
#include "platform/FontconfigWarmup.h"

#include <fontconfig/fontconfig.h>

FontconfigWarmup::FontconfigWarmup() : m_thread([] { FcInit(); }) {}

FontconfigWarmup::~FontconfigWarmup()
{
    wait();
}

void FontconfigWarmup::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

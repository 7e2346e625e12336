/*
 * Keeps a stack of decoding times for each thread, linked through the scope objects themselves, so
 * scopes must end in reverse order of creation.
 */
#include "model/DecodingTime.h"

#include <QtGlobal>

namespace {

thread_local const DecodingTime *t_current = nullptr;

} // namespace

DecodingTime::DecodingTime(const QDateTime &now) : m_outer(t_current), m_now(now)
{
    t_current = this;
}

DecodingTime::~DecodingTime()
{
    t_current = m_outer;
}

QDateTime DecodingTime::now()
{
    if (!t_current)
        qFatal("DecodingTime: a record needed the time of decoding outside a decoding that gives it");
    return t_current->m_now;
}

/*
 * Keeps the bar's height at 0 or more and signals only real changes.
 */
#include "operator/views/callbar/CallBarLayout.h"

void CallBarLayout::setHeight(int height)
{
    height = std::max(0, height);
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT heightChanged(height);
}

#include "chat/views/sheets/WAInAppBanner.h"

WAInAppBanner::WAInAppBanner(const WABanner &banner, std::function<void()> onTap, std::function<void()> onDismiss,
                             QWidget *parent)
    : QWidget(parent)
    , m_banner(banner)
    , m_onTap(std::move(onTap))
    , m_onDismiss(std::move(onDismiss))
{
}

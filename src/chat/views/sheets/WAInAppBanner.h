#pragma once

#include "chat/WAInboxRecords.h"

#include <QWidget>

#include <functional>

// The new-message banner at the top of the window.
class WAInAppBanner final : public QWidget {
    Q_OBJECT

public:
    WAInAppBanner(const WABanner &banner, std::function<void()> onTap, std::function<void()> onDismiss,
                  QWidget *parent = nullptr);

private:
    WABanner m_banner;
    std::function<void()> m_onTap;
    std::function<void()> m_onDismiss;
};

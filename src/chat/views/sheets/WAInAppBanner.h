#pragma once

#include "chat/WAInboxRecords.h"
#include "platform/Clock.h"

#include <QWidget>

#include <chrono>
#include <functional>

class PlainButton;

// The new-message banner at the top of the window.
//
// A click anywhere but on the close button opens the chat (onTap). It goes
// by itself (onDismiss) 5 s after it came on screen or got another banner,
// later while the pointer rests on it (looked at again every 0.5 s); leaving
// the screen with the wait running dismisses it at once.
class WAInAppBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 340;
    static constexpr std::chrono::milliseconds timeout{5000};
    static constexpr std::chrono::milliseconds hoverRecheck{500};

    WAInAppBanner(const WABanner &banner, std::function<void()> onTap, std::function<void()> onDismiss,
                  QWidget *parent = nullptr);
    ~WAInAppBanner() override;

    const WABanner &banner() const { return m_banner; }
    // Another announcement restarts the 5 s; the same one changes nothing.
    void setBanner(const WABanner &banner);
    // The clock of the timeout; needed once the banner is shown.
    void setClock(Clock *clock);
    bool isHovering() const { return m_hovering; }
    PlainButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startTimeout();
    void timeoutElapsed();
    void setHovering(bool hovering);
    void placeClose();
    // The card inside the widget, which keeps a margin for the shadow.
    QRectF card() const;
    int cardHeight() const;
    QRectF previewRect() const;

    WABanner m_banner;
    std::function<void()> m_onTap;
    std::function<void()> m_onDismiss;
    bool m_hovering = false;
    bool m_pressed = false;
    PlainButton *m_close;
    Clock *m_clock = nullptr;
    TimerHandle m_wait;
};

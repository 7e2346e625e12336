#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class PillButton;
class PlainButton;
class ProvisioningManager;
class ShellNavigation;

// Tells the user that the session with the backend expired and offers to
// relink or to hide the notice for an hour. Shown while the session is
// expired and not snoozed; re-checked on a 60 s tick.
class SessionExpiredBanner final : public QWidget {
    Q_OBJECT
public:
    // With a provisioning manager and the shell's navigation the banner
    // follows the session and relinks through them; without, the owner feeds
    // setSessionExpired.
    SessionExpiredBanner(ProvisioningManager *provisioning, ShellNavigation *navigation, Clock &clock,
                         std::optional<QDateTime> hiddenUntil = std::nullopt, QWidget *parent = nullptr);

    void setSessionExpired(bool expired);
    bool sessionExpired() const { return m_expired; }
    bool isShowing() const { return m_showing; }
    std::optional<QDateTime> hiddenUntil() const { return m_hiddenUntil; }

    PlainButton *laterButton() const { return m_later; }
    PillButton *relinkButton() const { return m_relink; }

    QSize sizeHint() const override;

    // Length of the enter and leave animations (tests shorten it).
    void setAnimationDuration(int ms) { m_durationMs = ms; }

Q_SIGNALS:
    void relinkRequested();
    void showingChanged(bool showing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();
    void scheduleTick();
    void evaluate();

    ShellNavigation *m_navigation;
    ProvisioningManager *m_provisioning;
    Clock &m_clock;
    std::optional<QDateTime> m_hiddenUntil;
    QDateTime m_lastTick;
    TimerHandle m_ticker;
    bool m_expired = false;
    bool m_showing = false;
    int m_durationMs = 200;
    PlainButton *m_later;
    PillButton *m_relink;
};

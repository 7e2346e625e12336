#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

class Clock;
class ShellNavigation;
class WAInAppBanner;
class WAInboxStore;
class QWidget;

// Ties the inbox to the main window whatever tab it shows: a request to
// open a conversation brings the "Conversaciones" tab forward (dropped while
// operator mode is off), and a new message's banner shows over every other
// tab, at the window's top-trailing corner.
class WAIntegration final : public QObject {
    Q_OBJECT

public:
    static constexpr int bannerTop = 12;
    static constexpr int bannerTrailing = 16;

    // `clock` times the banner.
    WAIntegration(WAInboxStore &store, ShellNavigation &navigation, std::function<bool()> operatorEnabled,
                  QWidget *host, Clock &clock);
    ~WAIntegration() override;

    // The card on screen; null when none.
    WAInAppBanner *bannerCard() const;
    // What the card's click and its dismissal do.
    void tapBanner();
    void dismissBanner(const QUuid &id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followOpenRequest();
    void refreshBanner();
    void placeBanner();

    WAInboxStore &m_store;
    ShellNavigation &m_navigation;
    std::function<bool()> m_operatorEnabled;
    Clock &m_clock;
    QPointer<QWidget> m_host;
    QPointer<WAInAppBanner> m_card;
    QUuid m_cardId;
};

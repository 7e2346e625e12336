#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class ElidingLabel;
class PillButton;
class QLabel;

// Whether the connection banner shows, and the error it explains.
struct ConnectionBannerStatus {
    bool show = false;
    std::optional<QString> error;

    // Shown once the service has answered at least once, is offline, and
    // either failed twice in a row or has no extensions left to show; or
    // as soon as its last good answer is too old (a reply that never ends).
    // A stale panel without an error reads as a server slow to answer.
    static ConnectionBannerStatus of(const OperatorService &service);
    bool operator==(const ConnectionBannerStatus &) const = default;
};

// The strip shown while the link to the PBX is lost after it had worked:
// what went wrong, that it retries by itself, and "Reintentar" for one poll
// now. Takes no room while hidden.
class ConnectionBanner final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };

    explicit ConnectionBanner(Services services, QWidget *parent = nullptr);

    const ConnectionBannerStatus &status() const { return m_status; }
    QString title() const;
    QString detail() const;
    PillButton *retryButton() const { return m_retry; }
    // How many times the shown status changed (a poll that changes nothing
    // the banner says leaves it alone).
    int statusChanges() const { return m_changes; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void recheck();
    void apply();

    Services m_s;
    ConnectionBannerStatus m_status;
    QLabel *m_title;
    ElidingLabel *m_detail;
    PillButton *m_retry;
    int m_changes = 0;
};

#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/QueueStatus.h"
#include "platform/Clock.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>

#include <optional>

class EmptyStateView;
class LoadingView;
class Notices;
class OperatorChipButton;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QueueDetailPanel;
class QueueTile;
class SymbolView;
class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;

namespace opview {
class AdaptiveGrid;
}

// The queues tab: every call queue as a tile (queues in alert first), the
// connection and a summary in the header, the editor of the queue alert
// thresholds, and the detail panel of the selected queue at the right.
// While shown it keeps the panel poll fast.
class QueuesView final : public QWidget {
    Q_OBJECT

public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        Notices *notices = nullptr;
        // The console's service, layout store and notices.
        static Services of(OperatorConsole &console);
    };

    explicit QueuesView(Services services, QWidget *parent = nullptr);

    // ---- rules over the published queues ----
    static QList<QueueStatus> alertingQueues(const QList<QueueStatus> &queues, const OperatorAlertSettings &alerts);
    static qint64 totalWaiting(const QList<QueueStatus> &queues);
    static bool allQueuesLackStats(const QList<QueueStatus> &queues);
    // Numbers as people read them: digit runs by value ("9" < "10" < "10b").
    static int compareNumbers(const QString &a, const QString &b);
    // In alert first, then by number as people read numbers (9 before 10).
    static QList<QueueStatus> sortedQueues(const QList<QueueStatus> &queues, const OperatorAlertSettings &alerts);
    // The same, with the queues of `keptInFront` placed as if in alert.
    static QList<QueueStatus> sortedQueues(const QList<QueueStatus> &queues, const OperatorAlertSettings &alerts,
                                           const QSet<QString> &keptInFront);
    // How long a queue that left alert keeps its place among those in
    // alert: a wait hovering around the threshold would otherwise swap the
    // tiles at every poll.
    static constexpr std::chrono::seconds orderHold{30};
    // "3 colas · 1 llamada en espera", "2 colas · sin estadísticas del servidor".
    static QString summaryText(const QList<QueueStatus> &queues);
    struct Connection {
        QString text;
        QString symbol;
        QColor color;
    };
    static Connection connection(bool isOnline, bool hasLoadedOnce);
    // "Alerta: ≥ 1:00 o ≥ 4 en espera".
    static QString thresholdLabel(const OperatorAlertSettings &alerts);
    static constexpr qint64 waitChoices[] = {30, 45, 60, 90, 120, 180};
    static constexpr qint64 callChoices[] = {2, 3, 4, 5, 8, 10};

    // ---- what the screen shows now (tests read these) ----
    QString connectionText() const;
    QString summary() const;
    QString alertCountText() const;  // empty when hidden
    enum class Body { loading, grid, empty };
    Body body() const;
    EmptyStateView *emptyState() const { return m_empty; }
    QList<QueueTile *> tiles() const;
    QueueDetailPanel *detailPanel() const { return m_panel; }
    OperatorChipButton *thresholdButton() const { return m_threshold; }
    // The threshold menu as it would open now.
    QMenu *buildThresholdMenu();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The keys go on to the selected queue's tile (the first one's when none is).
    void focusInEvent(QFocusEvent *event) override;

private:
    void rebuild();
    void updatePanel();
    void select(const QString &number);
    // The tile of `preferred` (by default the selected queue), else the
    // first, takes the keys.
    void giveKeysToTheTiles(const std::optional<QString> &preferred = std::nullopt);
    void changeAlerts(const std::function<void(OperatorAlertSettings &)> &change);
    const OperatorAlertSettings &alerts() const;

    Services m_s;
    // When each queue was last seen in alert (for the order's hold), and
    // the rebuild that lets the order settle once a hold runs out.
    QHash<QString, QDateTime> m_lastInAlert;
    std::optional<OperatorAlertSettings> m_orderAlerts;
    TimerHandle m_orderSettle;
    QWidget *m_connection = nullptr;
    QLabel *m_connectionText = nullptr;
    SymbolView *m_connectionSymbol = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_alertCount = nullptr;
    QLabel *m_alertCountText = nullptr;
    OperatorChipButton *m_threshold = nullptr;
    QStackedWidget *m_body = nullptr;
    LoadingView *m_loading = nullptr;
    QScrollArea *m_scroll = nullptr;
    opview::AdaptiveGrid *m_grid = nullptr;
    EmptyStateView *m_empty = nullptr;
    QFrame *m_divider = nullptr;
    QueueDetailPanel *m_panel = nullptr;
};

#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/QueueStatus.h"

#include <QColor>
#include <QString>
#include <QWidget>

// One queue on the queues screen: waiting calls, the longest wait against
// the alert threshold, the agents and today's figures. A click toggles the
// queue's detail panel.
class QueueTile final : public QWidget {
    Q_OBJECT

public:
    QueueTile(const QueueStatus &queue, const OperatorAlertSettings &alerts, bool isSelected, QWidget *parent = nullptr);

    const QueueStatus &queue() const { return m_queue; }
    bool isSelected() const { return m_selected; }

    // ---- rules ----
    // At least one call waits and the longest wait or the waiting count
    // reaches its threshold.
    static bool isInAlert(const QueueStatus &queue, const OperatorAlertSettings &alerts);
    struct Look {
        QString title;   // text, when there is one
        QString symbol;  // empty: none
        QColor color;
        bool operator==(const Look &) const = default;
    };
    static Look status(const QueueStatus &queue, const OperatorAlertSettings &alerts);
    static Look longestWait(const QueueStatus &queue, const OperatorAlertSettings &alerts);
    static QColor waitingColor(const QueueStatus &queue, const OperatorAlertSettings &alerts);
    static QString accessibilityLabel(const QueueStatus &queue, const OperatorAlertSettings &alerts);
    // The border: colour and line width.
    static std::pair<QColor, qreal> border(const QueueStatus &queue, const OperatorAlertSettings &alerts, bool selected);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QueueStatus m_queue;
    OperatorAlertSettings m_alerts;
    bool m_selected;
};

#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/QueueStatus.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Notices;
class OperatorChipButton;
class OperatorService;
class QLabel;
class QScrollArea;

// The side pane of one queue: its figures, agents bar, service level and
// the list of its agents, each with its live state and a button that pauses
// or resumes the agent in this queue. Redrawn whenever the service publishes.
class QueueDetailPanel final : public QWidget {
    Q_OBJECT

public:
    QueueDetailPanel(const QueueStatus &queue, const OperatorAlertSettings &alerts, std::function<void()> onClose,
                     OperatorService &service, Notices &notices, QWidget *parent = nullptr);

    const QueueStatus &queue() const { return m_queue; }
    // The host hands in the current record on each redraw.
    void setQueue(const QueueStatus &queue, const OperatorAlertSettings &alerts);

    struct AgentLook {
        QColor color;
        QString symbol;
        QString status;
        bool operator==(const AgentLook &) const = default;
    };
    // The agent's state, from its extension in the panel when there is one.
    static AgentLook agentLook(const QueueAgent &agent, const std::optional<OperatorExtensionDTO> &ext);
    // "Cola 900 · 3 agentes".
    static QString subtitle(const QueueStatus &queue);
    // The four figures: "En espera", "Mayor espera", "Atendidas", "Abandonadas".
    static QStringList figures(const QueueStatus &queue);

    // Pauses or resumes an agent as its row's button does; the success notice
    // follows the PBX's acceptance.
    void toggleAgent(const QueueAgent &agent);
    // The pause buttons of the rows, in list order (tests press them).
    QList<OperatorChipButton *> pauseButtons() const;
    QStringList agentStatusTexts() const;

Q_SIGNALS:
    // A redraw took away the agent button that had the keys; they wait on
    // the panel itself until the host puts them somewhere to act from.
    void keysLeftTheAgents();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *agentRow(const QueueAgent &agent, QWidget *parent);

    QueueStatus m_queue;
    OperatorAlertSettings m_alerts;
    std::function<void()> m_onClose;
    OperatorService &m_service;
    QPointer<Notices> m_notices;
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<OperatorChipButton *> m_pauseButtons;
    // The agent of each row as its button acts on it, and the state asked
    // of the PBX for an agent while the answer is on its way.
    QList<QueueAgent> m_rowAgents;
    QString m_rowsQueue;
    QHash<QString, bool> m_asked;
    QStringList m_statusTexts;
};

#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/ChatOperator.h"
#include "model/Conversation.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAbstractButton;
class QVBoxLayout;
class RowButton;
class SheetHeader;

// The transfer sheet's choice: a colleague, or the assistant when empty.
struct WATransferTarget {
    std::optional<ChatOperator> agent; // none: the AI assistant

    bool isAI() const { return !agent.has_value(); }
};

// The sheet that hands a chat to a colleague or back to the assistant; on a
// choice it closes itself, then calls onPick.
//
// The colleagues load once per showing (the store keeps them 300 s); the
// assistant can be picked meanwhile. The agent who holds the chat is listed
// but cannot be picked.
class WATransferSheet final : public QDialog {
    Q_OBJECT

public:
    enum class AgentsState { loading, loaded, failed };

    static constexpr int sheetWidth = 360;
    static constexpr int sheetHeight = 440;

    WATransferSheet(const Conversation &conversation, const WAChatScreenServices &services,
                    std::function<void(const WATransferTarget &)> onPick, QWidget *parent = nullptr);

    AgentsState agentsState() const { return m_state; }
    const QList<ChatOperator> &agents() const { return m_agents; }
    const std::optional<QString> &errorMessage() const { return m_error; }
    // The assistant's entry; null for a chat the assistant answers.
    RowButton *aiEntry() const { return m_ai; }
    // The row of an agent, by id; null while not listed.
    RowButton *agentRow(qint64 id) const;
    QAbstractButton *cancelButton() const { return m_cancel; }
    SheetHeader *header() const { return m_header; }
    // Closes, then reports the choice.
    void pick(const WATransferTarget &target);
    // The extension as the row shows it: its last four characters.
    static QString shortExtension(const QString &extension);

Q_SIGNALS:
    void agentsStateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void showAgents(QList<ChatOperator> agents);
    void showFailure(QString message);
    void rebuildSection();
    RowButton *makeAgentRow(const ChatOperator &agent);

    Conversation m_conversation;
    WAChatScreenServices m_services;
    std::function<void(const WATransferTarget &)> m_onPick;
    SheetHeader *m_header;
    QAbstractButton *m_cancel;
    RowButton *m_ai = nullptr;
    QWidget *m_section;
    QVBoxLayout *m_sectionLayout;
    AgentsState m_state = AgentsState::loading;
    QList<ChatOperator> m_agents;
    std::optional<QString> m_error;
    bool m_loadStarted = false;
};

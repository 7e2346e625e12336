#pragma once

#include "chat/views/WAChatScreenServices.h"
#include "model/Conversation.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QStackedLayout;
class WhatsAppConversationView;

// The inbox's right-hand pane for one selected conversation: its
// conversation view, kept even when the conversation leaves the store's
// list; while the store does not know the id, a spinner on the wallpaper
// and up to three syncs with the closed conversations, then "Este chat ya no
// está disponible". The inbox builds a new pane for each selection.
class WAChatPane final : public QWidget {
    Q_OBJECT

public:
    enum class State { showing, waiting, gone };

    static constexpr int attempts = 3;
    static constexpr std::chrono::milliseconds attemptWait{1500};

    WAChatPane(qint64 conversationId, int composerFocus, const WAChatScreenServices &services,
               QWidget *parent = nullptr);
    ~WAChatPane() override;

    qint64 conversationId() const { return m_conversationId; }
    State state() const { return m_state; }
    bool gaveUp() const { return m_gaveUp; }
    const std::optional<Conversation> &lastKnown() const { return m_lastKnown; }
    WhatsAppConversationView *conversationView() const { return m_view; }
    // The inbox's focus token, handed on to the conversation view.
    void setComposerFocus(int token);
    int composerFocus() const { return m_composerFocus; }
    // The selection moved on: a running lookup stops at its next step.
    void retire();
    // Handed on to the conversation view (the archive keeps Escape for itself).
    void setPanelTakesEscape(bool takes);

Q_SIGNALS:
    // The conversation view took or gave up Escape.
    void takesEscapeChanged();

private:
    void evaluate();
    void setState(State state);
    static QCoro::Task<> lookup(QPointer<WAChatPane> pane, quint64 generation);
    bool stillWaiting(quint64 generation) const;

    qint64 m_conversationId;
    int m_composerFocus;
    bool m_panelTakesEscape = true;
    WAChatScreenServices m_services;
    bool m_gaveUp = false;
    std::optional<Conversation> m_lastKnown;
    State m_state = State::waiting;
    bool m_waitingShown = false;
    // Bumped whenever the waiting view leaves: its lookup stops at its next step.
    quint64 m_lookupGeneration = 0;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_waiting = nullptr;
    QWidget *m_gone = nullptr;
    WhatsAppConversationView *m_view = nullptr;
};

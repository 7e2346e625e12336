#pragma once

#include "model/CopilotSuggestion.h"
#include "platform/Clock.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class OperatorService;
class QAbstractButton;
class QVBoxLayout;
class QHBoxLayout;

// The AI copilot's card for one live PBX call: the caller's intent and
// sentiment, a suggested transfer, the transcript unrolling a line every
// 0.7 s as if spoken, and a summary once it has all unrolled. The extension
// inspector hosts it while the inspected extension's call is talking and
// gives it the call and a transfer action.
class CopilotView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds revealStep{700};

    CopilotView(QString callId, std::function<void(const QString &)> onTransfer, OperatorService &service,
                Clock &clock, QWidget *parent = nullptr);

    const QString &callId() const { return m_callId; }
    // A different call: loads its suggestion afresh.
    void setCallId(const QString &callId);

    // ---- rules ----
    struct Chip {
        QString text;
        QColor color;
    };
    static Chip sentimentChip(const QString &sentiment);
    static QString transferTitle(const CopilotSuggestion &s);
    static QString transferSubtitle(const CopilotSuggestion &s);
    // "Cliente" is the caller; anyone else speaks for the company.
    static bool isCaller(const QString &speaker);

    // ---- state (tests read these) ----
    bool isLoading() const { return m_loading; }
    int revealed() const { return m_revealed; }
    const std::optional<CopilotSuggestion> &suggestion() const { return m_suggestion; }
    QString chipText() const;  // empty without a chip
    QStringList shownLines() const;
    bool showsTyping() const { return m_typing; }
    bool showsSummary() const { return m_summaryShown; }
    QAbstractButton *transferButton() const { return m_transfer; }

Q_SIGNALS:
    // The body changed (loaded, a line revealed).
    void contentChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void load();
    void reveal(QString forCall, int line);
    void render();

    QString m_callId;
    std::function<void(const QString &)> m_onTransfer;
    OperatorService &m_service;
    Clock &m_clock;
    std::optional<CopilotSuggestion> m_suggestion;
    bool m_loading = true;
    int m_revealed = 0;

    QHBoxLayout *m_header = nullptr;
    QWidget *m_chip = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QAbstractButton *m_transfer = nullptr;
    QStringList m_lines;
    bool m_typing = false;
    bool m_summaryShown = false;
};

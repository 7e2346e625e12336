#pragma once

#include "model/CallRecord.h"
#include "operator/OperatorExtensionDTO.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class ConfirmArming;
class CopilotView;
class InspectorActionTile;
class InspectorHistorySection;
class InspectorQuickTile;
class OperatorConsole;
class OperatorLayoutStore;
class OperatorService;
class QAbstractButton;
class QPlainTextEdit;
class QVBoxLayout;
class RemoteImages;

// The side pane of the operator panel showing one extension in detail: who
// it is and its presence, its current call with the call's actions and, for
// another extension's talking call, supervision; the copilot card while that
// call talks; quick actions; the operator's local note; the extension's
// recent calls. It keeps only the number and resolves the extension again
// on every poll (and at every press), so it follows the panel's data; an
// extension the poll lost is shown as it was when the pane was made.
class ExtensionDetailInspector final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        OperatorService *service = nullptr;
        OperatorLayoutStore *store = nullptr;
        OperatorConsole *console = nullptr;
        // Call timers and the two-press arming.
        Clock *clock = nullptr;
        // The avatar's picture; null: initials only.
        RemoteImages *images = nullptr;
        // The console's service and layout store.
        static Services of(OperatorConsole &console);
    };
    static constexpr int paneWidth = 360;

    ExtensionDetailInspector(Services services, const OperatorExtensionDTO &initialExt, std::function<void()> onClose,
                             QWidget *parent = nullptr);
    ~ExtensionDetailInspector() override;

    const QString &number() const { return m_initial.number; }
    // The extension as last polled, or as the pane was made when the poll lost it.
    OperatorExtensionDTO ext() const;

    // Another extension selected while the pane stays open: a pending
    // two-press confirmation is dropped, the note and the history reload.
    // The same number only refreshes the fallback copy.
    void setInitialExt(const OperatorExtensionDTO &initialExt);

    // Starts loading the shown number's recent calls; a result that arrives
    // after the shown number changed is dropped.
    void loadHistory();

    // ---- state (tests read these) ----
    ConfirmArming &confirm() const { return *m_confirm; }
    const QList<CallRecord> &history() const { return m_history; }
    bool loadingHistory() const { return m_loadingHistory; }
    // History requests sent and not yet answered, stale ones included.
    int historyLoadsInFlight() const { return m_historyInFlight; }
    QString noteDraft() const;
    QPlainTextEdit *noteEditor() const { return m_note; }
    CopilotView *copilot() const { return m_copilot; }
    InspectorHistorySection *historySection() const { return m_historySection; }
    QAbstractButton *closeButton() const { return m_close; }
    // Header, status card and quick actions built so far (a poll that
    // changes nothing the pane shows builds nothing).
    int rebuildCount() const { return m_rebuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Shown;
    void refresh();
    void rebuild(const Shown &shown);
    QWidget *buildHeader(const OperatorExtensionDTO &ext);
    QWidget *buildStatusCard(const OperatorExtensionDTO &ext, bool own);
    QWidget *buildCallBlock(const OperatorExtensionDTO &ext, const LiveCall &call, bool own, QWidget *parent);
    QWidget *buildQuickActions(const OperatorExtensionDTO &ext, bool own, bool favorite);
    QWidget *buildNoteSection();
    void syncCopilot(const OperatorExtensionDTO &ext);
    void syncArming();
    void loadNote();
    void saveNote();
    void applyHistory(const QString &forNumber, const QList<CallRecord> &records);
    void runConfirmed(const QString &key, const std::function<void()> &action);
    void replaceSlot(QWidget *&slot, QWidget *next);
    Clock &clock() const;

    Services m_s;
    OperatorExtensionDTO m_initial;
    std::function<void()> m_onClose;
    ConfirmArming *m_confirm;
    QList<CallRecord> m_history;
    bool m_loadingHistory = false;
    bool m_loadingNote = false;
    int m_historyInFlight = 0;

    std::unique_ptr<Shown> m_shown;
    int m_rebuilds = 0;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_content = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_statusCard = nullptr;
    QWidget *m_quickActions = nullptr;
    CopilotView *m_copilot = nullptr;
    QPlainTextEdit *m_note = nullptr;
    InspectorHistorySection *m_historySection = nullptr;
    QAbstractButton *m_close = nullptr;
    QList<InspectorActionTile *> m_confirmable;
};

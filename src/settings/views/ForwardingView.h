#pragma once

#include "model/ForwardingRule.h"

#include <QPointer>
#include <QWidget>

class CardSection;
class Spinner;
class ToggleSwitch;
class ForwardingRuleRow;
class ForwardingViewModel;
class OwnExtension;
class PillButton;
class PlainButton;
class QDialog;
class QLabel;
class QVBoxLayout;
class RuleEditorSheet;
class StatusBadgeView;
class SymbolView;

// The forwarding page: the own extension with its count of active rules, the
// PBX do-not-disturb switch with the always rule, the conditional rules, and
// the model's notice. It loads each time it is shown; every change goes to
// its model, which saves the whole set 0.4 s after the last one. While the
// rules could not be read, the switches are off limits and the notice offers
// to read them again.
class ForwardingView final : public QWidget {
    Q_OBJECT

public:
    // Takes the model over; `own` must outlive the page.
    ForwardingView(ForwardingViewModel *vm, OwnExtension &own, QWidget *parent = nullptr);
    ~ForwardingView() override;

    // The settings screen's forwarding sheet: "Desvíos" with "Cerrar" above
    // `page`, window-modal over `parent`, deleted when closed. Shown.
    static QDialog *openSheet(ForwardingView *page, QWidget *parent);

    ForwardingViewModel &model() const { return *m_vm; }
    ToggleSwitch *dndSwitch() const { return m_dndSwitch; }
    QList<ForwardingRuleRow *> ruleRows() const;
    ForwardingRuleRow *rowFor(ForwardingType type) const;
    PlainButton *refreshButton() const { return m_refresh; }
    PillButton *retryButton() const { return m_retry; }
    QString badgeText() const;
    QString headerTitle() const;
    QString headerSubtitle() const;
    QString noticeText() const;
    bool conditionalCardShown() const;
    RuleEditorSheet *editor() const;

    void openEditor(ForwardingType type);
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateHeader();
    void updateDnd();
    void scheduleRebuild();
    void rebuildRules();
    void updateNotice();
    void updateEditable();

    ForwardingViewModel *m_vm;
    OwnExtension &m_own;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    StatusBadgeView *m_badge = nullptr;
    QVBoxLayout *m_badgeSlot = nullptr;
    Spinner *m_spinner = nullptr;
    PlainButton *m_refresh = nullptr;
    ToggleSwitch *m_dndSwitch = nullptr;
    QWidget *m_dndRow = nullptr;
    QWidget *m_dndCard = nullptr;
    QVBoxLayout *m_dndCardRows = nullptr;
    QVBoxLayout *m_column = nullptr;
    CardSection *m_conditional = nullptr;
    QList<ForwardingRuleRow *> m_rows;
    QList<QWidget *> m_alwaysPart;
    QWidget *m_notice = nullptr;
    SymbolView *m_noticeIcon = nullptr;
    QLabel *m_noticeText = nullptr;
    PillButton *m_retry = nullptr;
    QPointer<RuleEditorSheet> m_editor;
    bool m_rebuildPending = false;
};

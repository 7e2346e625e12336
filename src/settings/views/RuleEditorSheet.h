#pragma once

#include "model/ForwardingRule.h"

#include <QDialog>

class ToggleSwitch;
class ForwardingViewModel;
class PillButton;
class QComboBox;
class QLineEdit;

// The editor of one forwarding rule: its state, destination and, for the
// no-answer rule, the seconds before forwarding. It works on its own copy;
// "Aplicar" hands the rule to the model (one save leaves 0.4 s later),
// "Cancelar" or Escape leaves the model untouched.
class RuleEditorSheet final : public QDialog {
    Q_OBJECT

public:
    static const QList<int> &timeoutChoices();

    RuleEditorSheet(ForwardingViewModel &vm, ForwardingType ruleType, QWidget *parent = nullptr);

    ForwardingType ruleType() const { return m_ruleType; }
    ToggleSwitch *enabledSwitch() const { return m_enabledSwitch; }
    QLineEdit *destinationField() const { return m_destinationField; }
    // Only for the no-answer rule.
    QComboBox *timeoutPicker() const { return m_timeoutPicker; }
    PillButton *applyButton() const { return m_apply; }
    PillButton *cancelButton() const { return m_cancel; }

    void apply();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ForwardingViewModel &m_vm;
    ForwardingType m_ruleType;
    QString m_destination;
    qint64 m_timeout = 20;
    bool m_enabled = false;
    ToggleSwitch *m_enabledSwitch;
    QLineEdit *m_destinationField;
    QComboBox *m_timeoutPicker = nullptr;
    PillButton *m_apply;
    PillButton *m_cancel;
};

#pragma once

#include <QWidget>

#include <functional>

class CardSection;
class OperatorConsole;
class OperatorLayoutStore;
class PillButton;
class QComboBox;
class QLabel;
class SettingsRow;
class ToggleSwitch;

// A "− value +" pair for one whole-number setting. The stored value is shown
// as it is, even outside the range; a step moves it into the range.
class ValueStepper final : public QWidget {
    Q_OBJECT
public:
    explicit ValueStepper(QWidget *parent = nullptr);

    void setState(qint64 value, qint64 lower, qint64 upper, qint64 step, const QString &text);
    qint64 value() const { return m_value; }
    qint64 lower() const { return m_lower; }
    qint64 upper() const { return m_upper; }
    QLabel *label() const { return m_label; }
    PillButton *downButton() const { return m_down; }
    PillButton *upButton() const { return m_up; }
    // The value one step down or up, kept inside the range.
    qint64 stepped(int direction) const;

Q_SIGNALS:
    void stepRequested(qint64 value);

private:
    QLabel *m_label;
    PillButton *m_down;
    PillButton *m_up;
    qint64 m_value = 0;
    qint64 m_lower = 0;
    qint64 m_upper = 0;
    qint64 m_step = 1;
};

// The settings screen's "Operadora" card: console mode, view, card density,
// ring and queue alert thresholds, service-level target and alert sound, all
// written straight into the tenant's panel layout; and two buttons for the
// console's tips and shortcut overview.
class OperatorSettingsSection final : public QWidget {
    Q_OBJECT
public:
    OperatorSettingsSection(OperatorLayoutStore &store, OperatorConsole &console, QWidget *parent = nullptr);

    // The critical stepper's range for a warning threshold: from the larger
    // of 10 and warning + 5, up to 300. A warning above 295 (only from an
    // edited file) would leave no room, so the lower bound never passes 300.
    static std::pair<qint64, qint64> criticalRange(qint64 warnSeconds);

    CardSection *section() const { return m_section; }
    QComboBox *modePicker() const { return m_mode; }
    QComboBox *viewPicker() const { return m_view; }
    QComboBox *densityPicker() const { return m_density; }
    ValueStepper *warnStepper() const { return m_warn; }
    ValueStepper *criticalStepper() const { return m_critical; }
    ValueStepper *queueWaitStepper() const { return m_queueWait; }
    ValueStepper *waitingCallsStepper() const { return m_waitingCalls; }
    ValueStepper *slaStepper() const { return m_sla; }
    ToggleSwitch *soundSwitch() const { return m_sound; }
    PillButton *tipsButton() const { return m_tips; }
    PillButton *shortcutsButton() const { return m_shortcuts; }

private:
    void refresh();
    void chooseMode(int index);
    void chooseView(int index);
    void chooseDensity(int index);
    void editAlerts(const std::function<void(struct OperatorAlertSettings &)> &edit);

    OperatorLayoutStore &m_store;
    OperatorConsole &m_console;
    CardSection *m_section;
    QComboBox *m_mode;
    QComboBox *m_view;
    QComboBox *m_density;
    ValueStepper *m_warn;
    ValueStepper *m_critical;
    ValueStepper *m_queueWait;
    ValueStepper *m_waitingCalls;
    ValueStepper *m_sla;
    ToggleSwitch *m_sound;
    PillButton *m_tips;
    PillButton *m_shortcuts;
    bool m_refreshing = false;
};

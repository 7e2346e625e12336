#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CardFrame;
class DNDManager;
class IconTile;
class QLabel;
class Spinner;
class ToggleSwitch;

// The do-not-disturb card: the extension's state on the PBX and its switch.
// Loads the state when shown; a failed switch is handed to `onError` (the
// settings screen shows it in its "No Molestar" alert).
class DNDCard final : public QWidget {
    Q_OBJECT
public:
    DNDCard(DNDManager &dnd, std::function<void(const QString &)> onError, QWidget *parent = nullptr);

    QLabel *stateLabel() const { return m_state; }
    ToggleSwitch *toggle() const { return m_toggle; }
    Spinner *spinner() const { return m_spinner; }
    IconTile *icon() const { return m_icon; }

    // What flipping the switch does: asks the manager for the other state.
    void requestToggle();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    DNDManager &m_dnd;
    std::function<void(const QString &)> m_onError;
    CardFrame *m_card;
    IconTile *m_icon = nullptr;
    QLabel *m_state;
    ToggleSwitch *m_toggle;
    Spinner *m_spinner;
};

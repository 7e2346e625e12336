#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class PillButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;

// The panel screen's small alert with a text field: a title, a message, the
// field and a row of buttons. Return runs the default button; Escape cancels
// without touching what is stored.
class PanelTextDialog final : public QDialog {
    Q_OBJECT
public:
    enum class Role { normal, destructive, cancel };

    PanelTextDialog(const QString &title, const QString &message, const QString &placeholder, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString title() const;
    QString message() const;
    // Buttons are laid out in the order added; each closes the dialog after its action.
    PillButton *addButton(const QString &text, Role role, std::function<void()> action, bool isDefault = false);
    PillButton *button(const QString &text) const;

private:
    QLabel *m_title;
    QLabel *m_message;
    QLineEdit *m_field;
    QHBoxLayout *m_buttons;
};

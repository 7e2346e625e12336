#pragma once

#include "sip/SIPTypes.h"

#include <QDialog>

#include <functional>

class KeychainManager;
class QComboBox;
class QLineEdit;
class QPushButton;

// The manual SIP account sheet: shows what the keychain holds for the line,
// and hands the edited account to the engine on "Guardar". It writes nothing
// itself; the engine stores the account and registers with it.
class SIPConfigSheet final : public QDialog {
    Q_OBJECT

public:
    using Save = std::function<void(const SIPAccountConfig &)>;
    SIPConfigSheet(KeychainManager &keychain, Save save, QWidget *parent = nullptr);

    // Production: configure and register on the shared engine.
    static Save engineSave();
    // The port as typed; anything but a base-10 integer in range gives 5060.
    static qint64 portNumber(const QString &text);

    QLineEdit *usernameField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *domainField() const { return m_domain; }
    QLineEdit *portField() const { return m_port; }
    QComboBox *transportPicker() const { return m_transport; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    void load();
    void save();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateEnabled();

    KeychainManager &m_keychain;
    Save m_saveFn;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_domain = nullptr;
    QLineEdit *m_port = nullptr;
    QComboBox *m_transport = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
};

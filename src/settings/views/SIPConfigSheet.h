#pragma once

#include "sip/SIPTypes.h"

#include <QDialog>

#include <functional>

class KeychainManager;
class PillButton;
class QLineEdit;
class QAbstractButton;
class SegmentedPills;

// The manual SIP account sheet: shows what the keychain holds for the line,
// and hands the edited account to the engine on "Guardar". It writes nothing
// itself; the engine stores the account and registers with it.
class SIPConfigSheet final : public QDialog {
    Q_OBJECT

public:
    using Save = std::function<void(const SIPAccountConfig &)>;
    SIPConfigSheet(KeychainManager &keychain, Save save, QWidget *parent = nullptr);

    // The port as typed; anything but a base-10 integer in range gives 5060.
    static qint64 portNumber(const QString &text);

    QLineEdit *usernameField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *domainField() const { return m_domain; }
    QLineEdit *portField() const { return m_port; }
    SegmentedPills *transportPicker() const { return m_transport; }
    SIPTransport transport() const;
    PillButton *saveButton() const { return m_save; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    void load();
    void save();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateEnabled();

    KeychainManager &m_keychain;
    Save m_saveFn;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_domain = nullptr;
    QLineEdit *m_port = nullptr;
    SegmentedPills *m_transport = nullptr;
    PillButton *m_save = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

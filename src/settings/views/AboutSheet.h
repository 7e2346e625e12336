#pragma once

#include <QDialog>

class KeychainManager;
class PillButton;
class QLabel;

// Who the application is: icon, name, what it is for, version and build,
// and the provisioned server when `keychain` holds one (read when built).
// A window-modal sheet over the main window; "Cerrar" and Escape close it.
class AboutSheet final : public QDialog {
    Q_OBJECT
public:
    explicit AboutSheet(QWidget *parent = nullptr, KeychainManager *keychain = nullptr);

    static QString versionLine();
    QLabel *versionLabel() const { return m_version; }
    // Null without a provisioned server.
    QLabel *serverLabel() const { return m_server; }
    PillButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_version = nullptr;
    QLabel *m_server = nullptr;
    PillButton *m_close = nullptr;
};

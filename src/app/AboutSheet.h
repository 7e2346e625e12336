#pragma once

#include <QDialog>

class PillButton;
class QLabel;

// Who the application is: icon, name, what it is for, version and build.
// A window-modal sheet over the main window; "Cerrar" and Escape close it.
class AboutSheet final : public QDialog {
    Q_OBJECT
public:
    explicit AboutSheet(QWidget *parent = nullptr);

    static QString versionLine();
    QLabel *versionLabel() const { return m_version; }
    PillButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_version = nullptr;
    PillButton *m_close = nullptr;
};

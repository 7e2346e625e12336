#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QWidget>

class ProvisioningManager;
class PillButton;
class QLabel;
class SymbolView;
class QLineEdit;

// The pairing screen: shows the code the provisioning service asked for and
// follows it to activation; a hidden entry under five clicks on the product
// line takes a demo access code.
class CodeProvisionView final : public QWidget {
    Q_OBJECT

public:
    explicit CodeProvisionView(ProvisioningManager &provisioning, QString demoAccessCode, QWidget *parent = nullptr);

    static QString countdownText(qint64 seconds);
    // After "Reintentar" or "Generar nuevo código" the card shows it is
    // trying at least this long, even when the answer (a refusal) is there
    // at once: otherwise the press would seem to do nothing.
    static constexpr int retryShownMs = 700;

    // What a test or a screenshot looks at.
    QString statusBlockName() const;
    QLabel *codeLabel() const { return m_code; }
    QLabel *countdownLabel() const { return m_countdown; }
    QLabel *errorText() const { return m_errorText; }
    QLabel *errorTitle() const { return m_errorTitle; }
    QLabel *progressText() const { return m_progressText; }
    QLabel *keyringHint() const { return m_keyringHint; }
    QWidget *errorBanner() const { return m_banner; }
    QLabel *bannerText() const { return m_bannerText; }
    QLabel *activatedUser() const { return m_activatedUser; }
    QWidget *productLine() const { return m_product; }
    QWidget *demoEntry() const { return m_demo; }
    QLineEdit *demoField() const { return m_demoField; }
    PillButton *activateButton() const { return m_activate; }
    PillButton *expiredButton() const { return m_expiredButton; }
    PillButton *retryButton() const { return m_retryButton; }
    QWidget *pulseDot() const { return m_pulseDot; }
    QLabel *demoErrorLabel() const { return m_demoError; }
    int secretTaps() const { return m_secretTaps; }

    void registerSecretTap();
    void verifyDemoCode();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildCard();
    QWidget *buildDemoEntry();
    void refresh();
    void showBlock(QWidget *block);
    void restart();

    ProvisioningManager &m_pm;
    QString m_demoCode;
    int m_secretTaps = 0;
    QWidget *m_status = nullptr;
    QList<QWidget *> m_pages;
    QWidget *m_current = nullptr;
    // Since the last press of a button that asks for a new code.
    QElapsedTimer m_sinceRestart;
    QWidget *m_progressPage = nullptr;
    QWidget *m_waitingPage = nullptr;
    QWidget *m_verifiedPage = nullptr;
    QWidget *m_activatedPage = nullptr;
    QWidget *m_expiredPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_code = nullptr;
    QLabel *m_countdown = nullptr;
    SymbolView *m_clock = nullptr;
    QWidget *m_pulseDot = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_errorTitle = nullptr;
    QWidget *m_networkIcon = nullptr;
    QWidget *m_keyringIcon = nullptr;
    QLabel *m_progressText = nullptr;
    QLabel *m_keyringHint = nullptr;
    QLabel *m_activatedUser = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_product = nullptr;
    QWidget *m_demo = nullptr;
    QLineEdit *m_demoField = nullptr;
    PillButton *m_activate = nullptr;
    QLabel *m_demoError = nullptr;
    PillButton *m_expiredButton = nullptr;
    PillButton *m_retryButton = nullptr;
};

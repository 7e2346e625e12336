#pragma once

#include "settings/views/AboutSheet.h"
#include "settings/views/SIPConfigSheet.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AudioSection;
class AuthManager;
class BusinessModulePicker;
class DNDCard;
class DNDManager;
class KeychainManager;
class Notices;
class OwnExtension;
class ProvisioningManager;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RemoteImages;
class SettingsLinkRow;
class SIPLineCard;
class SIPManager;
class SilentRingManager;
class StatusBadgeView;

// The settings screen: user and line, SIP line card, do-not-disturb, audio,
// the operator section (operator mode only), telephony links, About, the
// business module, unlinking and the version footer, in one scrolling column.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        AuthManager *auth = nullptr;
        SIPManager *sip = nullptr;
        ProvisioningManager *provisioning = nullptr;
        DNDManager *dnd = nullptr;
        OwnExtension *own = nullptr;
        KeychainManager *keychain = nullptr;
        SilentRingManager *silentRing = nullptr;
        // The user's picture; null: the initials only.
        RemoteImages *images = nullptr;
        // Where a choice that could not be stored is told.
        Notices *notices = nullptr;
        // Whether any microphone and speaker exist (echo calibration).
        std::function<bool()> soundDevices;
        // Posts "appModuleChanged".
        std::function<void()> announceModule;
        // The sheets of the PBX extension, when built: a new page each time.
        std::function<QWidget *(QWidget *parent)> makeForwarding;
        std::function<QDialog *(QWidget *parent)> makeExtensionSettings;
    };

    explicit SettingsView(Services services, QWidget *parent = nullptr);
    ~SettingsView() override;

    // "Ext. " + short + " · " + line status: the window's subtitle.
    QString windowSubtitle() const;
    // The header's presence badge: text and colour.
    static std::pair<QString, QColor> presence(bool dndOn, bool registered);

    // Hosts the operator console's settings section, shown in operator mode.
    void setOperatorSection(QWidget *section);

    // The link rows' actions.
    void openSIPConfig();
    void openExtensionSettings();
    void openForwarding();
    void openAbout();
    // The unlink row: asks first.
    void requestUnlink();

    SIPLineCard *lineCard() const { return m_line; }
    DNDCard *dndCard() const { return m_dndCard; }
    AudioSection *audio() const { return m_audio; }
    BusinessModulePicker *modulePicker() const { return m_modules; }
    QWidget *operatorSlot() const { return m_operatorSlot; }
    QWidget *telephonySection() const { return m_telephony; }
    SettingsLinkRow *sipConfigRow() const { return m_sipRow; }
    SettingsLinkRow *extensionSettingsRow() const { return m_extensionRow; }
    SettingsLinkRow *forwardingRow() const { return m_forwardingRow; }
    SettingsLinkRow *aboutRow() const { return m_aboutRow; }
    QAbstractButton *unlinkRow() const { return m_unlinkRow; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *emailLabel() const { return m_email; }
    QLabel *extensionLabel() const { return m_extension; }
    StatusBadgeView *presenceBadge() const { return m_badge; }
    QList<QLabel *> footerLines() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The open alert or sheet, if any.
    QMessageBox *unlinkConfirmation() const { return m_unlinkConfirm; }
    QMessageBox *dndAlert() const { return m_dndAlert; }
    SIPConfigSheet *sipSheet() const { return m_sipSheet; }
    AboutSheet *aboutSheet() const { return m_about; }
    QDialog *forwardingSheet() const { return m_forwarding; }

Q_SIGNALS:
    // The unlinking ran (0.3 s after the confirmation).
    void unlinked();
    // The line's status or the extension changed windowSubtitle().
    void subtitleChanged(const QString &subtitle);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void refreshHeader();
    void refreshFooter();
    void refreshOperator();
    void showDNDError(const QString &text);
    void promptFromElsewhere();
    void unlinkNow();

    Services m_s;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_extension = nullptr;
    // The subtitle last announced.
    QString m_subtitle;
    QWidget *m_avatarSlot = nullptr;
    QWidget *m_avatar = nullptr;
    StatusBadgeView *m_badge = nullptr;
    SIPLineCard *m_line = nullptr;
    DNDCard *m_dndCard = nullptr;
    AudioSection *m_audio = nullptr;
    QWidget *m_operatorSlot = nullptr;
    QVBoxLayout *m_operatorLayout = nullptr;
    QWidget *m_telephony = nullptr;
    SettingsLinkRow *m_sipRow = nullptr;
    SettingsLinkRow *m_extensionRow = nullptr;
    SettingsLinkRow *m_forwardingRow = nullptr;
    SettingsLinkRow *m_aboutRow = nullptr;
    BusinessModulePicker *m_modules = nullptr;
    QAbstractButton *m_unlinkRow = nullptr;
    QLabel *m_footerTitle = nullptr;
    QLabel *m_footerVersion = nullptr;
    QLabel *m_footerServer = nullptr;
    QPointer<QMessageBox> m_unlinkConfirm;
    QPointer<QMessageBox> m_dndAlert;
    QPointer<SIPConfigSheet> m_sipSheet;
    QPointer<AboutSheet> m_about;
    QPointer<QDialog> m_forwarding;
    QPointer<QDialog> m_extensionSettings;
};

#pragma once

#include "sip/SIPTypes.h"

#include <QWidget>

#include <functional>
#include <optional>

class CardFrame;
class IconTile;
class KeychainManager;
class OwnExtension;
class PillButton;
class QAbstractButton;
class QLabel;
class QMenu;
class SIPManager;

// The line card of the settings screen: registration state, line label and
// server, Conectar/Desconectar, and the menu that forces a SIP transport on
// this computer instead of the provisioned one.
class SIPLineCard final : public QWidget {
    Q_OBJECT
public:
    // `soundDevices`: whether a microphone and a speaker exist (empty: not asked).
    SIPLineCard(SIPManager &sip, OwnExtension &own, KeychainManager &keychain,
                std::function<bool()> soundDevices = {}, QWidget *parent = nullptr);

    // "Desconectado", "Conectando...", "Conectado" or "Error: " + reason.
    static QString lineStatusText(const SIPRegistrationState &state);
    // The override as stored under "sip_transport_override_v1": only the
    // exact raw values count.
    static std::optional<SIPTransport> forcedTransport();
    // user@ (when it says more than the extension), domain, ":port", " · "
    // and the forced transport "(forzado)", else the provisioned one or "auto".
    static QString serverLine(const std::optional<QString> &userIfDifferent, const QString &domain,
                              const std::optional<QString> &port, const std::optional<QString> &transport,
                              std::optional<SIPTransport> forced);

    // Reads the keychain and the override again (they are not observed).
    void refresh();

    QLabel *statusLabel() const { return m_status; }
    QLabel *lineLabel() const { return m_lineLabel; }
    QLabel *serverLabel() const { return m_server; }
    // "Sin micrófono o altavoz…", shown while the computer has none.
    QLabel *noSoundLabel() const { return m_noSound; }
    QAbstractButton *transportButton() const { return m_transport; }
    PillButton *lineButton() const { return m_button; }
    IconTile *icon() const { return m_icon; }
    // The transport menu as it would open now.
    QMenu *buildTransportMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pressLineButton();
    void rebuildIcon(bool registered);

    SIPManager &m_sip;
    OwnExtension &m_own;
    KeychainManager &m_keychain;
    CardFrame *m_card;
    IconTile *m_icon = nullptr;
    QLabel *m_extension;
    QLabel *m_status;
    QLabel *m_lineLabel;
    QLabel *m_server;
    QLabel *m_noSound;
    std::function<bool()> m_soundDevices;
    QAbstractButton *m_transport;
    PillButton *m_button;
};

#pragma once

#include <QObject>
#include <QString>

class KeychainManager;

// The per-tenant panel layout files. So far only what unlinking needs.
class OperatorLayoutStore final : public QObject {
    Q_OBJECT

public:
    static OperatorLayoutStore &shared();
    explicit OperatorLayoutStore(KeychainManager &keychain, QObject *parent = nullptr);

    // <data dir>/Corvalto, created when missing.
    static QString storageFolder();
    // The lower-cased tenant subdomain without anything but letters, numbers
    // and "-"; "default" when nothing is left.
    static QString sanitizedTenantKey(KeychainManager &keychain);

    const QString &tenantKey() const { return m_tenantKey; }

    // Deletes every stored layout of every tenant and follows the new tenant.
    void resetAllLayouts();

private:
    KeychainManager &m_keychain;
    QString m_tenantKey;
};

#pragma once

#include "operator/OperatorLayout.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class KeychainManager;

// The operator's panel layout for the tenant this computer is linked to:
// published to every operator view and written to that tenant's own file
// ("operator_layout-<tenant>.json" in <data dir>/Corvalto, 0600, replaced
// atomically) after each change. A layout belongs to one tenant only: with
// no tenant (unlinked) nothing is read or written, and a tenant without a
// file starts from the defaults. Main thread only.
class OperatorLayoutStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(OperatorLayout layout READ layout WRITE setLayout NOTIFY layoutChanged)

public:
    // The key used when no tenant is known; never given a file.
    static inline const QString noTenantKey = QStringLiteral("default");

    explicit OperatorLayoutStore(KeychainManager &keychain, QObject *parent = nullptr);

    // <data dir>/Corvalto, created (0700) when missing.
    static QString storageFolder();
    // The lower-cased tenant subdomain keeping only letters, numbers and
    // "-"; "default" when nothing is left.
    static QString sanitizedTenantKey(KeychainManager &keychain);
    // The same from a stored subdomain (or none).
    static QString tenantKeyFor(const std::optional<QString> &tenantSubdomain);
    // The file of a tenant key.
    static QString filePath(const QString &tenantKey);

    const QString &tenantKey() const { return m_tenantKey; }
    const OperatorLayout &layout() const { return m_layout; }
    // Publishes (always) and writes the file when the layout changed.
    void setLayout(const OperatorLayout &layout);

    // The tenant's layout from its file; the defaults when there is no
    // tenant, no file or an unreadable one.
    static OperatorLayout load(const QString &tenantKey);
    // Writes the current layout to the current tenant's file.
    void save();

    // Follows a change of tenant (the panel screen calls it when shown).
    void reloadForCurrentTenant();
    // Unlinking: deletes every stored layout and publishes the defaults.
    void resetAllLayouts();

    // The chosen density, else comfortable below 61 user extensions and
    // compact from 61 on.
    PanelDensity effectiveDensity(int extensionCount) const;

    // Small edits; each changing assignment is written at once.
    void toggleFavorite(const QString &number);
    void toggleSection(const QString &key);
    void markTipsSeen();
    void toggleHidden(const QString &number);
    void toggleService(const QString &number);
    QString note(const QString &forNumber) const;
    void setNote(const QString &text, const QString &forNumber);
    std::optional<QString> customGroup(const QString &forNumber) const;
    void setCustomGroup(const std::optional<QString> &name, const QString &forNumber);
    // Position of the key in groupArrangement; the largest int when absent.
    int arrangementIndex(const QString &key) const;
    void reconcileGroupArrangement(const QStringList &currentKeys);
    void moveGroup(const QString &key, const std::optional<QString> &target);
    QStringList customGroupNames() const;

Q_SIGNALS:
    void layoutChanged();

private:
    KeychainManager &m_keychain;
    QString m_tenantKey;
    OperatorLayout m_layout;
    bool m_suppressSave = false;
};

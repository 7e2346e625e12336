#pragma once

#include "operator/OperatorExtensionDTO.h"
#include "session/OwnLinePanel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class KeychainManager;

// The operator panel's data service. So far: the published extension list,
// the own-line lookups the rest of the app relies on and the poll's switch
// (the poll itself comes with the panel).
class OperatorService final : public QObject, public OwnLinePanel {
    Q_OBJECT
    Q_PROPERTY(QList<OperatorExtensionDTO> extensions READ extensions NOTIFY extensionsChanged)

public:
    static OperatorService &shared();
    explicit OperatorService(QObject *parent = nullptr);

    const QList<OperatorExtensionDTO> &extensions() const { return m_extensions; }

    // Digits of "sip_username" when it has any, else "sip_extension_short" as
    // stored, else empty.
    static QString ownExtensionNumber(KeychainManager &keychain);
    static QString ownExtensionNumber();
    // Exact match first, then a match of either number as the other's suffix.
    static std::optional<OperatorExtensionDTO> findExtension(const QString &number,
                                                             const QList<OperatorExtensionDTO> &list);
    // Exact match in the published list only.
    std::optional<OperatorExtensionDTO> extension(const QString &forNumber) const;
    // The extension's short number: the server's, trimmed, when it gave one,
    // else the last "*" part of the full number cut to its last four characters.
    static QString shortNumber(const OperatorExtensionDTO &extension);

    // The own-line rules read the published list through these.
    std::optional<QString> matchingShortNumber(const QString &number) const override;
    std::optional<QString> exactShortNumber(const QString &number) const override;
    QMetaObject::Connection followChanges(QObject *context, std::function<void()> onChange) override;

    // Sets the poll period (seconds) and starts the panel poll when none is
    // running; a second call only changes the period.
    void startPolling(int intervalSeconds);
    // Stops the panel poll and forgets what it published.
    void stopPolling();
    bool isPolling() const { return m_polling; }
    int pollInterval() const { return m_pollInterval; }

    // Bumped by stopPolling(); replies started under an older value are dropped.
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    void extensionsChanged();

protected:
    // The panel poll (and tests) publish through here.
    void setExtensions(const QList<OperatorExtensionDTO> &list);
    friend class OperatorServiceTestAccess;

private:
    QList<OperatorExtensionDTO> m_extensions;
    quint64 m_generation = 0;
    bool m_polling = false;
    int m_pollInterval = 0;
};

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KeychainManager;
class OwnLinePanel;

// The short extension of this computer's own line, for the screens that show
// it, and the display rules around it. Main thread only.
class OwnExtension final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString shortExtension READ shortExtension NOTIFY shortExtensionChanged)

public:
    // `panel` is the operator panel's extension list; `demoActive` answers
    // whether demo mode is on (found values are then not cached).
    OwnExtension(KeychainManager &keychain, OwnLinePanel &panel, std::function<bool()> demoActive,
                 QObject *parent = nullptr);

    // "—" while nothing is known.
    const QString &shortExtension() const { return m_short; }

    void refresh();
    QString computeShort() const;
    // The SIP user name as stored, when it says more than the short extension.
    std::optional<QString> sipUsernameIfDifferent() const;
    // The display name of the line; a bare telephone number gets "DID: ".
    std::optional<QString> lineLabel() const;
    // The short form of a number that may be the own line.
    QString shortForm(const std::optional<QString> &number) const;

    static QString cacheKey(const QString &sipUsername) { return QStringLiteral("own_extension_short.") + sipUsername; }
    // What the PBX is told the own extension is: every digit of
    // "sip_username" ("3*201" -> "3201", "op201" -> "201") when it has any,
    // else "sip_extension_short" as stored, else empty.
    static QString ownExtensionNumber(KeychainManager &keychain);
    // The own line as the panel may list it: the SIP user as written, which
    // PhoneNumber matches in each form ("3*201" finds "3*201", "3201" and
    // "201"), else the stored short extension.
    static QString ownLineNumber(KeychainManager &keychain);

Q_SIGNALS:
    void shortExtensionChanged();

private:
    void extensionsChanged();

    KeychainManager &m_keychain;
    OwnLinePanel &m_panel;
    std::function<bool()> m_demoActive;
    QString m_short;
    // The own line's short number in the panel list at the last look.
    std::optional<QString> m_lastPanelShort;
    bool m_refreshScheduled = false;
};

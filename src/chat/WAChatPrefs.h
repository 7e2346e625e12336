#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class KeychainManager;

// The agent's own marks on conversations (pinned, muted, marked unread), kept
// on this computer only, per tenant: the settings hold them as JSON bytes
// under "wa_chat_prefs_v1_" + the keychain's tenant subdomain ("default" when
// there is none). Marks belong to the tenant whose key they were read under and
// are written back under that key, so a change of tenant never moves one
// tenant's marks into another's. Main thread only.
class WAChatPrefs final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<qint64> pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(QSet<qint64> muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(QSet<qint64> markedUnread READ markedUnread NOTIFY markedUnreadChanged)

public:
    // Every tenant's key starts with this; unlinking removes them all.
    static QString keyPrefix() { return QStringLiteral("wa_chat_prefs_v1_"); }
    static QString defaultsKey(const QString &tenant) { return keyPrefix() + tenant; }
    // The key of a stored subdomain; none gives "default", an empty one the
    // prefix alone.
    static QString defaultsKeyFor(const std::optional<QString> &tenantSubdomain);
    // Pinning refuses a conversation beyond this many.
    static constexpr qsizetype maxPinned = 3;

    // The marks as stored: {"pinned": [...], "muted": [...], "markedUnread": [...]},
    // three arrays of integers, all required.
    struct Stored {
        QList<qint64> pinned;
        QList<qint64> muted;
        QList<qint64> markedUnread;

        static std::optional<Stored> fromBytes(const QByteArray &bytes);
        QByteArray toBytes() const;
    };

    // Reads the marks of the tenant the keychain's cache already knows,
    // without a keyring round trip (made before the start's keychain read).
    explicit WAChatPrefs(KeychainManager &keychain, QObject *parent = nullptr);

    // Most recently pinned first.
    const QList<qint64> &pinned() const { return m_pinned; }
    const QSet<qint64> &muted() const { return m_muted; }
    const QSet<qint64> &markedUnread() const { return m_markedUnread; }
    // The settings key the marks in memory belong to.
    const QString &currentKey() const { return m_key; }

    bool isPinned(qint64 conversationId) const;
    // Unpins a pinned conversation, else pins it first; false (and nothing
    // changed) when maxPinned are pinned already. Saves when it changed.
    bool togglePin(qint64 conversationId);
    // Saves.
    void toggleMute(qint64 conversationId);
    // The inbox's own marks; each saves when it changed something.
    void markUnread(qint64 conversationId);
    void clearUnreadMark(qint64 conversationId);
    // Forgets the marks of conversations not in `conversationIds`; saves
    // when any collection lost an entry.
    void prune(const QSet<qint64> &conversationIds);

    // Forgets the marks in memory and reads the current tenant's.
    void reload();
    // Reads the current tenant's stored marks; missing or unreadable data
    // keeps the marks in memory. A tenant other than the one the marks belong
    // to is a reload, so no tenant ever sees another's marks.
    void load();
    // Writes the marks under the key they belong to.
    void save();

Q_SIGNALS:
    void pinnedChanged();
    void mutedChanged();
    void markedUnreadChanged();

private:
    QString tenantKeyNow() const;
    void readStored();
    void setPinned(const QList<qint64> &pinned);
    void setMuted(const QSet<qint64> &muted);
    void setMarkedUnread(const QSet<qint64> &markedUnread);

    KeychainManager &m_keychain;
    QString m_key;
    QList<qint64> m_pinned;
    QSet<qint64> m_muted;
    QSet<qint64> m_markedUnread;
};

#pragma once

#include "model/Conversation.h"
#include "model/ConversationMessage.h"
#include "model/Decoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class ConversationsCacheQueue;
class KeychainManager;

// The inbox's snapshot kept on disk between runs: its conversations, the
// messages it had loaded and its synchronisation cursor, bound to the
// account that wrote it. The file itself, its key and its queue are
// ConversationsCacheQueue's.
struct ConversationsCacheFile {
    // The only version written and accepted.
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QString identity;
    std::optional<qint64> userId;
    std::optional<QString> serverTime;
    QList<Conversation> conversations;
    // Keyed by the conversation id as text.
    QMap<QString, QList<ConversationMessage>> messages;

    bool operator==(const ConversationsCacheFile &) const = default;

    // The JSON form: {"version", "identity", "userId", "serverTime",
    // "conversations", "messages"}, every record whole (the fields only this
    // computer knows included) under its own member names, dates as seconds
    // since 2001-01-01T00:00:00Z.
    QByteArray toJson() const;
    // The same text onto the end of `out`, in the memory it already has.
    void appendJson(QByteArray &out) const;
    [[nodiscard]] static Decoded<ConversationsCacheFile> fromJson(QByteArrayView json);

    // Whether a snapshot read from disk may be shown to this account: the
    // version and identity match, and the backend user is the same or one of
    // the two is unknown.
    bool isTrustedFor(const QString &currentIdentity, std::optional<qint64> currentUserId) const;

    // "server|tenant|SIP user" of the paired account; none without a SIP
    // user, and none while the keychain cannot answer (locked, or its read at
    // start still running), so that a snapshot is never judged against a
    // half-known account. Any thread; served from the keychain's memory once
    // its read at start is done.
    static std::optional<QString> currentIdentity(KeychainManager &keychain);
    static QString identityOf(const QString &server, const QString &tenant, const QString &sipUser);

    // The backend user this account last had, as the keychain keeps it
    // ("<user id>|<identity>"); none when it was kept for another account.
    static std::optional<qint64> lastUserOf(KeychainManager &keychain, const QString &identity);
    static QString lastUserEntry(qint64 userId, const QString &identity);

    // "conversations-<identifier>.cache": letters, numbers, "." and "-" of the
    // application's identifier, "app" when there is none.
    static QString fileNameFor(const QString &applicationIdentifier);

    // Writes a copy of this snapshot on the cache's queue; with `wait` the
    // caller blocks until it is on disk (only at termination).
    void store(ConversationsCacheQueue &queue, bool wait) const;
};

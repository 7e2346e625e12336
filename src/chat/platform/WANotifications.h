#pragma once

#include "model/Conversation.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class DesktopNotifications;

// The desktop notifications of new chat messages: one per conversation
// (a newer one replaces it), opened by a click on the bubble, withdrawn when
// the conversation is read or the inbox is reset. Only keys of its own
// ("wa-" and the conversation id) are touched; the calls' notifications on
// the same server are left to their owner. Main thread only.
class WANotifications final : public QObject {
    Q_OBJECT

public:
    // Freedesktop's category of a received instant message.
    static constexpr const char *category = "im.received";
    static constexpr const char *soundName = "message-new-instant";

    explicit WANotifications(DesktopNotifications &center, QObject *parent = nullptr);

    static QString keyFor(qint64 conversationId);
    // The conversation a key of ours names; none for any other key.
    static std::optional<qint64> conversationOf(const QString &key);
    // The summary: the title, and the channel after it where it is not
    // WhatsApp ("SMS", "Chat web").
    static QString summaryFor(const Conversation &conversation, const QString &title);
    // The body: the message's one-line preview, after an emoji for media.
    static QString bodyFor(const Conversation &conversation, const std::optional<QString> &text);

    // Posts (or replaces) the conversation's notification. A failure is
    // written to the console and otherwise ignored.
    void post(const Conversation &conversation, const QString &title, const std::optional<QString> &text);
    void remove(qint64 conversationId);
    // Every chat notification still shown.
    void removeAll();
    bool isShown(qint64 conversationId) const;

Q_SIGNALS:
    // The user clicked the conversation's notification.
    void openRequested(qint64 conversationId);

private:
    void onAction(const QString &key, const QString &action);

    DesktopNotifications &m_center;
    QSet<qint64> m_posted;
};

#pragma once

#include "model/Conversation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;

// The rows the inbox shows, main thread only: the table's conversations but
// the calls, newest activity first (equal times by id), with the text of a
// message just sent on its row until the server's row moves on or 30 s pass.
class WAInboxRows final : public QObject {
    Q_OBJECT

public:
    // A message just sent, shown on its row until the server's row moves on.
    struct OutgoingPreview {
        QString preview;
        QDateTime at;
        std::optional<QString> serverBefore;
    };
    // The row's text and time before the first of those sends.
    struct PreviewBeforeSend {
        std::optional<QString> preview;
        std::optional<QDateTime> at;
    };

    static constexpr std::chrono::seconds previewLife{30};

    // The clock must outlive the rows.
    explicit WAInboxRows(Clock *clock, QObject *parent = nullptr);
    ~WAInboxRows() override;

    const QList<Conversation> &conversations() const { return m_conversations; }
    // A shown row; a conversation kept only in the table is not found.
    std::optional<Conversation> conversation(qint64 id) const;
    // The calls' unread messages, counted by the last arrange().
    int voiceUnread() const { return m_voiceUnread; }
    const QHash<qint64, OutgoingPreview> &outgoingPreviews() const { return m_outgoingPreviews; }

    // The rows of `table` to show next, with the previews of sends on them
    // (those the server's row moved past, or 30 s old, are dropped) and the
    // unread count of `beingRead` at 0; counts the calls' unread messages.
    QList<Conversation> arrange(const QHash<qint64, Conversation> &table, std::optional<qint64> beingRead);
    void publish(QList<Conversation> rows);

    // A message just sent shows on its row; `table` says what the server's row holds.
    void noteOutgoingPreview(qint64 conversationId, const QString &text, const QHash<qint64, Conversation> &table);
    // Puts back the row's text from before the sends.
    void revertOutgoingPreview(qint64 conversationId);
    // Changes the shown row of an id, if any.
    void changeRow(qint64 conversationId, const std::function<void(Conversation &)> &change);
    void markRead(qint64 conversationId);
    void removeRows(const QSet<qint64> &conversationIds);
    void reset();

Q_SIGNALS:
    void conversationsChanged();

private:
    Clock &clock() const;
    void setConversations(QList<Conversation> rows);
    void applyOutgoingPreviews(QList<Conversation> &rows);

    Clock *m_clock;
    QList<Conversation> m_conversations;
    int m_voiceUnread = 0;
    QHash<qint64, OutgoingPreview> m_outgoingPreviews;
    QHash<qint64, PreviewBeforeSend> m_previewsBeforeSend;
};

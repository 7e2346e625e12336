#pragma once

#include "chat/WAInboxRecords.h"
#include "model/Conversation.h"

#include <QList>
#include <QString>

#include <optional>

// One line of the message list: a pill, the unread divider, a bubble or the
// end marker. A row keeps its id while its message changes, so the list
// moves it in place.
struct WAMessageRow {
    enum class Kind { notice, dayPill, unread, systemPill, bubble, endMarker };

    Kind kind = Kind::bubble;
    // The scroll identity: the item's id, "unread", "bottom", "day-" + the day's id, "notice-" + what.
    QString id;
    // A pill's text or the day's title.
    QString text;
    // An icon before a notice's text.
    QString icon;
    // The title of the day the row belongs to (for the pinned day pill).
    QString dayTitle;
    qint64 unreadCount = 0;
    // Bubbles and system pills.
    WAMessageItem item;

    bool operator==(const WAMessageRow &other) const
    {
        return kind == other.kind && id == other.id && text == other.text && icon == other.icon
            && dayTitle == other.dayTitle && unreadCount == other.unreadCount
            && item.message == other.item.message && item.startsGroup == other.item.startsGroup
            && item.showSender == other.item.showSender && item.attachments == other.item.attachments;
    }
};
Q_DECLARE_TYPEINFO(WAMessageRow, Q_RELOCATABLE_TYPE);

namespace wa {

inline const QString unreadRowId = QStringLiteral("unread");
inline const QString bottomRowId = QStringLiteral("bottom");
inline const QString businessLineText =
    QStringLiteral("Los mensajes se envían por la línea de WhatsApp Business de tu empresa.");

// What the list shows of one chat.
struct MessageListInput {
    QList<WADaySection> sections;
    bool messagesEmpty = true;
    bool isLoadingInitial = false;
    std::optional<QString> loadError;
    ConversationChannel channel = ConversationChannel::whatsapp;
    std::optional<qint64> firstUnreadId;
    qint64 unreadAtOpen = 0;
};

// The rows, top to bottom: the load error, the business-line notice, each
// day's pill and its messages (the unread divider right above the first
// unread one), then the end marker.
QList<WAMessageRow> buildMessageRows(const MessageListInput &input);

// A message shown as a centred notice rather than a bubble.
bool isSystemNotice(const ConversationMessage &message);

// The list's side margin: 5 % of the width, at most 64, at least 16.
qreal listPadding(qreal width);
// The widest a bubble row may be: 68 % of the width, at least 260, at most 620.
qreal maxBubbleWidth(qreal width);

// "1 mensaje no leído", "N mensajes no leídos".
QString unreadText(qint64 count);

} // namespace wa

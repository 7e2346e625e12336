/*
 * Flattens a chat's day sections into the list of rows that the view shows, in one pass and
 * without keeping state. Rows get ids that stay the same from one build to the next, and rows of a
 * day carry its title, so a new list can be compared with the old one. The remaining functions
 * work out widths and the divider's text.
 */
#include "chat/views/messages/WAMessageRows.h"

#include <algorithm>

namespace wa {

bool isSystemNotice(const ConversationMessage &message)
{
    return message.senderType == QLatin1String("system") || message.messageType == ConversationMessageType::system;
}

QList<WAMessageRow> buildMessageRows(const MessageListInput &input)
{
    QList<WAMessageRow> rows;
    // Room for the rows that belong to no section's count: two notices, the divider and the end
    // marker. Each section adds its items and a pill, so sections of 3 and 5 items reserve 4 + 4 +
    // 6 = 14.
    qsizetype count = 4;
    for (const WADaySection &section : input.sections)
        count += section.items.size() + 1;
    rows.reserve(count);

    // With messages at hand a load error adds no row.
    if (input.loadError && input.messagesEmpty) {
        WAMessageRow row;
        row.kind = WAMessageRow::Kind::notice;
        row.id = QStringLiteral("notice-error");
        row.text = *input.loadError;
        rows.append(std::move(row));
    }
    if (input.channel == ConversationChannel::whatsapp && !input.isLoadingInitial) {
        WAMessageRow row;
        row.kind = WAMessageRow::Kind::notice;
        row.id = QStringLiteral("notice-business");
        row.text = businessLineText;
        row.icon = QStringLiteral("lock.fill");
        rows.append(std::move(row));
    }
    for (const WADaySection &section : input.sections) {
        WAMessageRow day;
        day.kind = WAMessageRow::Kind::dayPill;
        day.id = QStringLiteral("day-") + section.id;
        day.text = section.title;
        day.dayTitle = section.title;
        rows.append(std::move(day));
        for (const WAMessageItem &item : section.items) {
            // When the first unread message is not among the sections, no divider is added.
            if (input.firstUnreadId && item.message.id == *input.firstUnreadId) {
                WAMessageRow divider;
                divider.kind = WAMessageRow::Kind::unread;
                divider.id = unreadRowId;
                divider.unreadCount = input.unreadAtOpen;
                divider.dayTitle = section.title;
                rows.append(std::move(divider));
            }
            WAMessageRow row;
            row.kind = isSystemNotice(item.message) ? WAMessageRow::Kind::systemPill : WAMessageRow::Kind::bubble;
            row.id = item.id();
            // A bubble's text stays in its item; only pills are drawn from `text`.
            if (row.kind == WAMessageRow::Kind::systemPill)
                row.text = item.message.content.value_or(QString());
            row.dayTitle = section.title;
            row.item = item;
            rows.append(std::move(row));
        }
    }
    // Added even for an empty chat, so the row with bottomRowId can always be found; its day title
    // is then empty.
    WAMessageRow end;
    end.kind = WAMessageRow::Kind::endMarker;
    end.id = bottomRowId;
    if (!input.sections.isEmpty())
        end.dayTitle = input.sections.constLast().title;
    rows.append(std::move(end));
    return rows;
}

qreal listPadding(qreal width)
{
    // A width of 1000 gives 50, 200 gives 16 and 2000 gives 64.
    return std::max(std::min(width * 0.05, 64.0), 16.0);
}

qreal maxBubbleWidth(qreal width)
{
    // A width of 800 gives 544, 300 gives 260 and 1000 gives 620.
    return std::min(std::max(width * 0.68, 260.0), 620.0);
}

QString unreadText(qint64 count)
{
    if (count == 1)
        return QStringLiteral("1 mensaje no leído");
    return QString::number(count) + QStringLiteral(" mensajes no leídos");
}

} // namespace wa

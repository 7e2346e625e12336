// The open chat's rows: calendar days, sender runs and sender names.
#include "chat/WAChatRows.h"

#include "chat/data/WAChatDisplay.h"

#include <QTimeZone>

namespace {

bool isSystem(const ConversationMessage &m)
{
    return m.senderType == QLatin1String("system") || m.messageType == ConversationMessageType::system;
}

} // namespace

namespace wa {

QList<WADaySection> daySections(const QList<ConversationMessage> &messages,
                                const QHash<qint64, QList<ChatAttachment>> &attachmentsByMessage, const QDateTime &now,
                                const std::optional<QString> &ownName, bool chatIsMine)
{
    QList<WADaySection> sections;
    // Days are cut in the system's zone through its rules held in memory:
    // the C library's local time looks at the zone file on every call.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = now.toTimeZone(zone).date();
    // What the grouping rule reads of the previous row, worked out once.
    const ConversationMessage *previous = nullptr;
    bool previousOutgoing = false;
    bool previousSystem = false;
    qint64 previousAt = 0;
    // The last section's day as an interval of epoch milliseconds: a message
    // inside it needs no conversion at all.
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    QDate day;
    QString key;
    QList<WAMessageItem> *items = nullptr;
    const bool withAttachments = !attachmentsByMessage.isEmpty();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ConversationMessage &m = messages.at(i);
        const qint64 at = m.createdAt.toMSecsSinceEpoch();
        bool continues = false;
        // Only a message outside the last section's day can open another.
        if (sections.isEmpty() || at < dayStart || at >= dayEnd) {
            day = m.createdAt.toTimeZone(zone).date();
            dayStart = day.startOfDay(zone).toMSecsSinceEpoch();
            dayEnd = day.addDays(1).startOfDay(zone).toMSecsSinceEpoch();
            // Whole seconds, truncated toward zero as the key is defined.
            key = QString::number(dayStart / 1000);
            if (sections.isEmpty() || sections.constLast().id != key) {
                sections.append(WADaySection{key, wa::dayTitle(day, today), {}});
                items = &sections.last().items;
                // The rows that stay in this day, counted ahead: the day's
                // list is allocated once instead of growing row by row.
                qsizetype end = i + 1;
                while (end < messages.size()) {
                    const qint64 next = messages.at(end).createdAt.toMSecsSinceEpoch();
                    if (next < dayStart || next >= dayEnd)
                        break;
                    ++end;
                }
                items->reserve(end - i);
                previous = nullptr;
            }
        }
        const bool system = isSystem(m);
        const bool outgoing = m.isOutgoing();
        // continuesGroup(), on the values already at hand.
        continues = previous && !previousSystem && !system && previousOutgoing == outgoing
            && previous->senderName == m.senderName && at - previousAt < groupSeconds * 1000;
        QList<ChatAttachment> attachments;
        if (withAttachments && !m.isLocal()) {
            const auto found = attachmentsByMessage.constFind(m.id);
            if (found != attachmentsByMessage.cend())
                attachments = *found;
        }
        const bool sender = outgoing && !continues && showsSender(m, ownName, chatIsMine);
        items->emplaceBack(m, !continues, sender, std::move(attachments));
        previous = &m;
        previousOutgoing = outgoing;
        previousSystem = system;
        previousAt = at;
    }
    return sections;
}

bool continuesGroup(const ConversationMessage &previous, const ConversationMessage &current)
{
    if (isSystem(previous) || isSystem(current))
        return false;
    if (previous.isOutgoing() != current.isOutgoing())
        return false;
    if (previous.senderName != current.senderName)
        return false;
    return previous.createdAt.msecsTo(current.createdAt) < groupSeconds * 1000;
}

bool showsSender(const ConversationMessage &message, const std::optional<QString> &ownName, bool chatIsMine)
{
    if (message.senderType == QLatin1String("ai") || message.senderType == QLatin1String("bot"))
        return true;
    if (message.isLocal())
        return false;
    if (!message.senderName || message.senderName->isEmpty())
        return false;
    if (ownName && ownName->compare(*message.senderName, Qt::CaseInsensitive) == 0)
        return false;
    return !chatIsMine;
}

} // namespace wa

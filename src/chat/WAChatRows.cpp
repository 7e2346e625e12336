// The open chat's rows: calendar days, sender runs, and the attachments of
// each message, listed again while some are still missing or pending.
#include "chat/WAChatViewModel.h"

#include "chat/data/AttachmentFiles.h"
#include "chat/data/WAChatDisplay.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>

namespace {

bool isSystem(const ConversationMessage &m)
{
    return m.senderType == QLatin1String("system") || m.messageType == ConversationMessageType::system;
}

bool isMediaType(ConversationMessageType type)
{
    switch (type) {
    case ConversationMessageType::image:
    case ConversationMessageType::file:
    case ConversationMessageType::audio:
    case ConversationMessageType::video:
    case ConversationMessageType::document:
        return true;
    default:
        return false;
    }
}

} // namespace

QList<WADaySection> WAChatViewModel::daySections() const
{
    QList<WADaySection> sections;
    // Days are cut in the system's zone through its rules held in memory:
    // the C library's local time looks at the zone file on every call.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = now().toTimeZone(zone).date();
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
    const bool withAttachments = !m_attachmentsByMessage.isEmpty();
    for (const ConversationMessage &m : m_messages) {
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
            const auto found = m_attachmentsByMessage.constFind(m.id);
            if (found != m_attachmentsByMessage.cend())
                attachments = *found;
        }
        items->emplaceBack(m, !continues, outgoing && !continues && showsSender(m), std::move(attachments));
        previous = &m;
        previousOutgoing = outgoing;
        previousSystem = system;
        previousAt = at;
    }
    return sections;
}

bool WAChatViewModel::continuesGroup(const ConversationMessage &previous, const ConversationMessage &current)
{
    if (isSystem(previous) || isSystem(current))
        return false;
    if (previous.isOutgoing() != current.isOutgoing())
        return false;
    if (previous.senderName != current.senderName)
        return false;
    return previous.createdAt.msecsTo(current.createdAt) < groupSeconds * 1000;
}

bool WAChatViewModel::showsSender(const ConversationMessage &message) const
{
    if (message.senderType == QLatin1String("ai") || message.senderType == QLatin1String("bot"))
        return true;
    if (message.isLocal())
        return false;
    if (!message.senderName || message.senderName->isEmpty())
        return false;
    const std::optional<QString> own = currentUserName();
    if (own && own->compare(*message.senderName, Qt::CaseInsensitive) == 0)
        return false;
    return !isMine();
}

QList<ConversationMessage> WAChatViewModel::messagesMissingAttachments() const
{
    QList<ConversationMessage> out;
    const qsizetype from = std::max<qsizetype>(0, m_messages.size() - missingAttachmentTail);
    for (qsizetype i = from; i < m_messages.size(); ++i) {
        const ConversationMessage &m = m_messages.at(i);
        if (m.isLocal() || !isMediaType(m.messageType) || m_attachmentsByMessage.contains(m.id))
            continue;
        const auto checks = m_missingAttachmentChecks.constFind(m.id);
        if (checks != m_missingAttachmentChecks.cend() && *checks > missingAttachmentTries)
            continue;
        out.append(m);
    }
    return out;
}

bool WAChatViewModel::needsAttachmentRefresh() const
{
    if (attachmentsService().available() == false)
        return false;
    if (!m_attachmentsLoaded)
        return true;
    for (const QList<ChatAttachment> &list : m_attachmentsByMessage) {
        for (const ChatAttachment &a : list) {
            if (a.status == QLatin1String("pending"))
                return true;
        }
    }
    return !messagesMissingAttachments().isEmpty();
}

QCoro::Task<> WAChatViewModel::refreshAttachments()
{
    QPointer<WAChatViewModel> self(this);
    const qint64 id = m_conversation.id;
    auto first = attachmentsService().listAttachments(id, std::nullopt);
    const std::optional<QList<ChatAttachment>> list = co_await first;
    if (!self || !list)
        co_return;
    m_attachmentsLoaded = true;

    if (!m_olderAttachmentsLoaded && list->size() >= attachmentPage) {
        m_olderAttachmentsLoaded = true;
        qint64 oldest = 0;
        for (const ConversationMessage &m : std::as_const(m_messages)) {
            if (!m.isLocal()) {
                oldest = m.id;
                break;
            }
        }
        const auto smallestMessage = [](const QList<ChatAttachment> &l) {
            return std::min_element(l.cbegin(), l.cend(), [](const ChatAttachment &a, const ChatAttachment &b) {
                       return a.messageId < b.messageId;
                   })->messageId;
        };
        qint64 floor = smallestMessage(*list);
        if (oldest >= floor) {
            m_olderAttachments.clear();
        } else {
            QList<ChatAttachment> collected;
            for (int fetches = 0;;) {
                auto pending = attachmentsService().listAttachments(id, floor + 1);
                const std::optional<QList<ChatAttachment>> page = co_await pending;
                if (!self)
                    co_return;
                if (!page)
                    break;
                QList<ChatAttachment> merged = mergeAttachments(collected, *page);
                if (merged.size() <= collected.size()) {
                    collected = std::move(merged);
                    break;
                }
                collected = std::move(merged);
                if (++fetches == olderAttachmentFetches || page->size() < attachmentPage)
                    break;
                floor = smallestMessage(*page);
                if (!(oldest < floor))
                    break;
            }
            m_olderAttachments = collected;
        }
    }

    const QList<ChatAttachment> all = mergeAttachments(m_olderAttachments, *list);
    AttachmentMap map;
    for (const ChatAttachment &a : all)
        map[a.messageId].append(a);
    for (QList<ChatAttachment> &group : map)
        std::stable_sort(group.begin(), group.end(),
                         [](const ChatAttachment &a, const ChatAttachment &b) { return a.index < b.index; });
    setAttachmentsByMessage(std::move(map));
    for (const ConversationMessage &m : messagesMissingAttachments())
        m_missingAttachmentChecks[m.id] += 1;
}

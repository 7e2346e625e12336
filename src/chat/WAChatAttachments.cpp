// The attachments of the open chat's messages, listed again while some are
// still missing or pending.
#include "chat/WAChatAttachments.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/data/AttachmentFiles.h"
#include "platform/Required.h"

#include <QPointer>

#include <algorithm>

namespace {

bool isMediaType(ConversationMessageType type)
{
    switch (type) {
    case ConversationMessageType::image:
    case ConversationMessageType::file:
    case ConversationMessageType::audio:
    case ConversationMessageType::video:
    case ConversationMessageType::document:
        return true;
    // A type added to the enum later lands here, and its messages are not looked for as missing
    // until it is listed above.
    default:
        return false;
    }
}

} // namespace

WAChatAttachments::WAChatAttachments(qint64 conversationId, Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_with(std::move(collaborators))
    , m_conversationId(conversationId)
{
}

WAChatAttachments::~WAChatAttachments() = default;

ChatAttachmentsService &WAChatAttachments::attachmentsService() const
{
    return required(m_with.attachments, "WAChatViewModel: the attachment service");
}

const QList<ConversationMessage> &WAChatAttachments::messages() const
{
    if (!m_with.messages)
        qFatal("WAChatAttachments: the messages were not given");
    return m_with.messages();
}

void WAChatAttachments::setAttachmentsByMessage(AttachmentMap value)
{
    // An equal map emits nothing, so a poll that brings no news does not wake the listeners.
    if (m_attachmentsByMessage == value)
        return;
    m_attachmentsByMessage = std::move(value);
    Q_EMIT attachmentsByMessageChanged();
}

void WAChatAttachments::noteUploaded(const ChatAttachment &attachment)
{
    AttachmentMap map = m_attachmentsByMessage;
    // Replaces whatever the message had with this one file; the next successful refresh rebuilds
    // the map from the listings.
    map.insert(attachment.messageId, {attachment});
    setAttachmentsByMessage(std::move(map));
}

QList<ConversationMessage> WAChatAttachments::messagesMissingAttachments() const
{
    QList<ConversationMessage> out;
    const QList<ConversationMessage> &list = messages();
    // Looks only at the newest twenty: with 50 messages it starts at index 30, with 12 the
    // negative difference becomes 0.
    const qsizetype from = std::max<qsizetype>(0, list.size() - missingAttachmentTail);
    for (qsizetype i = from; i < list.size(); ++i) {
        const ConversationMessage &m = list.at(i);
        if (m.isLocal() || !isMediaType(m.messageType) || m_attachmentsByMessage.contains(m.id))
            continue;
        const auto checks = m_missingAttachmentChecks.constFind(m.id);
        // refreshAttachments() adds one for each listing that still lacks the message, so counts 1
        // to 4 go on and the fifth miss ends the search.
        if (checks != m_missingAttachmentChecks.cend() && *checks > missingAttachmentTries)
            continue;
        out.append(m);
    }
    return out;
}

bool WAChatAttachments::needsAttachmentRefresh() const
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

QCoro::Task<> WAChatAttachments::refreshAttachments()
{
    QPointer<WAChatAttachments> self(this);
    const qint64 id = m_conversationId;
    auto first = attachmentsService().listAttachments(id, std::nullopt);
    const std::optional<QList<ChatAttachment>> list = co_await first;
    // A failed listing changes nothing: the map stays, and a first load still counts as not done.
    if (!self || !list)
        co_return;
    m_attachmentsLoaded = true;

    // A full page may have been cut short, so older entries are looked for. The flag is set before
    // the walk's first await, so an overlapping refresh does not start a second walk. It is not
    // reset, even if a page fails.
    if (!m_olderAttachmentsLoaded && list->size() >= attachmentPage) {
        m_olderAttachmentsLoaded = true;
        qint64 oldest = 0;
        for (const ConversationMessage &m : messages()) {
            if (!m.isLocal()) {
                oldest = m.id;
                break;
            }
        }
        const auto smallestMessage = [](const QList<ChatAttachment> &l) {
            // The result of min_element is dereferenced, so the list must not be empty; both calls
            // come after a check that it holds at least attachmentPage entries.
            return std::min_element(l.cbegin(), l.cend(), [](const ChatAttachment &a, const ChatAttachment &b) {
                       return a.messageId < b.messageId;
                   })->messageId;
        };
        qint64 floor = smallestMessage(*list);
        // The listing already reaches back to the oldest loaded message. With oldest 300 and floor
        // 250 nothing is fetched; with floor 400 the walk starts at 401.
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
                // No growth means the page added nothing, so the walk ends instead of going round
                // on the same entries.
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
    // Groups are ordered by index, and equal indexes keep the merged order.
    for (QList<ChatAttachment> &group : map)
        std::stable_sort(group.begin(), group.end(),
                         [](const ChatAttachment &a, const ChatAttachment &b) { return a.index < b.index; });
    setAttachmentsByMessage(std::move(map));
    // Must follow the setter, because the missing test reads the new map; run earlier, it would
    // also count messages this listing has just served.
    for (const ConversationMessage &m : messagesMissingAttachments())
        m_missingAttachmentChecks[m.id] += 1;
}

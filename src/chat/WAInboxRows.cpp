/*
 * Builds the list of chats to show from the full table and keeps the shown copy up to date between
 * rebuilds. A rebuild goes through arrange, which sets the calls aside, sorts, lays pending sends
 * over the rows and returns the list without storing it; publish then stores it and signals if it
 * differs. The other changes edit the shown rows directly and leave the table alone, so the next
 * arrange starts again from the table's values. Two hashes keyed by conversation id carry pending
 * sends across rebuilds.
 */
#include "chat/WAInboxRows.h"

#include "chat/WAInboxRecords.h"
#include "platform/Clock.h"
#include "platform/Required.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// One row to publish, with its place in the order: newest activity first,
// equal times by id.
struct Entry {
    quint64 order;
    qint64 id;
    // Points into the table given to arrange, so entries must not outlive that call.
    const Conversation *row;

    // Flipping the sign bit makes unsigned order match signed order, and the complement reverses
    // it. Activity 1 gives 0x7FFFFFFFFFFFFFFE, 0 gives 0x7FFFFFFFFFFFFFFF and -1 gives
    // 0x8000000000000000, so the later time sorts first.
    static quint64 orderOf(qint64 activity)
    {
        // Signed times onto unsigned ones, then reversed: newest is smallest.
        return ~(quint64(activity) ^ (quint64(1) << 63));
    }
    bool operator<(const Entry &other) const { return order != other.order ? order < other.order : id < other.id; }
};

// A poll of a large tenant orders thousands of rows: a radix sort on the
// time, a byte at a time, beats comparing them; bytes all rows share (the
// high ones of nearby times) cost one counting pass each.
void sortNewestFirst(std::vector<Entry> &entries)
{
    if (entries.size() < 256) {
        std::sort(entries.begin(), entries.end());
        return;
    }
    std::vector<Entry> buffer(entries.size());
    // Goes from the lowest byte to the highest. Each pass must keep the order of entries with
    // equal bytes, or it would undo the passes before it.
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (const Entry &e : entries)
            ++start[((e.order >> shift) & 0xff) + 1];
        // One bucket holding every entry means this pass would move nothing.
        if (std::find(start.cbegin() + 1, start.cend(), entries.size()) != start.cend())
            continue;
        // Counts sit one slot up, so the running sum leaves in start[b] the first position for
        // byte b: three entries with byte 0 and two with byte 1 give starts 0, 3 and 5.
        for (std::size_t b = 1; b < start.size(); ++b)
            start[b] += start[b - 1];
        for (const Entry &e : entries)
            buffer[start[(e.order >> shift) & 0xff]++] = e;
        entries.swap(buffer);
    }
    // Rows with the same time, in id order.
    for (auto run = entries.begin(); run != entries.end();) {
        // Equal times are adjacent by now, but still in the hash's arbitrary order; without this
        // step they could swap places between rebuilds.
        const auto end = std::find_if(run + 1, entries.end(), [&](const Entry &e) { return e.order != run->order; });
        if (end - run > 1)
            std::sort(run, end);
        run = end;
    }
}

} // namespace

WAInboxRows::WAInboxRows(Clock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

WAInboxRows::~WAInboxRows() = default;

Clock &WAInboxRows::clock() const
{
    return required(m_clock, "WAInboxRows: clock");
}

std::optional<Conversation> WAInboxRows::conversation(qint64 id) const
{
    for (const Conversation &c : m_conversations) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

void WAInboxRows::setConversations(QList<Conversation> rows)
{
    if (m_conversations == rows)
        return;
    m_conversations = std::move(rows);
    Q_EMIT conversationsChanged();
}

QList<Conversation> WAInboxRows::arrange(const QHash<qint64, Conversation> &table, std::optional<qint64> beingRead)
{
    std::vector<Entry> all;
    all.reserve(table.size());
    int voice = 0;
    for (const Conversation &c : table) {
        if (c.channel == ConversationChannel::voice) {
            voice += int(c.unreadCount);
            continue;
        }
        all.push_back({Entry::orderOf(activityKey(c)), c.id, &c});
    }
    sortNewestFirst(all);
    m_voiceUnread = voice;
    QList<Conversation> list;
    list.reserve(qsizetype(all.size()));
    for (const Entry &e : all)
        list.append(*e.row);

    applyOutgoingPreviews(list);
    // The chat in front of an active inbox is being read: its count shows 0
    // while the table keeps the server's.
    if (beingRead) {
        for (Conversation &c : list) {
            if (c.id == *beingRead) {
                c.unreadCount = 0;
                break;
            }
        }
    }
    return list;
}

void WAInboxRows::publish(QList<Conversation> rows)
{
    setConversations(std::move(rows));
}

void WAInboxRows::applyOutgoingPreviews(QList<Conversation> &list)
{
    if (m_outgoingPreviews.isEmpty())
        return;
    // Read once, so that all rows are judged at the same moment.
    const QDateTime at = clock().now();
    const qint64 lifeMs = std::chrono::milliseconds(previewLife).count();
    for (Conversation &row : list) {
        const auto it = m_outgoingPreviews.constFind(row.id);
        if (it == m_outgoingPreviews.cend())
            continue;
        // Until the server's last message moves on, or for 30 s at most.
        if (it->serverBefore == row.lastMessage && it->at.msecsTo(at) < lifeMs) {
            row.lastMessage = it->preview;
            // Only moves the time forward: a row whose server time is later than the send keeps
            // it.
            if (!row.lastMessageAt || *row.lastMessageAt <= it->at)
                row.lastMessageAt = it->at;
        } else {
            // Both records go together, so the next send saves a fresh state to return to.
            m_outgoingPreviews.erase(it);
            m_previewsBeforeSend.remove(row.id);
        }
        if (m_outgoingPreviews.isEmpty())
            return;
    }
}

void WAInboxRows::noteOutgoingPreview(qint64 conversationId, const QString &text,
                                      const QHash<qint64, Conversation> &table)
{
    const auto row = std::find_if(m_conversations.begin(), m_conversations.end(),
                                  [conversationId](const Conversation &c) { return c.id == conversationId; });
    if (row == m_conversations.end())
        return;
    // A second send while one is pending keeps the first saved state: after "hola", sends "a" and
    // "b" and a revert, the row shows "hola" again, not "a".
    if (!m_outgoingPreviews.contains(conversationId))
        m_previewsBeforeSend.insert(conversationId, {row->lastMessage, row->lastMessageAt});
    // What the server says now, not a preview the row may be showing.
    const auto server = table.constFind(conversationId);
    // Taking the shown preview "a" as the server's text would make the next arrange find a
    // mismatch with the table and drop the new preview at once.
    const std::optional<QString> serverBefore = server != table.cend() ? server->lastMessage : row->lastMessage;
    const QDateTime at = clock().now();
    m_outgoingPreviews.insert(conversationId, {text, at, serverBefore});
    row->lastMessage = text;
    row->lastMessageAt = at;
    Q_EMIT conversationsChanged();
}

void WAInboxRows::revertOutgoingPreview(qint64 conversationId)
{
    // With no pending send the row has nothing to undo, and its current text stays.
    if (!m_outgoingPreviews.remove(conversationId))
        return;
    const auto before = m_previewsBeforeSend.constFind(conversationId);
    if (before == m_previewsBeforeSend.cend())
        return;
    // Copied first, because erasing the entry ends the life of what the iterator points to.
    const PreviewBeforeSend old = *before;
    m_previewsBeforeSend.erase(before);
    for (Conversation &c : m_conversations) {
        if (c.id == conversationId) {
            c.lastMessage = old.preview;
            c.lastMessageAt = old.at;
            Q_EMIT conversationsChanged();
            break;
        }
    }
}

void WAInboxRows::changeRow(qint64 conversationId, const std::function<void(Conversation &)> &change)
{
    for (Conversation &c : m_conversations) {
        if (c.id == conversationId) {
            change(c);
            // Signals even if the callback altered nothing. The loop ends right after, so a slot
            // that replaces the list cannot disturb an iteration still running.
            Q_EMIT conversationsChanged();
            break;
        }
    }
}

void WAInboxRows::markRead(qint64 conversationId)
{
    for (Conversation &c : m_conversations) {
        if (c.id == conversationId) {
            // A chat already read sends no signal.
            if (c.unreadCount != 0) {
                c.unreadCount = 0;
                Q_EMIT conversationsChanged();
            }
            break;
        }
    }
}

void WAInboxRows::removeRows(const QSet<qint64> &conversationIds)
{
    // Filtering a copy lets setConversations compare it with the shown rows and stay silent when
    // no id matched.
    QList<Conversation> kept = m_conversations;
    kept.removeIf([&conversationIds](const Conversation &c) { return conversationIds.contains(c.id); });
    setConversations(std::move(kept));
}

void WAInboxRows::reset()
{
    // Cleared before the rows, so slots run by the signal find no pending sends.
    m_outgoingPreviews.clear();
    m_previewsBeforeSend.clear();
    setConversations({});
    m_voiceUnread = 0;
}

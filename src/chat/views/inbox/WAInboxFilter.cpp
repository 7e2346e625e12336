/*
 * Decides which conversations the inbox shows, in what order and with which texts, and keeps the
 * list column's width within bounds. The main path runs through visiblePositions(), which picks
 * indices by archive, search or filter and passes them to orderedByKeys(); that sorts small keys
 * rather than whole conversations, and visibleConversations() copies the rows out at the end. The
 * chip numbers apply the same closed test and the same matches() as the filtered list, so a number
 * and the list behind it agree. Nothing is stored between calls, so results depend on the
 * arguments alone.
 */
#include "chat/views/inbox/WAInboxFilter.h"

#include "model/PhoneNumber.h"

#include <QStringMatcher>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wa {

// The five titles must stay distinct: filterFromString() finds a filter by comparing them, so
// editing a text here also changes which raw strings it recognises.
QString title(WAFilter filter)
{
    switch (filter) {
    case WAFilter::all:
        return QStringLiteral("Todos");
    case WAFilter::unread:
        return QStringLiteral("No leídos");
    case WAFilter::mine:
        return QStringLiteral("Míos");
    case WAFilter::unassigned:
        return QStringLiteral("Sin asignar");
    case WAFilter::ai:
        return QStringLiteral("IA");
    }
    return {};
}

QString tooltip(WAFilter filter)
{
    switch (filter) {
    case WAFilter::all:
        return QStringLiteral("Todos los chats abiertos");
    case WAFilter::unread:
        return QStringLiteral("Chats con mensajes sin leer");
    case WAFilter::mine:
        return QStringLiteral("Chats que atiendes tú");
    case WAFilter::unassigned:
        return QStringLiteral("Chats esperando a un agente");
    case WAFilter::ai:
        return QStringLiteral("Chats que atiende el asistente IA");
    }
    return {};
}

// The comparison is exact, case included: "IA" gives the ai filter, "ia" gives none.
std::optional<WAFilter> filterFromString(const QString &raw)
{
    for (WAFilter f : allFilters) {
        if (title(f) == raw)
            return f;
    }
    return std::nullopt;
}

bool isUnread(const Conversation &conversation, const QSet<qint64> &markedUnread)
{
    return conversation.unreadCount >= 1 || markedUnread.contains(conversation.id);
}

bool matches(const Conversation &conversation, WAFilter filter, const QSet<qint64> &markedUnread,
             std::optional<qint64> userId)
{
    switch (filter) {
    case WAFilter::all:
        return true;
    case WAFilter::unread:
        return isUnread(conversation, markedUnread);
    case WAFilter::mine:
        // The first test matters: with no signed-in user, an unassigned conversation would compare
        // equal (none == none) and count as "mine".
        return userId && conversation.operatorId == userId;
    case WAFilter::unassigned:
        // A chat without an operator that the bot or AI handles falls under `ai` only, so no chat
        // passes both filters.
        return !conversation.operatorId && !isBotOrAI(conversation.status);
    case WAFilter::ai:
        return isBotOrAI(conversation.status);
    }
    return false;
}

QDateTime activityDate(const Conversation &conversation)
{
    return conversation.lastMessageAt.value_or(conversation.createdAt);
}

bool sortsBefore(const Conversation &a, const Conversation &b, const QList<qint64> &pinned)
{
    // indexOf() gives -1 for a conversation that is not pinned. With pins {7, 3}, 7 comes before 3
    // however recent 3 is, and both come before the rest; only two unpinned conversations are
    // compared by date.
    if (!pinned.isEmpty()) {
        const qsizetype pa = pinned.indexOf(a.id);
        const qsizetype pb = pinned.indexOf(b.id);
        if (pa >= 0 && pb >= 0)
            return pa < pb;
        if (pb >= 0)
            return false;
        if (pa >= 0)
            return true;
    }
    return activityDate(a) > activityDate(b);
}

namespace {

// Sorting by precomputed keys: comparing dates inside the sort costs more
// than the whole filter at ten thousand rows.
struct SortKey {
    qsizetype pin; // position in the pins; past them: not pinned
    qint64 activity;
    // Index into the full list, not into `picked`, so the sorted keys turn straight into
    // positions.
    qsizetype index;
};

// The positions `picked` (into `all`), in list order.
std::vector<qsizetype> orderedByKeys(const QList<Conversation> &all, const std::vector<qsizetype> &picked,
                                     const QList<qint64> &pinned)
{
    std::vector<SortKey> keys;
    keys.reserve(picked.size());
    for (const qsizetype i : picked) {
        const Conversation &c = all[i];
        const qsizetype pin = pinned.isEmpty() ? -1 : pinned.indexOf(c.id);
        const QDateTime &at = c.lastMessageAt ? *c.lastMessageAt : c.createdAt;
        // Unpinned rows get the number just past the last pin. With pins {7, 3}, 7 gets 0, 3 gets
        // 1 and the others 2, so one ascending comparison puts the pins first and in their order.
        keys.push_back({pin < 0 ? pinned.size() : pin, at.toMSecsSinceEpoch(), i});
    }
    // Stability settles ties: rows with the same pin value and the same millisecond keep the order
    // they have in `picked`, so they don't swap places between two calls on the same list.
    std::ranges::stable_sort(keys, [](const SortKey &a, const SortKey &b) {
        if (a.pin != b.pin)
            return a.pin < b.pin;
        return a.activity > b.activity;
    });
    std::vector<qsizetype> out;
    out.reserve(keys.size());
    for (const SortKey &k : keys)
        out.push_back(k.index);
    return out;
}

// Each position must be a valid index into `all`; none is checked here.
QList<Conversation> copied(const QList<Conversation> &all, const std::vector<qsizetype> &positions)
{
    QList<Conversation> out;
    out.reserve(qsizetype(positions.size()));
    for (const qsizetype i : positions)
        out.append(all[i]);
    return out;
}

std::vector<qsizetype> everyIndex(qsizetype size)
{
    std::vector<qsizetype> out(size_t(size), 0);
    for (qsizetype i = 0; i < size; ++i)
        out[size_t(i)] = i;
    return out;
}

} // namespace

QList<Conversation> sortByLatestActivity(QList<Conversation> conversations)
{
    // Empty pins give each key the same pin value, 0, which leaves activity as the only criterion.
    return copied(conversations, orderedByKeys(conversations, everyIndex(conversations.size()), {}));
}

QString displayName(const Conversation &conversation,
                    const std::function<std::optional<QString>(const Conversation &)> &contactName)
{
    // The title is the fallback in three cases: no lookup function, a lookup that finds nothing,
    // and a lookup that finds an empty name.
    if (contactName) {
        if (auto name = contactName(conversation); name && !name->isEmpty())
            return *name;
    }
    return conversation.displayTitle();
}

// Builds a matcher for this one call and leaves the rule to the overload below. The query is used
// as given, so trimming it is up to the caller.
bool matchesSearch(const Conversation &conversation, const QString &query, const QString &queryDigits,
                   const QString &name)
{
    if (query.isEmpty())
        return false;
    const QStringMatcher matcher(query, Qt::CaseInsensitive);
    return matchesSearch(conversation, matcher, queryDigits, name);
}

bool matchesSearch(const Conversation &conversation, const QStringMatcher &query, const QString &queryDigits,
                   QStringView name)
{
    // An empty pattern is found at position 0 of any text, so without this test it would match
    // each conversation.
    if (query.pattern().isEmpty())
        return false;
    if (query.indexIn(name) >= 0)
        return true;
    // The phone is compared by digits, not through the matcher, so the way the number is
    // punctuated need not match the query.
    if (conversation.contactPhone && PhoneNumber::digitsContain(*conversation.contactPhone, queryDigits))
        return true;
    return conversation.lastMessage && query.indexIn(*conversation.lastMessage) >= 0;
}

namespace {

// Spaces and tabs only, at both ends.
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // The `start < end` test stops the scan on a text of blanks only, where the result is empty.
    // For " ana" plus a tab, start ends at 1 and end at 4, which gives "ana". Line breaks are
    // kept.
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// The display title without copying it: the trimmed name, phone or e-mail
// in place; only the channel's label is made, in `made`.
QStringView titleView(const Conversation &c, QString &made)
{
    const auto blank = [](QChar ch) { return ch == u' ' || ch == u'\t'; };
    // The order sets the priority: name, then phone, then e-mail. A candidate that holds only
    // blanks is passed over like an absent one.
    for (const auto *candidate : {&c.contactName, &c.contactPhone, &c.contactEmail}) {
        if (!*candidate)
            continue;
        QStringView v(**candidate);
        while (!v.isEmpty() && blank(v.front()))
            v = v.sliced(1);
        while (!v.isEmpty() && blank(v.back()))
            v.chop(1);
        if (!v.isEmpty())
            return v;
    }
    // The returned view points into `made` here and into `c` in the cases above, so the caller
    // must keep both alive while it uses the view.
    made = c.displayTitle();
    return made;
}

} // namespace

QList<Conversation> visibleConversations(const QList<Conversation> &conversations, const ListQuery &query)
{
    return copied(conversations, visiblePositions(conversations, query));
}

std::vector<qsizetype> visiblePositions(const QList<Conversation> &conversations, const ListQuery &query)
{
    std::vector<qsizetype> picked;
    picked.reserve(size_t(conversations.size()));
    // The archive takes precedence over everything else in the query: search text, filter and pins
    // are ignored, and closed chats come newest first.
    if (query.showArchived) {
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            if (conversations[i].status == ConversationStatus::closed)
                picked.push_back(i);
        }
        return orderedByKeys(conversations, picked, {});
    }
    // A search looks through closed conversations too and ignores the chosen filter; the pins
    // still order its results.
    if (!query.search.isEmpty()) {
        const QString q = trimBlanks(query.search);
        // A query of blanks only gives an empty list rather than falling back to the filtered one.
        if (q.isEmpty())
            return {};
        // Digits and matcher are made once, before the loop, since they depend only on the query.
        const QString digits = PhoneNumber::searchDigits(q);
        const QStringMatcher matcher(q, Qt::CaseInsensitive);
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            const Conversation &c = conversations[i];
            // `contact` and `made` are declared outside the call below because the name is passed
            // as a view into one of them or into `c`.
            const std::optional<QString> contact = query.contactName ? query.contactName(c) : std::nullopt;
            QString made;
            if (matchesSearch(c, matcher, digits, contact && !contact->isEmpty() ? QStringView(*contact)
                                                                                  : titleView(c, made)))
                picked.push_back(i);
        }
    } else {
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            const Conversation &c = conversations[i];
            // matches() accepts any conversation for `all`, so the test for closed is what keeps
            // archived chats out of that filter.
            if (c.status != ConversationStatus::closed && matches(c, query.filter, query.markedUnread, query.userId))
                picked.push_back(i);
        }
    }
    return orderedByKeys(conversations, picked, query.pinned);
}

std::optional<int> chipCount(const QList<Conversation> &conversations, WAFilter filter,
                             const QSet<qint64> &markedUnread, std::optional<qint64> userId)
{
    // None differs from 0 here: `all` has no number, while another filter that nothing passes
    // returns 0.
    if (filter == WAFilter::all)
        return std::nullopt;
    int n = 0;
    for (const Conversation &c : conversations) {
        if (c.status != ConversationStatus::closed && matches(c, filter, markedUnread, userId))
            ++n;
    }
    return n;
}

int closedCount(const QList<Conversation> &conversations)
{
    return int(std::ranges::count_if(conversations,
                                     [](const Conversation &c) { return c.status == ConversationStatus::closed; }));
}

QString unreadSubtitle(int unreadChats)
{
    if (unreadChats <= 0)
        return {};
    if (unreadChats == 1)
        return QStringLiteral("1 chat sin leer");
    return QString::number(unreadChats) + QStringLiteral(" chats sin leer");
}

QString emptyMessage(const QString &search, bool showArchived, WAFilter filter)
{
    // The search text is tested first, so its message wins even with `showArchived` set. It is
    // quoted as given, blanks included.
    if (!search.isEmpty())
        return QStringLiteral("Sin resultados para «") + search + QStringLiteral("»");
    if (showArchived)
        return QStringLiteral("No hay chats archivados");
    switch (filter) {
    case WAFilter::all:
        return QStringLiteral("Aún no hay chats.\nLos mensajes de WhatsApp y del chat web aparecerán aquí.");
    case WAFilter::unread:
        return QStringLiteral("No tienes chats sin leer");
    case WAFilter::mine:
        return QStringLiteral("No tienes chats asignados");
    case WAFilter::unassigned:
        return QStringLiteral("No hay chats esperando");
    case WAFilter::ai:
        return QStringLiteral("La IA no está atendiendo ningún chat");
    }
    return {};
}

QString pinLimitText()
{
    return QStringLiteral("Solo puedes fijar 3 chats");
}

double listWidthUpperBound(double screenWidth)
{
    // A screen of 1000 gives 450; one of 600 gives 270, raised to 300; one of 1440 gives 648, cut
    // to 520.
    return std::min(maxListWidth, std::max(300.0, 0.45 * screenWidth));
}

double shownListWidth(double listWidth, double screenWidth)
{
    // The upper bound is at least 300 and so never below the minimum of 280, which means the two
    // limits can't conflict. On a screen of 1000, a width of 600 becomes 450 and one of 100
    // becomes 280.
    return std::min(listWidthUpperBound(screenWidth), std::max(listWidth, minListWidth));
}

double storedListWidth(const QVariant &stored)
{
    if (!stored.isValid())
        return defaultListWidth;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // The test for finite values must come before the clamp: NaN fails both of its comparisons and
    // would pass through unchanged, and infinity would become 520 instead of the default.
    if (!ok || !std::isfinite(value))
        return defaultListWidth;
    return std::clamp(value, minListWidth, maxListWidth);
}

} // namespace wa

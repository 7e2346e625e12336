#pragma once

#include "model/Conversation.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QStringMatcher;

// What the inbox lists and in which order: filters, search, pins and the
// list column's width. Pure functions of their arguments.
namespace wa {

enum class WAFilter { all, unread, mine, unassigned, ai };
inline constexpr std::array<WAFilter, 5> allFilters{WAFilter::all, WAFilter::unread, WAFilter::mine,
                                                    WAFilter::unassigned, WAFilter::ai};
// The chip's title, which is also the filter's raw value.
QString title(WAFilter filter);
QString tooltip(WAFilter filter);
// Exactly one of the five titles; anything else is none.
std::optional<WAFilter> filterFromString(const QString &raw);

// Unread: a count of at least one, or marked unread by hand.
bool isUnread(const Conversation &conversation, const QSet<qint64> &markedUnread);
// The filter's predicate; `userId` is the signed-in user's (none: nobody's "mine").
bool matches(const Conversation &conversation, WAFilter filter, const QSet<qint64> &markedUnread,
             std::optional<qint64> userId);
// Last message's date, else the creation date.
QDateTime activityDate(const Conversation &conversation);
// Pinned first in pin order, then later activity first.
bool sortsBefore(const Conversation &a, const Conversation &b, const QList<qint64> &pinned);
// Stable, newest activity first.
QList<Conversation> sortByLatestActivity(QList<Conversation> conversations);

// Everything the visible list depends on besides the store's conversations.
struct ListQuery {
    WAFilter filter = WAFilter::all;
    QString search;
    bool showArchived = false;
    QList<qint64> pinned;
    QSet<qint64> markedUnread;
    std::optional<qint64> userId;
    // The address book's name for a conversation; empty: none.
    std::function<std::optional<QString>(const Conversation &)> contactName;
};

// The name a row shows and a search compares: the contact's, else the title.
QString displayName(const Conversation &conversation,
                    const std::function<std::optional<QString>(const Conversation &)> &contactName);
// The search rule: name or last message contain the trimmed query (any
// case); the phone holds `queryDigits` (PhoneNumber::searchDigits() of the
// query) in one run, as the operator's palette finds phones.
bool matchesSearch(const Conversation &conversation, const QString &query, const QString &queryDigits,
                   const QString &name);
// The same with the query's matcher made once for a whole list.
bool matchesSearch(const Conversation &conversation, const QStringMatcher &query, const QString &queryDigits,
                   QStringView name);
// The rows of the list, in order: the archive, search results or the filter.
QList<Conversation> visibleConversations(const QList<Conversation> &conversations, const ListQuery &query);
// The same as positions in `conversations`, without copying a row.
std::vector<qsizetype> visiblePositions(const QList<Conversation> &conversations, const ListQuery &query);
// Number on a chip: none for "Todos", else the open conversations passing the filter.
std::optional<int> chipCount(const QList<Conversation> &conversations, WAFilter filter,
                             const QSet<qint64> &markedUnread, std::optional<qint64> userId);
int closedCount(const QList<Conversation> &conversations);

// "", "1 chat sin leer", "N chats sin leer".
QString unreadSubtitle(int unreadChats);
QString emptyMessage(const QString &search, bool showArchived, WAFilter filter);
// "Solo puedes fijar 3 chats".
QString pinLimitText();

// The list column: never under 280 nor over 520, nor over 45 % of the
// screen once that share is above 300.
inline constexpr double minListWidth = 280;
inline constexpr double maxListWidth = 520;
inline constexpr double defaultListWidth = 360;
double listWidthUpperBound(double screenWidth);
double shownListWidth(double listWidth, double screenWidth);
// The stored setting: a finite number within [280, 520]; any other value
// (text, infinity, absent) gives the default.
double storedListWidth(const QVariant &stored);

} // namespace wa

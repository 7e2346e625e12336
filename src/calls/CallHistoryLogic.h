#pragma once

#include "model/CallRecord.h"
#include "model/PhoneNumber.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The pure rules of the call history: which number and name a record stands
// for, when two records are the same call, how the merged list is filtered,
// searched and cut into days, and which id the next local record gets.
// A record whose start time is missing or unreadable carries an invalid
// start time: it is never anyone's twin, sorts after every dated record and
// shows under "Sin fecha" instead of under a day of 1970.
namespace callhistory {

enum class Filter { all, inbound, outbound, missed };

const QList<Filter> &allFilters();
// The pill's title: "Todas", "Entrantes", "Salientes", "Perdidas".
QString rawValue(Filter filter);
// Exactly one of the four titles; nothing for any other text.
std::optional<Filter> filterFromRawValue(const QString &raw);
bool passes(const CallRecord &record, Filter filter);

// The other party: the callee unless the call is inbound.
QString otherNumber(const CallRecord &record);
// A number as the history compares, searches and names it: by its decimal
// digits (of any script), not every numeral.
PhoneNumber historyNumber(QStringView text);
// The other party's stored name, else its number.
QString storedName(const CallRecord &record);

// Server records in their order, then the local ones without a server twin
// (same direction, start times at most 120 s apart, other numbers that are
// PhoneNumber::historyMatches()).
QList<CallRecord> mergeHistories(const QList<CallRecord> &server, const QList<CallRecord> &local);

// Newest first by start time, stable; undated records last.
void sortNewestFirst(QList<CallRecord> &records);

// Lower than every local and deleted id and than the stored counter.
qint64 nextLocalId(std::optional<qint64> stored, const QList<qint64> &ids, const QSet<qint64> &deleted);

// The name a row shows: the contact's, else a stored name with a letter,
// else the extension's, else the stored name (maybe the number itself).
using ExtensionNameLookup = std::function<std::optional<QString>(const QString &number)>;
QString displayName(const CallRecord &record, const QHash<QString, QString> &resolvedNames,
                    const ExtensionNameLookup &extensionName);

// A record made searchable once: its shown name and its other number's
// digits; `index` is its place in the list it was made from.
struct SearchEntry {
    qsizetype index = 0;
    qint64 id = 0;
    QString name;
    QString otherDigits;
};
QList<SearchEntry> searchEntries(const QList<CallRecord> &records, const QHash<QString, QString> &resolvedNames,
                                 const ExtensionNameLookup &extensionName);

// The filter, then the search (trimmed of spaces and tabs): the name
// contains the text ignoring case, or the other number contains its digits.
// `entries` are those of `records`.
QList<CallRecord> filterCalls(const QList<CallRecord> &records, const QList<SearchEntry> &entries, Filter filter,
                              const QString &query);

struct DayGroup {
    QString title;
    QList<CallRecord> calls;
};

inline constexpr char16_t undatedTitle[] = u"Sin fecha";
// "Hoy", "Ayer", else "lunes, 3 de marzo" (Spanish, no year); "Sin fecha"
// without a start time.
QString dayTitle(const QDateTime &start, const QDate &today);
// Consecutive records of the same title make one group.
QList<DayGroup> dayGroups(const QList<CallRecord> &records, const QDate &today);

} // namespace callhistory

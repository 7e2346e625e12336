/*
 * Holds the rules that turn call records into the history shown, as free functions over their
 * arguments. Server and local records are merged without twins and can be sorted newest first;
 * names and digits are worked out once per record as search entries, which filterCalls tests
 * against a filter and a query; dayGroups cuts a list into days. Two conditions tie them together:
 * search entries index the very list they were built from, and the grouping expects records
 * already in time order.
 */
#include "calls/CallHistoryLogic.h"

#include "model/PhoneNumber.h"

#include <QLocale>

#include <algorithm>
#include <limits>
#include <vector>

namespace callhistory {

const QList<Filter> &allFilters()
{
    static const QList<Filter> all{Filter::all, Filter::inbound, Filter::outbound, Filter::missed};
    return all;
}

QString rawValue(Filter filter)
{
    switch (filter) {
    case Filter::all:
        return QStringLiteral("Todas");
    case Filter::inbound:
        return QStringLiteral("Entrantes");
    case Filter::outbound:
        return QStringLiteral("Salientes");
    case Filter::missed:
        return QStringLiteral("Perdidas");
    }
    return {};
}

std::optional<Filter> filterFromRawValue(const QString &raw)
{
    for (const Filter f : allFilters()) {
        if (rawValue(f) == raw)
            return f;
    }
    return std::nullopt;
}

bool passes(const CallRecord &record, Filter filter)
{
    switch (filter) {
    case Filter::all:
        return true;
    case Filter::inbound:
        return record.direction == CallDirection::inbound;
    case Filter::outbound:
        return record.direction == CallDirection::outbound;
    case Filter::missed:
        return record.status == CallStatus::missed;
    }
    return false;
}

QString otherNumber(const CallRecord &record)
{
    return record.direction == CallDirection::inbound ? record.callerNumber : record.calleeNumber;
}

PhoneNumber historyNumber(QStringView text)
{
    return PhoneNumber(text, PhoneNumber::Digits::decimal);
}

QString storedName(const CallRecord &record)
{
    // Falls back to the number, so a result equal to otherNumber tells displayName that there is
    // no name to prefer.
    if (record.direction == CallDirection::inbound)
        return record.callerName.value_or(record.callerNumber);
    return record.calleeName.value_or(record.calleeNumber);
}

namespace {

// Two minutes in milliseconds, allowed on either side of a local record's start.
constexpr qint64 twinWindowMs = 120'000;

} // namespace

QList<CallRecord> mergeHistories(const QList<CallRecord> &server, const QList<CallRecord> &local)
{
    // Server records by start time, each with its other number read once,
    // so a local record looks only at the ones inside its window.
    struct Key {
        qint64 ms;
        CallDirection direction;
        PhoneNumber number;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(server.size()));
    for (const CallRecord &s : server) {
        if (s.startTime.isValid())
            keys.push_back({s.startTime.toMSecsSinceEpoch(), s.direction, historyNumber(otherNumber(s))});
    }
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) { return a.ms < b.ms; });

    // Server records come first and in full; local ones without a twin follow, so the result is
    // not necessarily in time order.
    QList<CallRecord> out = server;
    out.reserve(server.size() + local.size());
    for (const CallRecord &l : local) {
        // A local record is dropped when a server record has the same direction, a matching other
        // number and a close start; an undated one has nothing to be compared by and is kept.
        bool twin = false;
        if (l.startTime.isValid() && !keys.empty()) {
            const qint64 ms = l.startTime.toMSecsSinceEpoch();
            std::optional<PhoneNumber> number; // only when a candidate is in the window
            // Jumps to the first key inside the window. A local start of 1,000,000 ms looks at
            // server starts from 880,000 to 1,120,000, both ends included.
            auto it = std::lower_bound(keys.begin(), keys.end(), ms - twinWindowMs,
                                       [](const Key &k, qint64 v) { return k.ms < v; });
            for (; it != keys.end() && it->ms <= ms + twinWindowMs; ++it) {
                if (it->direction != l.direction)
                    continue;
                if (!number)
                    number = historyNumber(otherNumber(l));
                if (it->number.historyMatches(*number)) {
                    twin = true;
                    break;
                }
            }
        }
        if (!twin)
            out.append(l);
    }
    return out;
}

void sortNewestFirst(QList<CallRecord> &records)
{
    // Sorted by a key per record, then moved once: records are large.
    constexpr qint64 undated = std::numeric_limits<qint64>::min();
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(std::size_t(records.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QDateTime &t = records.at(i).startTime;
        // Undated records take the lowest key there is, which puts them last.
        keys.emplace_back(t.isValid() ? t.toMSecsSinceEpoch() : undated, i);
    }
    // Stable, so records that start at the same millisecond keep their order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<CallRecord> sorted;
    sorted.reserve(records.size());
    for (const auto &[key, index] : keys)
        sorted.append(std::move(records[index]));
    records = std::move(sorted);
}

// Gives an id below every one in use or deleted, so a deleted record's id is not handed out again.
// With ids 5 and -3, deleted -7 and stored -6, lowest is -7 and the result is min(-8, -6) = -8. A
// lower stored value is returned as it stands, and with nothing at all the result is -1.
qint64 nextLocalId(std::optional<qint64> stored, const QList<qint64> &ids, const QSet<qint64> &deleted)
{
    qint64 lowest = 0;
    for (const qint64 id : ids)
        lowest = std::min(lowest, id);
    for (const qint64 id : deleted)
        lowest = std::min(lowest, id);
    return std::min(lowest - 1, stored.value_or(-1));
}

namespace {

bool hasLetter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

} // namespace

namespace {

// The name with the other number already read.
QString displayName(const CallRecord &record, const QString &other, const PhoneNumber &number,
                    const QHash<QString, QString> &resolvedNames, const ExtensionNameLookup &extensionName)
{
    if (!resolvedNames.isEmpty()) {
        const auto it = resolvedNames.constFind(number.contactKey());
        if (it != resolvedNames.cend() && !it->isEmpty())
            return *it;
    }
    const QString stored = storedName(record);
    // A stored name counts only when it differs from the number and has a letter: "12 34" beside
    // 1234 is just the number written another way, so the extension lookup gets its turn.
    if (stored != other && hasLetter(stored))
        return stored;
    if (extensionName) {
        if (const auto name = extensionName(other))
            return *name;
    }
    return stored;
}

} // namespace

QString displayName(const CallRecord &record, const QHash<QString, QString> &resolvedNames,
                    const ExtensionNameLookup &extensionName)
{
    const QString other = otherNumber(record);
    return displayName(record, other, historyNumber(other), resolvedNames, extensionName);
}

QList<SearchEntry> searchEntries(const QList<CallRecord> &records, const QHash<QString, QString> &resolvedNames,
                                 const ExtensionNameLookup &extensionName)
{
    QList<SearchEntry> out;
    out.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const CallRecord &r = records.at(i);
        const QString other = otherNumber(r);
        const PhoneNumber number = historyNumber(other);
        // Keeps the record's position, so the entries hold only for this list in this order.
        out.append({i, r.id, displayName(r, other, number, resolvedNames, extensionName), number.everyDigit()});
    }
    return out;
}

namespace {

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QList<CallRecord> filterCalls(const QList<CallRecord> &records, const QList<SearchEntry> &entries, Filter filter,
                              const QString &query)
{
    const QString trimmed = trimSpacesAndTabs(query);
    const QString queryDigits = trimmed.isEmpty() ? QString() : historyNumber(trimmed).everyDigit();
    QList<CallRecord> out;
    for (const SearchEntry &e : entries) {
        const CallRecord &record = records.at(e.index);
        if (!passes(record, filter))
            continue;
        if (!trimmed.isEmpty()) {
            const bool byName = e.name.contains(trimmed, Qt::CaseInsensitive);
            // A query without digits must be ruled out here, since every string contains the empty
            // one and each call would match.
            const bool byDigits = !queryDigits.isEmpty() && e.otherDigits.contains(queryDigits);
            if (!byName && !byDigits)
                continue;
        }
        out.append(record);
    }
    return out;
}

QString dayTitle(const QDateTime &start, const QDate &today)
{
    if (!start.isValid())
        return QString::fromUtf16(undatedTitle);
    const QDate day = start.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Hoy");
    if (day == today.addDays(-1))
        return QStringLiteral("Ayer");
    static const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    // The quotes keep "de" from being read as a day pattern; the result looks like "lunes, 3 de
    // marzo".
    return spanish.toString(day, QStringLiteral("dddd, d 'de' MMMM"));
}

QList<DayGroup> dayGroups(const QList<CallRecord> &records, const QDate &today)
{
    QList<DayGroup> groups;
    // The list runs by time: the local day (and its title) is worked out
    // again only when a record leaves the current one.
    qint64 dayStart = 0;
    // With a start of 0 and an end of -1 no time lies inside, so the first dated record works out
    // its day.
    qint64 dayEnd = -1;
    QString title;
    for (const CallRecord &r : records) {
        if (!r.startTime.isValid()) {
            title = QString::fromUtf16(undatedTitle);
            dayEnd = -1;
        } else {
            const qint64 ms = r.startTime.toMSecsSinceEpoch();
            if (ms < dayStart || ms >= dayEnd) {
                const QDate day = r.startTime.toLocalTime().date();
                dayStart = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
                // Taken from the next date rather than by adding 24 hours, as a day with a clock
                // change can last 23 or 25.
                dayEnd = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
                title = dayTitle(r.startTime, today);
            }
        }
        // Only the last group is looked at, so records of one day must be adjacent or the day gets
        // a second title.
        if (groups.isEmpty() || groups.last().title != title)
            groups.append({title, {}});
        groups.last().calls.append(r);
    }
    return groups;
}

} // namespace callhistory

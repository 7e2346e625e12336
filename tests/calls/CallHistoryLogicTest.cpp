// The pure rules of the call history: twins, ids, names, search and days.
#include "calls/CallHistoryLogic.h"

#include <gtest/gtest.h>

using namespace callhistory;

namespace {

// A fixed base time in local time; the tests place other calls around it with addSecs, so the gaps
// between calls are exact.
const QDateTime ten(QDate(2026, 3, 2), QTime(10, 0, 0), Qt::LocalTime);

// Puts the other party and its name on the caller's side for inbound calls and on the callee's
// side otherwise, so an internal call is laid out like an outbound one. The own side is the fixed
// number 0003201 without a name.
CallRecord call(qint64 id, CallDirection direction, const QString &other, const QDateTime &start,
                CallStatus status = CallStatus::answered, std::optional<QString> name = std::nullopt)
{
    CallRecord r;
    r.id = id;
    r.direction = direction;
    r.status = status;
    r.startTime = start;
    if (direction == CallDirection::inbound) {
        r.callerNumber = other;
        r.callerName = name;
        r.calleeNumber = QStringLiteral("0003201");
    } else {
        r.callerNumber = QStringLiteral("0003201");
        r.calleeNumber = other;
        r.calleeName = name;
    }
    return r;
}

// Reduces records to their ids in list order, so one comparison checks both which records are left
// and how they are ordered.
QList<qint64> ids(const QList<CallRecord> &records)
{
    QList<qint64> out;
    for (const CallRecord &r : records)
        out << r.id;
    return out;
}

} // namespace

// A local outbound call at 10:00:00 against one server record: the local
// one is left out when the server's is its twin.
TEST(CallHistoryLogic, MergeDropsOnlyLocalTwinsOfServerRecords)
{
    // The offset is added to the server's start time, so a negative one puts the server's record
    // before the local one. The limit is 120 seconds either way and inclusive: -120 still matches
    // and 121 does not. Numbers are compared by their digits, and the longer may end with the
    // shorter: "0003*201" becomes 0003201, which ends with 201.
    const struct {
        const char *local;
        const char *server;
        int secondsLater;
        CallDirection direction;
        bool twin;
    } cases[] = {
        {"600111222", "34600111222", 90, CallDirection::outbound, true}, // country code without "+"
        {"600 111 222", "+34600111222", 90, CallDirection::outbound, true},
        {"600 111 222", "+34600111222", -120, CallDirection::outbound, true},
        {"600 111 222", "+34600111222", 121, CallDirection::outbound, false},
        {"600 111 222", "600111222", 30, CallDirection::inbound, false}, // the other direction
        {"111 222", "+34600111222", 0, CallDirection::outbound, true},   // the longer ends with the shorter
        {"0003*201", "201", 0, CallDirection::outbound, true},
        {"12", "12", 0, CallDirection::outbound, false},                 // fewer than three digits
        {"700 000 001", "+34600111222", 0, CallDirection::outbound, false},
        // Decimal digits of other scripts are digits, and their own.
        {"\u0666\u0660\u0660\u0661\u0661\u0661", "\u0666\u0660\u0660\u0661\u0661\u0661", 0,
         CallDirection::outbound, true},
        {"\u0666\u0660\u0660\u0661\u0661\u0661", "600111", 0, CallDirection::outbound, false},
        // Other numerals are no digits of the history's.
        {"\u00BD\u00BD\u00BD", "\u00BD\u00BD\u00BD", 0, CallDirection::outbound, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.local) + " / " + c.server);
        const QList<CallRecord> local = {call(-1, CallDirection::outbound, QString::fromUtf8(c.local), ten)};
        const QList<CallRecord> server = {call(10, c.direction, QString::fromUtf8(c.server), ten.addSecs(c.secondsLater))};
        // The server's record has id 10 and the local one -1. A twin leaves only 10; otherwise
        // both stay, the server's first.
        EXPECT_EQ(ids(mergeHistories(server, local)), c.twin ? QList<qint64>{10} : (QList<qint64>{10, -1}));
    }

    // Only server records hide local ones, each of them its own twin.
    const QList<CallRecord> local = {
        call(-1, CallDirection::outbound, QStringLiteral("600 111 222"), ten),
        call(-2, CallDirection::outbound, QStringLiteral("600 111 222"), ten.addSecs(5)),
        call(-3, CallDirection::outbound, QStringLiteral("700 000 001"), ten),
    };
    // Record 10 starts 90 seconds after -1 and 85 after -2, so it hides both: one server record
    // may have several local twins. Record 11 starts together with -3 but has another number, so
    // -3 stays.
    const QList<CallRecord> server = {call(10, CallDirection::outbound, QStringLiteral("+34600111222"), ten.addSecs(90)),
                                      call(11, CallDirection::outbound, QStringLiteral("655871032"), ten)};
    EXPECT_EQ(ids(mergeHistories(server, local)), (QList<qint64>{10, 11, -3}));

    // A server record without a date is nobody's twin.
    CallRecord undated = call(13, CallDirection::outbound, QStringLiteral("600111222"), QDateTime());
    // The undated record stays first and the local ones follow in their given order, which shows
    // that merging does not sort.
    EXPECT_EQ(ids(mergeHistories({undated}, local)), (QList<qint64>{13, -1, -2, -3}));
}

TEST(CallHistoryLogic, NextLocalIdIsBelowEverythingEverHandedOut)
{
    struct Case {
        std::optional<qint64> stored;
        QList<qint64> ids;
        QSet<qint64> deleted;
        qint64 next;
    };
    // The result is the lowest of the stored counter, one below the smallest local id and one
    // below the smallest deleted id. With -3 stored, ids down to -2 and -7 deleted, that gives -8;
    // the positive 1234 has no effect. A stored -20 wins over ids that only reach -5, so a gap is
    // not filled again.
    const Case cases[] = {
        {std::nullopt, {}, {}, -1},
        {-5, {-1, -2, -3, -4}, {}, -5},
        {-3, {-1, -2}, {-7, 1234}, -8},
        {-20, {-1, -2, -3, -4, -5}, {}, -20},
        {std::nullopt, {-1, -2}, {}, -3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextLocalId(c.stored, c.ids, c.deleted), c.next);
}

TEST(CallHistoryLogic, NamesSearchAndFilters)
{
    // The key has neither prefix nor spaces, while call 1 carries "+34 600 111 222", so the lookup
    // has to match across both.
    const QHash<QString, QString> contacts{{QStringLiteral("600111222"), QStringLiteral("Marta Iglesias")}};
    const ExtensionNameLookup extensions = [](const QString &n) -> std::optional<QString> {
        if (n == QStringLiteral("201"))
            return QStringLiteral("Recepción");
        return std::nullopt;
    };
    const QList<CallRecord> history = {
        call(1, CallDirection::inbound, QStringLiteral("+34 600 111 222"), ten),
        call(2, CallDirection::outbound, QStringLiteral("201"), ten, CallStatus::answered, QStringLiteral("201")),
        call(3, CallDirection::outbound, QStringLiteral("655 871 032"), ten, CallStatus::missed),
        call(4, CallDirection::inbound, QStringLiteral("611 204 318"), ten, CallStatus::missed, QStringLiteral("Lucas")),
        call(5, CallDirection::internal, QStringLiteral("202"), ten, CallStatus::missed),
        call(6, CallDirection::outbound, QStringLiteral("999"), ten, CallStatus::answered, QStringLiteral("999")),
        call(7, CallDirection::inbound, QStringLiteral("0034 699 100 200"), ten),
    };
    // Entries run parallel to the history: entry i describes call i. filterCalls takes both lists,
    // so they must come from the same history in the same order.
    const QList<SearchEntry> entries = searchEntries(history, contacts, extensions);
    EXPECT_EQ(entries[0].name, QStringLiteral("Marta Iglesias")); // the contact wins
    EXPECT_EQ(entries[1].name, QStringLiteral("Recepción"));      // a number typed as a name
    EXPECT_EQ(entries[2].name, QStringLiteral("655 871 032"));
    EXPECT_EQ(entries[3].name, QStringLiteral("Lucas"));
    EXPECT_EQ(entries[5].name, QStringLiteral("999"));            // nothing names it

    struct Case {
        Filter filter;
        const char *query;
        QList<qint64> ids;
    };
    // Filter and query must both hold: "Marta" finds call 1, but that call was answered, so
    // nothing is left under missed. Direction filters ignore the status, which is why missed call
    // 4 is also under inbound. A query of digits and spaces is searched as one run: "8710 99"
    // becomes 871099, which is not in 655871032. A query of blanks alone filters nothing.
    const Case cases[] = {
        {Filter::all, "", {1, 2, 3, 4, 5, 6, 7}},
        {Filter::inbound, "", {1, 4, 7}},
        {Filter::outbound, "", {2, 3, 6}},
        {Filter::missed, "", {3, 4, 5}}, // internal only under all and missed
        {Filter::all, "marta", {1}},     // case ignored
        {Filter::all, "111 222", {1}},   // digits in one run
        {Filter::all, "   \t ", {1, 2, 3, 4, 5, 6, 7}},
        {Filter::all, "  LUCAS ", {4}},
        {Filter::missed, "Marta", {}},
        {Filter::all, "871032", {3}},
        {Filter::all, "8710 99", {}},
        {Filter::all, "0034 699", {7}}, // the number's digits as written, prefix and all
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(filterCalls(history, entries, c.filter, QString::fromUtf8(c.query))), c.ids)
            << rawValue(c.filter).toStdString() << " / '" << c.query << "'";

    // Raw values match case and all, and an unknown one gives no filter instead of a default.
    EXPECT_EQ(filterFromRawValue(QStringLiteral("Perdidas")), Filter::missed);
    EXPECT_EQ(filterFromRawValue(QStringLiteral("perdidas")), std::nullopt);
}

TEST(CallHistoryLogic, DayGroupsFollowTheListAndUndatedCallsComeLast)
{
    // Today is passed to dayGroups, so the titles do not depend on the day the test runs.
    const QDate today(2026, 3, 5);
    const QDateTime at = QDateTime(today, QTime(9, 0), Qt::LocalTime);
    QList<CallRecord> list = {
        call(1, CallDirection::inbound, QStringLiteral("1234"), QDateTime()),
        call(2, CallDirection::inbound, QStringLiteral("1234"), at.addDays(-2)),
        call(3, CallDirection::inbound, QStringLiteral("1234"), at),
        call(4, CallDirection::inbound, QStringLiteral("1234"), at.addDays(-1)),
        call(5, CallDirection::inbound, QStringLiteral("1234"), at.addSecs(60)),
    };
    // Sorting comes first because dayGroups keeps the order it is given. Call 5, a minute after
    // call 3, leads, and the undated call 1 goes to the end.
    sortNewestFirst(list);
    EXPECT_EQ(ids(list), (QList<qint64>{5, 3, 4, 2, 1}));
    const QList<DayGroup> groups = dayGroups(list, today);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].title, QStringLiteral("Hoy"));
    EXPECT_EQ(ids(groups[0].calls), (QList<qint64>{5, 3}));
    EXPECT_EQ(groups[1].title, QStringLiteral("Ayer"));
    EXPECT_EQ(groups[2].title, QStringLiteral("martes, 3 de marzo"));
    // Never "jueves, 1 de enero" of 1970.
    EXPECT_EQ(groups[3].title, QStringLiteral("Sin fecha"));

    // Two runs of the same day apart from each other stay two groups.
    const QList<CallRecord> interleaved = {call(1, CallDirection::inbound, QStringLiteral("1"), at),
                                           call(2, CallDirection::inbound, QStringLiteral("1"), at.addDays(-1)),
                                           call(3, CallDirection::inbound, QStringLiteral("1"), at)};
    // A new group starts whenever the day differs from that of the call before, so today,
    // yesterday, today gives three. A caller that wants one group per day must sort the list
    // first.
    EXPECT_EQ(dayGroups(interleaved, today).size(), 3);
}

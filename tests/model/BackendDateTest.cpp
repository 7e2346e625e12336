/*
 * Checks how dates are read from JSON values under the backend and ISO 8601 rules and how they are
 * written back. The backend rule accepts several text patterns and answers null, empty or
 * unreadable text with the epoch, warning only about the unreadable; a value that is not text
 * fails. The ISO rule is stricter and fails where the other substitutes. Because the warning goes
 * to stdout, the stream is diverted to a temporary file around the call and the printed text is
 * compared too.
 */
#include "JsonTestHelpers.h"

#include "model/BackendDate.h"

#include <QTimeZone>

#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

const QDateTime kEpoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

// Runs `f` with stdout sent to a file and returns what it printed.
template <typename F>
QString captureStdout(F f)
{
    // Text already buffered must go out to the real stdout first, or it would land in the capture.
    std::fflush(stdout);
    FILE *tmp = std::tmpfile();
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(tmp), STDOUT_FILENO);
    f();
    // Flushed again before the old descriptor returns, otherwise what `f` printed could still be
    // in the buffer and miss the file.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its offset with `tmp`, which now stands at the end of the
    // captured text.
    std::rewind(tmp);
    QByteArray out;
    char buf[256];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0)
        out.append(buf, qsizetype(n));
    std::fclose(tmp);
    return QString::fromUtf8(out);
}

struct DateCase {
    const char *json;
    QDateTime expected;
    bool warns;
};

TEST(BackendDate, PatternsPlaceholdersAndWarning)
{
    // The form with a space carries no zone and is read as local time, so the expected value is
    // built the same way.
    const QDateTime local = QDateTime(QDate(2025, 3, 1), QTime(8, 15, 0), Qt::LocalTime);
    // An offset is subtracted to reach UTC: 08:15 at +0100 is 07:15, and 08:15 at -05:30 is 13:45.
    // Six fraction digits are cut to milliseconds, .123456 to 123.
    const DateCase cases[] = {
        {"\"2025-03-01T08:15:00.250+0100\"", utc(2025, 3, 1, 7, 15, 0, 250), false},
        {"\"2025-03-01T08:15:00.250Z\"", utc(2025, 3, 1, 8, 15, 0, 250), false},
        {"\"2025-03-01T08:15:00.123456-05:30\"", utc(2025, 3, 1, 13, 45, 0, 123), false},
        {"\"2025-03-01T08:15:00+0100\"", utc(2025, 3, 1, 7, 15, 0), false},
        {"\"2025-03-01T08:15:00Z\"", utc(2025, 3, 1, 8, 15, 0), false},
        {"\"2025-03-01 08:15:00\"", local, false},
        {"null", kEpoch, false},
        {"\"\"", kEpoch, false},
        {"\"01/03/2025\"", kEpoch, true},
        {"\"2025-03-01T08:15:00\"", kEpoch, true},        // no zone on the T forms
        {"\"2025-02-30 08:15:00\"", kEpoch, true},        // no such day
        {"\"2025-03-01 24:00:00\"", kEpoch, true},
        {"\"2025-03-01T08:15:00.+0100\"", kEpoch, true},  // no fraction digits
        {"\"2025-03-01T08:15:00+0100 \"", kEpoch, true},  // the whole text must match
        {"\" 2025-03-01 08:15:00\"", kEpoch, true},
    };
    for (const auto &c : cases) {
        Decoded<QDateTime> got;
        const QString printed = captureStdout([&] { got = decodeBackendDate(jv(c.json)); });
        ASSERT_TRUE(got.has_value()) << c.json;
        EXPECT_EQ(*got, c.expected) << c.json << " -> " << got->toString(Qt::ISODateWithMs).toStdString();
        if (c.warns) {
            const QString text = jv(c.json).toString();
            EXPECT_EQ(printed, u"[API] WARNING: Cannot parse date '"_s + text + u"'\n"_s) << c.json;
        } else {
            EXPECT_TRUE(printed.isEmpty()) << c.json << printed.toStdString();
        }
    }
}

TEST(BackendDate, NonTextFails)
{
    // A number is not taken as a timestamp, and a valid date inside an array does not count
    // either.
    for (const char *json : {"1700000000", "true", "{}", "[\"2025-03-01 08:15:00\"]"})
        EXPECT_FALSE(decodeBackendDate(jv(json)).has_value()) << json;
}

TEST(Iso8601Date, ReadsInternetDateTimesOnly)
{
    EXPECT_EQ(decodeIso8601Date(jv("\"2025-03-01T08:15:00Z\"")).value(), utc(2025, 3, 1, 8, 15, 0));
    EXPECT_EQ(decodeIso8601Date(jv("\"2025-03-01T08:15:00+01:00\"")).value(), utc(2025, 3, 1, 7, 15, 0));
    for (const char *json : {"null", "\"\"", "\"2025-03-01 08:15:00\"", "\"2025-03-01T08:15:00.250Z\"", "5"})
        EXPECT_FALSE(decodeIso8601Date(jv(json)).has_value()) << json;
}

TEST(DateRules, WrittenInstantsReadBack)
{
    // With 999 ms, cutting and rounding differ: the ISO form must say 23:59:58, where rounding
    // would give 23:59:59.
    const QDateTime instant = utc(2024, 12, 31, 23, 59, 58, 999);
    EXPECT_EQ(encodeDate(instant, DateRule::iso8601).toString(), u"2024-12-31T23:59:58Z"_s);
    EXPECT_EQ(decodeDate(encodeDate(instant, DateRule::backend), DateRule::backend).value(), instant);
    EXPECT_EQ(decodeDate(encodeDate(instant, DateRule::iso8601), DateRule::iso8601).value(),
              instant.addMSecs(-999));
    // A local-file date is also readable by the backend rule.
    EXPECT_EQ(decodeBackendDate(encodeDate(instant, DateRule::iso8601)).value(), instant.addMSecs(-999));
}

} // namespace

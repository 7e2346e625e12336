/*
 * Feeds JSON values to the readers for integers, strings, dates, flags and lists, and pins where
 * the lenient, call-record and strict forms part ways. The lenient integer, string and date
 * readers give an empty optional for unusable input; the strict ones give an error carrying a
 * path. The integer and string tables run as parameterised suites, so each row is a test of its
 * own, while later tests loop over local tables.
 */
#include "JsonTestHelpers.h"

#include "model/JsonReaders.h"


#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// An empty optional means that reader must refuse the value, which is different from reading it as
// 0: the text -0 is expected as 0, a lone - as nothing.
struct IntCase {
    const char *json;
    std::optional<qint64> lenient;
    std::optional<qint64> callRecord;
};

class IntReads : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntReads, LenientAndCallRecordForms)
{
    const IntCase &c = GetParam();
    const QJsonValue v = jv(c.json);
    EXPECT_EQ(lenientInt(v), c.lenient) << c.json;
    EXPECT_EQ(callRecordInt(v), c.callRecord) << c.json;
}

// Both ends of the 64-bit range must read exactly from text, and the top one also from a bare
// number. One step further, such as 9223372036854775808, gives nothing rather than a clamped or
// wrapped value.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// The two readers differ over blanks around text and fractions in bare numbers. The lenient one
// trims the first and cuts the second towards zero, so 7.9 gives 7 and -7.9 gives -7; the
// call-record one refuses both.
INSTANTIATE_TEST_SUITE_P(Table, IntReads, ::testing::Values(
    IntCase{"42", 42, 42},
    IntCase{"\"42\"", 42, 42},
    IntCase{"\" \\t42\\t \"", 42, std::nullopt},
    IntCase{"\"\\u00a042\\u3000\"", 42, std::nullopt},    // Unicode space separators
    IntCase{"\"42\\n\"", std::nullopt, std::nullopt},       // line breaks stay
    IntCase{"\"+7\"", 7, 7},
    IntCase{"\"-0\"", 0, 0},
    IntCase{"\"4 2\"", std::nullopt, std::nullopt},
    IntCase{"\"12abc\"", std::nullopt, std::nullopt},
    IntCase{"\"-\"", std::nullopt, std::nullopt},
    IntCase{"\"+-1\"", std::nullopt, std::nullopt},
    IntCase{"\"\"", std::nullopt, std::nullopt},
    IntCase{"\"   \"", std::nullopt, std::nullopt},
    IntCase{"\"7.9\"", std::nullopt, std::nullopt},         // text never truncates
    IntCase{"\"\\uff11\"", std::nullopt, std::nullopt},     // fullwidth digit is not ASCII
    IntCase{"\"9223372036854775807\"", kMax, kMax},
    IntCase{"\"-9223372036854775808\"", kMin, kMin},
    IntCase{"\"9223372036854775808\"", std::nullopt, std::nullopt},
    IntCase{"\"-9223372036854775809\"", std::nullopt, std::nullopt},
    IntCase{"\"99999999999999999999999\"", std::nullopt, std::nullopt},
    IntCase{"9223372036854775807", kMax, kMax},
    IntCase{"15.0", 15, 15},
    IntCase{"7.9", 7, std::nullopt},
    IntCase{"-7.9", -7, std::nullopt},
    IntCase{"1e300", std::nullopt, std::nullopt},
    IntCase{"-1e300", std::nullopt, std::nullopt},
    IntCase{"9223372036854775808", std::nullopt, std::nullopt},
    IntCase{"true", std::nullopt, std::nullopt},
    IntCase{"false", std::nullopt, std::nullopt},
    IntCase{"null", std::nullopt, std::nullopt},
    IntCase{"{}", std::nullopt, std::nullopt},
    IntCase{"[1]", std::nullopt, std::nullopt}));

struct StringCase {
    const char *json;
    std::optional<QString> lenient;
    std::optional<QString> callRecord;
    std::optional<QString> trimmed;
};

class StringReads : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringReads, LenientCallRecordAndTrimmedForms)
{
    const StringCase &c = GetParam();
    const QJsonValue v = jv(c.json);
    EXPECT_EQ(lenientString(v), c.lenient) << c.json;
    EXPECT_EQ(callRecordString(v), c.callRecord) << c.json;
    EXPECT_EQ(trimmedString(v), c.trimmed) << c.json;
}

// Text passes the first two readers untouched; the trimmed one drops outer blanks but not a line
// break, and counts what ends up empty as absent. Bare numbers become their text, but the
// call-record reader takes -5 and refuses 2.5 and 1e300.
INSTANTIATE_TEST_SUITE_P(Table, StringReads, ::testing::Values(
    StringCase{"\" Ana \"", u" Ana "_s, u" Ana "_s, u"Ana"_s},
    StringCase{"\"\"", u""_s, u""_s, std::nullopt},
    StringCase{"\" \\t \"", u" \t "_s, u" \t "_s, std::nullopt},
    StringCase{"\"a\\n\"", u"a\n"_s, u"a\n"_s, u"a\n"_s},
    StringCase{"34911222333", u"34911222333"_s, u"34911222333"_s, u"34911222333"_s},
    StringCase{"-5", u"-5"_s, u"-5"_s, u"-5"_s},
    StringCase{"2.5", u"2.5"_s, std::nullopt, u"2.5"_s},
    StringCase{"12.75", u"12.75"_s, std::nullopt, u"12.75"_s},
    StringCase{"1e300", u"1e+300"_s, std::nullopt, u"1e+300"_s},
    StringCase{"true", std::nullopt, std::nullopt, std::nullopt},
    StringCase{"null", std::nullopt, std::nullopt, std::nullopt},
    StringCase{"{}", std::nullopt, std::nullopt, std::nullopt},
    StringCase{"[\"a\"]", std::nullopt, std::nullopt, std::nullopt}));

TEST(AlternativeKeys, FirstAnsweringKeyWins)
{
    // An empty text answers for the lenient reader but not for the trimmed one.
    const QJsonObject o = jo(R"({"name": "", "username": "  ", "email": "ana@example.com"})");
    const auto keys = {"name"_L1, "username"_L1, "email"_L1};
    // The keys are tried in list order until one yields a value, so the reader passed in decides:
    // the empty name is a value here, while the trimmed reader passes over it and the blank
    // username to reach email.
    EXPECT_EQ(firstOf(o, keys, lenientString), u""_s);
    EXPECT_EQ(firstOf(o, keys, trimmedString), u"ana@example.com"_s);
    EXPECT_EQ(firstOf(jo("{}"), keys, trimmedString), std::nullopt);
}

struct DateCutCase {
    qint64 msecs;
    bool present;
};

TEST(LenientDate, CutOffAtOneDayAfterEpoch)
{
    // The limit itself is out: 86'400'000 ms is exactly one day after the epoch and reads as
    // absent, one millisecond more reads as a date.
    const DateCutCase cases[] = {
        {86'400'000, false}, {86'400'001, true}, {0, false}, {-1000, false}, {1'700'000'000'000, true},
    };
    for (const auto &c : cases) {
        const QString text = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC)
                                 .toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"_s);
        EXPECT_EQ(lenientDate(QJsonValue(text)).has_value(), c.present) << text.toStdString();
        // The same instant through the local-file rule (whole seconds only).
        if (c.msecs % 1000 == 0) {
            // This format drops the milliseconds, so 86'400'001 would turn into the limit itself
            // and give the other answer; the check above keeps that row out.
            const QString iso = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC)
                                    .toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
            EXPECT_EQ(lenientDate(QJsonValue(iso), DateRule::iso8601).has_value(), c.present) << iso.toStdString();
        }
    }
    // Placeholders of the backend rule and values that are not dates.
    for (const char *json : {"null", "\"\"", "\"01/03/2025\"", "1700000000", "true", "{}"})
        EXPECT_FALSE(lenientDate(jv(json)).has_value()) << json;
}

TEST(EnumText, LowercasesTextAndEmptiesTheRest)
{
    EXPECT_EQ(enumText(jv("\"OUTBOUND\"")), u"outbound"_s);
    EXPECT_EQ(enumText(jv("\" Out\"")), u" out"_s);
    EXPECT_EQ(enumText(jv("7")), QString());
    EXPECT_EQ(enumText(jv("null")), QString());
}

// Each flag says whether the read succeeds, not whether it found something: an optional read of
// null or of a missing key succeeds with no value, while the required one fails.
struct StrictCase {
    const char *object;
    bool intOk;      // requireInt("v")
    bool optIntOk;   // optionalInt("v")
    bool stringOk;   // requireString("v")
    bool optStringOk;
    bool boolOk;
    bool optBoolOk;
};

TEST(StrictReads, OneKindOnlyAndOptionalNull)
{
    const StrictCase cases[] = {
        {R"({"v": 3})", true, true, false, false, false, false},
        {R"({"v": 3.0})", true, true, false, false, false, false},
        {R"({"v": 3.5})", false, false, false, false, false, false},
        {R"({"v": "3"})", false, false, true, true, false, false},
        {R"({"v": true})", false, false, false, false, true, true},
        {R"({"v": null})", false, true, false, true, false, true},
        {R"({})", false, true, false, true, false, true},
        {R"({"v": []})", false, false, false, false, false, false},
        {R"({"v": 1e300})", false, false, false, false, false, false},
    };
    for (const auto &c : cases) {
        const QJsonObject o = jo(c.object);
        EXPECT_EQ(requireInt(o, "v"_L1).has_value(), c.intOk) << c.object;
        EXPECT_EQ(optionalInt(o, "v"_L1).has_value(), c.optIntOk) << c.object;
        EXPECT_EQ(requireString(o, "v"_L1).has_value(), c.stringOk) << c.object;
        EXPECT_EQ(optionalString(o, "v"_L1).has_value(), c.optStringOk) << c.object;
        EXPECT_EQ(requireBool(o, "v"_L1).has_value(), c.boolOk) << c.object;
        EXPECT_EQ(optionalBool(o, "v"_L1).has_value(), c.optBoolOk) << c.object;
    }
    const auto err = requireInt(jo(R"({"v": "3"})"), "v"_L1);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().path, u"v"_s);
    const auto flag = optionalBool(jo(R"({"v": false})"), "v"_L1);
    ASSERT_TRUE(flag);
    // Two layers: the outer one says the read succeeded, the inner one holds the flag, so a stored
    // false is not taken for a missing one.
    EXPECT_EQ(*flag, std::optional<bool>(false));
}

TEST(ListDecoding, WholeListFailsWithIndexInPath)
{
    // The error has a path of its own, id, so the checks below can see the list put its index in
    // front.
    const auto readInt = [](const QJsonValue &v) -> Decoded<qint64> {
        if (auto i = exactInteger(v))
            return *i;
        return std::unexpected(DecodingError{u"id"_s, u"no"_s});
    };
    auto ok = decodeListWith<qint64>(jv("[1, 2, 3]"), readInt);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (QList<qint64>{1, 2, 3}));
    auto bad = decodeListWith<qint64>(jv("[1, \"x\", 3]"), readInt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().path, u"[1].id"_s);
    EXPECT_FALSE(decodeListWith<qint64>(jv("{}"), readInt));
    // An index joins the outer name without a dot, so data and [1].id give data[1].id.
    EXPECT_EQ(prefixed(bad.error(), u"data"_s).description(), u"data[1].id: no"_s);
}

} // namespace

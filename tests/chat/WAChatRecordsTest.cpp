// The chat's records read from the backend: templates, the 24-hour window,
// refused actions, translation counts and the translation mode.
#include "chat/data/TranslateConversationResponse.h"
#include "chat/data/WAErrorResponse.h"
#include "chat/data/WATemplate.h"
#include "chat/data/WATranslationMode.h"
#include "chat/data/WAWindowStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns literal test text into the value the decoders take. A root array stays an array and
// everything else goes through doc.object(), so malformed text comes back as an empty object. The
// expectation then reports the text but does not stop the test, since a gtest ASSERT cannot be
// used in a function that returns a value.
QJsonValue json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// QJsonObject keeps its keys sorted and Compact adds no spaces, so equal objects give equal bytes
// whatever order the fields were inserted in. That is what lets a test compare against a literal.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// A field that is missing or of the wrong kind costs only itself: the row still decodes and the
// other fields keep what they read. The row with friendly_name 7 and language 3 gives the default
// name and an empty language rather than a failure.
TEST(WATemplate, EachFieldFallsBackOnItsOwn)
{
    struct Case {
        const char *row;
        // None when the sid is missing, empty, only spaces or not a string. The number 42 is not
        // turned into the text "42".
        std::optional<QString> id;
        // Underscores are shown as spaces, so "a_b_c" reads "a b c". A missing, null or numeric
        // friendly_name gives "Plantilla".
        QString name;
        QString language;
        // "twilio/text" goes first, and its mere presence settles the choice: with no body, or
        // with the number 12 as body, the result is empty. The card's "Tarjeta" is used only when
        // there is no text type. A broken "twilio/media" beside a good text does no harm.
        QString body;
        // Holds the keys of the variables object, not their values, so a value of 5 or null
        // changes nothing. QJsonObject would hand over "1", "10", "2" in text order; sorting by
        // number gives 1, 2, 10. Signs count too: "-1", "2", "+3". An array in place of the object
        // yields no variables.
        QStringList variables;
        bool approved;
    };
    const Case cases[] = {
        {R"({"sid": "HX1", "friendly_name": "recordatorio_cita", "language": "es",
             "variables": {"1": "Nombre", "2": "Fecha"},
             "types": {"twilio/text": {"body": "Hola {{1}}, tu cita es el {{2}}."}},
             "_whatsapp_approval": {"status": "approved", "name": "recordatorio_cita", "category": "UTILITY"}})",
         u"HX1"_s, u"recordatorio cita"_s, u"es"_s, u"Hola {{1}}, tu cita es el {{2}}."_s, {u"1"_s, u"2"_s}, true},
        // Nothing readable: every default, and no content id.
        {R"({})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"sid": "", "friendly_name": 7, "language": 3})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"sid": "  ", "friendly_name": "a_b_c"})", std::nullopt, u"a b c"_s, u""_s, u""_s, {}, true},
        {R"({"sid": 42, "friendly_name": null})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        // Once "twilio/text" is there, no other type is consulted.
        {R"({"types": {"twilio/text": {"title": "x"}, "twilio/card": {"body": "Tarjeta"}}})", std::nullopt,
         u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"types": {"twilio/card": {"body": "Tarjeta", "actions": [{"title": "Sí"}]}}})", std::nullopt,
         u"Plantilla"_s, u""_s, u"Tarjeta"_s, {}, true},
        {R"({"types": {"twilio/text": {"body": 12}}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"types": {"twilio/media": "roto", "twilio/text": {"body": "Hola", "extra": null}}})", std::nullopt,
         u"Plantilla"_s, u""_s, u"Hola"_s, {}, true},
        {R"({"types": ["twilio/text"]})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        // Variables by their number, words counting as 0.
        {R"({"variables": {"10": "a", "2": "b", "1": "c"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s,
         {u"1"_s, u"2"_s, u"10"_s}, true},
        {R"({"variables": {"nombre": "x", "1": "y"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s,
         {u"nombre"_s, u"1"_s}, true},
        {R"({"variables": {"+3": "a", "-1": "b", "2": "c"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s,
         {u"-1"_s, u"2"_s, u"+3"_s}, true},
        {R"({"variables": {"2": 5, "1": null}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {u"1"_s, u"2"_s}, true},
        {R"({"variables": ["1", "2"]})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        // Approval: a status other than "approved" (any case) holds the template
        // back; no approval object, or one without a readable status, does not.
        {R"({"_whatsapp_approval": {"status": "APPROVED"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"_whatsapp_approval": {"status": "Approved"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"_whatsapp_approval": {"status": "rejected"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, false},
        {R"({"_whatsapp_approval": {"status": "pending"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, false},
        {R"({"_whatsapp_approval": {"status": 1}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"_whatsapp_approval": {"name": "x"}})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"_whatsapp_approval": null})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
        {R"({"_whatsapp_approval": "approved"})", std::nullopt, u"Plantilla"_s, u""_s, u""_s, {}, true},
    };
    for (const Case &c : cases) {
        const Decoded<WATemplate> t = WATemplate::fromJson(json(c.row));
        // Has to be an ASSERT, because the lines below dereference the result. It ends the test at
        // the first row that fails to decode, and the row's text says which.
        ASSERT_TRUE(t) << c.row;
        EXPECT_EQ(t->id, c.id) << c.row;
        EXPECT_EQ(t->hasContentId(), c.id.has_value()) << c.row;
        EXPECT_EQ(t->name, c.name) << c.row;
        EXPECT_EQ(t->language, c.language) << c.row;
        EXPECT_EQ(t->body, c.body) << c.row;
        EXPECT_EQ(t->variables, c.variables) << c.row;
        EXPECT_EQ(t->approved, c.approved) << c.row;
    }
}

// Decodes one value twice and compares the whole records, so anything made up per read, such as a
// generated id, would show as a difference.
TEST(WATemplate, ARowWithoutIdReadsTheSameEveryTime)
{
    const QJsonValue row = json(R"({"friendly_name": "sin_id", "types": {"twilio/text": {"body": "Hola"}}})");
    const Decoded<WATemplate> first = WATemplate::fromJson(row);
    const Decoded<WATemplate> second = WATemplate::fromJson(row);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->id.has_value()) << "no invented id that a send would carry";
    EXPECT_EQ(*first, *second);

    // Only an object is a row. A string, a number, null and an array all fail, while the empty
    // object of the table above decodes to defaults.
    for (const QJsonValue &notARow : {QJsonValue(u"HX1"_s), QJsonValue(3), QJsonValue(), json("[]")})
        EXPECT_FALSE(WATemplate::fromJson(notARow));
}

// Rows are lenient about their fields, but the list is strict about its rows: an element that is
// not an object fails the whole response instead of being skipped, so a shortened list never
// passes for a complete one.
TEST(WATemplatesResponse, OneBadRowFailsTheList)
{
    const Decoded<WATemplatesResponse> ok = WATemplatesResponse::fromJson(
        json(R"({"success": true, "contents": [{"sid": "HX1", "friendly_name": "a"},
                                               {"sid": "HX2", "friendly_name": "b"}]})"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    ASSERT_TRUE(ok->contents);
    // Checked before at(1), which requires an index inside the list.
    ASSERT_EQ(ok->contents->size(), 2);
    EXPECT_EQ(ok->contents->at(1).id, u"HX2"_s);

    struct Case {
        const char *body;
        bool reads;
        // Tells a list that is absent from one that is empty: a missing or null "contents" gives
        // no list, [] gives a list of size 0. It is looked at only for bodies that decode.
        bool hasContents;
    };
    // "success" is required and must be a real boolean: leaving it out or sending the text "true"
    // fails the response even with a valid empty list. A false value still decodes.
    const Case cases[] = {
        {R"({"success": false})", true, false},
        {R"({"success": true, "contents": null})", true, false},
        {R"({"success": true, "contents": []})", true, true},
        {R"({"success": true, "contents": [{"sid": "HX1"}, 5]})", false, false},
        {R"({"success": true, "contents": {"sid": "HX1"}})", false, false},
        {R"({"contents": []})", false, false},
        {R"({"success": "true", "contents": []})", false, false},
    };
    for (const Case &c : cases) {
        const Decoded<WATemplatesResponse> r = WATemplatesResponse::fromJson(json(c.body));
        ASSERT_EQ(r.has_value(), c.reads) << c.body;
        if (r) {
            EXPECT_EQ(r->contents.has_value(), c.hasContents) << c.body;
        }
    }
    const Decoded<WATemplatesResponse> bad =
        WATemplatesResponse::fromJson(json(R"({"success": true, "contents": [{"sid": "HX1"}, 5]})"));
    ASSERT_FALSE(bad);
    // The index in the path counts from zero, so the 5 in second place is contents[1].
    EXPECT_EQ(bad.error().path, u"contents[1]"_s);
}

TEST(WAWindowStatus, OpenIsRequiredTheRestIsLenient)
{
    // Built in UTC to match the "Z" of the row that carries it.
    const QDateTime expiry(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc());
    struct Case {
        const char *status;
        bool reads;
        // Takes a boolean or the numbers 1 and 0. A string, null, a fraction such as 1.5 or no
        // value at all fails the record, because there is no default for whether the window is
        // open.
        bool open;
        // Only a readable date string counts, and both 1970 rows give none although they parse as
        // dates. The numeric row, 1772704800, is the same instant as expiry in epoch seconds, yet
        // it is dropped for not being a string.
        std::optional<QDateTime> expiresAt;
        // Zero is kept as 0, which is different from having no value. Text is trimmed and parsed,
        // so " 42 " gives 42; a fraction loses its decimals, 12.9 giving 12; a word gives none.
        std::optional<qint64> secondsRemaining;
        // The number 1 counts as true. The text "yes" or a missing field gives false without
        // failing the record.
        bool templateConfigured;
    };
    const Case cases[] = {
        {R"({"open": true, "expires_at": "2026-03-05T10:00:00Z", "seconds_remaining": 3600,
             "template_configured": true})",
         true, true, expiry, 3600, true},
        {R"({"open": 1})", true, true, std::nullopt, std::nullopt, false},
        {R"({"open": 0, "seconds_remaining": 0, "template_configured": 1})", true, false, std::nullopt, 0, true},
        {R"({"open": false, "template_configured": "yes"})", true, false, std::nullopt, std::nullopt, false},
        {R"({"open": true, "expires_at": "1970-01-01T00:00:00Z"})", true, true, std::nullopt, std::nullopt, false},
        {R"({"open": true, "expires_at": "1970-01-02T00:00:00Z"})", true, true, std::nullopt, std::nullopt, false},
        {R"({"open": true, "expires_at": "mañana"})", true, true, std::nullopt, std::nullopt, false},
        {R"({"open": true, "expires_at": 1772704800})", true, true, std::nullopt, std::nullopt, false},
        {R"({"open": true, "seconds_remaining": " 42 "})", true, true, std::nullopt, 42, false},
        {R"({"open": true, "seconds_remaining": 12.9})", true, true, std::nullopt, 12, false},
        {R"({"open": true, "seconds_remaining": "pronto"})", true, true, std::nullopt, std::nullopt, false},
        {R"({"open": "true"})", false, false, std::nullopt, std::nullopt, false},
        {R"({"open": null})", false, false, std::nullopt, std::nullopt, false},
        {R"({"open": 1.5})", false, false, std::nullopt, std::nullopt, false},
        {R"({"seconds_remaining": 60})", false, false, std::nullopt, std::nullopt, false},
    };
    for (const Case &c : cases) {
        const Decoded<WAWindowStatus> s = WAWindowStatus::fromJson(json(c.status));
        ASSERT_EQ(s.has_value(), c.reads) << c.status;
        // A missing, null, textual or fractional "open" reports the same path and detail. The
        // continue keeps the code below from dereferencing a result that holds no value.
        if (!s) {
            EXPECT_EQ(s.error().path, u"open"_s) << c.status;
            EXPECT_EQ(s.error().detail, u"window sin open"_s) << c.status;
            continue;
        }
        const WAWindowStatus expected{c.open, c.expiresAt, c.secondsRemaining, c.templateConfigured};
        EXPECT_EQ(*s, expected) << c.status;
    }
}

// Null and absent both mean no window. Once a value is there it must decode as a window, so an
// array or an unreadable "open" fails the whole response, and a valid window does not make up for
// a missing "success".
TEST(WAWindowResponse, AMissingWindowIsNoneABrokenOneFails)
{
    struct Case {
        const char *body;
        bool reads;
        bool hasWindow;
    };
    const Case cases[] = {
        {R"({"success": true, "window": {"open": true, "seconds_remaining": 60}})", true, true},
        {R"({"success": true, "window": null})", true, false},
        {R"({"success": false, "error": "Sin conversación"})", true, false},
        {R"({"success": true, "window": {"open": "sí"}})", false, false},
        {R"({"success": true, "window": []})", false, false},
        {R"({"window": {"open": true}})", false, false},
    };
    for (const Case &c : cases) {
        const Decoded<WAWindowResponse> r = WAWindowResponse::fromJson(json(c.body));
        ASSERT_EQ(r.has_value(), c.reads) << c.body;
        if (r) {
            EXPECT_EQ(r->window.has_value(), c.hasWindow) << c.body;
        }
    }
    const Decoded<WAWindowResponse> bad = WAWindowResponse::fromJson(json(R"({"success": true, "window": {}})"));
    ASSERT_FALSE(bad);
    // The inner error names only "open"; the outer decoder puts "window" in front, giving
    // "window.open", and the description adds the detail after a colon. An empty object counts as
    // a window that is present but broken, unlike null.
    EXPECT_EQ(bad.error().description(), u"window.open: window sin open"_s);
}

TEST(WAErrorResponse, EveryFieldOptionalButOfItsKind)
{
    const Decoded<WAErrorResponse> taken = WAErrorResponse::fromJson(json(
        R"({"success": false, "error": "Ya lo atiende Ana", "error_code": "already_taken", "operator_name": "Ana"})"));
    ASSERT_TRUE(taken);
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its commas into several macro arguments.
    EXPECT_EQ(*taken, (WAErrorResponse{false, u"Ya lo atiende Ana"_s, u"already_taken"_s, u"Ana"_s}));

    struct Case {
        const char *body;
        bool reads;
    };
    // Null counts as absent and an unknown key such as "data" is ignored. A value of another kind
    // is not converted, so the text "false" or the number 404 fails the record.
    const Case cases[] = {
        {R"({})", true},
        {R"({"success": null, "error": null, "error_code": null, "operator_name": null})", true},
        {R"({"error_code": "whatsapp_window_closed_no_template", "data": [1, 2]})", true},
        {R"({"success": "false"})", false},
        {R"({"error": 404})", false},
        {R"({"error_code": ["already_taken"]})", false},
        {R"({"operator_name": {"name": "Ana"}})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WAErrorResponse::fromJson(json(c.body)).has_value(), c.reads) << c.body;
    // An empty object must equal a default-constructed record, so no field gets a value of its own
    // when absent.
    EXPECT_EQ(WAErrorResponse::fromJson(json("{}")).value(), WAErrorResponse{});
    EXPECT_FALSE(WAErrorResponse::fromJson(QJsonValue(u"error"_s)));
}

// Counts are stricter here than the window's seconds: the text "3" and the fraction 2.5 fail the
// record. 3.0 passes, being a whole number.
TEST(TranslateConversationResponse, CountsReadAndWrittenBack)
{
    struct Case {
        const char *body;
        bool reads;
        std::optional<qint64> translated;
        std::optional<qint64> total;
        // "total" comes before "translated" because keys are sorted. An absent count is left out
        // rather than written as null, so {"total": null} comes back as "{}".
        QByteArray written;
    };
    const Case cases[] = {
        {R"({"translated": 3, "total": 5})", true, 3, 5, R"({"total":5,"translated":3})"},
        {R"({"translated": 3})", true, 3, std::nullopt, R"({"translated":3})"},
        {R"({"total": null})", true, std::nullopt, std::nullopt, "{}"},
        {R"({"translated": 3.0, "total": 4})", true, 3, 4, R"({"total":4,"translated":3})"},
        {R"({"translated": "3"})", false, std::nullopt, std::nullopt, {}},
        {R"({"total": 2.5})", false, std::nullopt, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        const Decoded<TranslateConversationResponse> r = TranslateConversationResponse::fromJson(json(c.body));
        ASSERT_EQ(r.has_value(), c.reads) << c.body;
        if (!r)
            continue;
        EXPECT_EQ(r->translated, c.translated) << c.body;
        EXPECT_EQ(r->total, c.total) << c.body;
        EXPECT_EQ(compact(r->toJson()), c.written) << c.body;
        // What was written must decode to an equal record, so absent counts survive the trip as
        // absent.
        EXPECT_EQ(TranslateConversationResponse::fromJson(r->toJson()).value(), *r) << c.body;
    }
}

TEST(WATranslationMode, RawValuesAreExact)
{
    const QList<WATranslationMode> expected{WATranslationMode::off, WATranslationMode::read,
                                            WATranslationMode::readWrite};
    // List equality also fixes the order of the modes, not just which ones there are.
    EXPECT_EQ(allTranslationModes(), expected);
    for (const WATranslationMode mode : allTranslationModes())
        EXPECT_EQ(translationModeFromRaw(rawValue(mode)), mode);

    // Matching is exact in case and spelling: "readwrite", "Read" and "read_write" give no mode,
    // and neither does the empty string. Nothing falls back to off here.
    const std::pair<QString, std::optional<WATranslationMode>> cases[] = {
        {u"off"_s, WATranslationMode::off},
        {u"read"_s, WATranslationMode::read},
        {u"readWrite"_s, WATranslationMode::readWrite},
        {u"readwrite"_s, std::nullopt},
        {u"Read"_s, std::nullopt},
        {u"read_write"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto &[raw, mode] : cases)
        EXPECT_EQ(translationModeFromRaw(raw), mode) << raw.toStdString();
}

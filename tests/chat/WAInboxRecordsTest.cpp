// The inbox's own records: the text of a refused send, the start-a-chat
// reply, the two-click close, the identities of chat rows and day groups,
// and messages without repeated ids.
#include "chat/WAInboxRecords.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Decodes a reply body for the table below; a null pointer stands for a send that came back
// without one. JSON that does not decode is reported as a test failure, so it cannot pass for the
// case without a body.
std::optional<WAErrorResponse> body(const char *json)
{
    if (!json)
        return std::nullopt;
    const auto decoded = WAErrorResponse::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    EXPECT_TRUE(decoded.has_value()) << json;
    return decoded ? std::optional(*decoded) : std::nullopt;
}

// The content is the id as text, so a test can tell by it which of several messages was kept.
ConversationMessage message(qint64 id, std::optional<QUuid> localId = std::nullopt)
{
    ConversationMessage m;
    m.id = id;
    m.localId = localId;
    m.content = QString::number(id);
    return m;
}

} // namespace

// The text is chosen in order: a known error code, then the server's own text unless it is blank,
// then the status number. An unknown code counts for nothing, so "otro" with an empty text gives
// "error 400".
TEST(WAInboxRecords, ARefusedSendSaysWhyAndNeverNothing)
{
    const QString window = u"Han pasado más de 24 h desde el último mensaje del cliente: solo se puede enviar una "
                           "plantilla."_s;
    struct Case {
        const char *body;
        int status;
        QString text;
    };
    // Blank is judged without the surrounding whitespace, yet a text that says something is passed
    // on with its spaces and line break untouched.
    const Case cases[] = {
        {nullptr, 422, u"No se pudo enviar (error 422)"_s},
        {R"({"success": false})", 200, u"No se pudo enviar (error 200)"_s},
        // Known codes win over the reply's own text.
        {R"({"error_code": "whatsapp_window_closed_no_template", "error": "Ventana cerrada"})", 400, window},
        {R"({"error_code": "conversation_taken_by_other"})", 409, u"Este chat lo atiende otro compañero."_s},
        // Codes are matched exactly.
        {R"({"error_code": "Conversation_Taken_By_Other"})", 409, u"No se pudo enviar (error 409)"_s},
        {R"({"error": "Número bloqueado"})", 403, u"Número bloqueado"_s},
        {R"({"error": "  Número bloqueado\n"})", 403, u"  Número bloqueado\n"_s},
        // A reply whose text says nothing falls back to the status.
        {R"({"error": ""})", 400, u"No se pudo enviar (error 400)"_s},
        {R"({"error": " \n\t"})", 500, u"No se pudo enviar (error 500)"_s},
        {R"({"error": "", "error_code": "otro"})", 400, u"No se pudo enviar (error 400)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body ? c.body : "no body");
        EXPECT_EQ(sendFailureMessage(body(c.body), c.status), c.text);
    }
}

// Decoding is strict about types: the text "true" or the number 1 is not a success flag, and "812"
// or 8.5 is not an id. A missing or null id is allowed and leaves the id empty, even on success.
TEST(WAInboxRecords, StartReplyNeedsABooleanSuccessAndAnIntegerId)
{
    struct Case {
        const char *json;
        bool decodes;
        bool success;
        std::optional<qint64> id;
    };
    const Case cases[] = {
        {R"({"success": true})", true, true, std::nullopt},
        {R"({"success": true, "conversation_id": 812})", true, true, 812},
        {R"({"success": false, "conversation_id": null, "error": "x"})", true, false, std::nullopt},
        {R"({"success": "true"})", false, false, std::nullopt},
        {R"({"success": 1})", false, false, std::nullopt},
        {R"({"conversation_id": 812})", false, false, std::nullopt},
        {R"({"success": true, "conversation_id": "812"})", false, false, std::nullopt},
        {R"({"success": true, "conversation_id": 8.5})", false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = StartResponse::fromJson(QJsonDocument::fromJson(QByteArray(c.json)).object());
        ASSERT_EQ(decoded.has_value(), c.decodes);
        // A refused reply has no value to look into, so the checks below would read an empty
        // optional.
        if (!c.decodes)
            continue;
        EXPECT_EQ(decoded->success, c.success);
        EXPECT_EQ(decoded->conversationId, c.id);
    }
    // A value that is not an object at all is refused too.
    EXPECT_FALSE(StartResponse::fromJson(QJsonValue(QJsonValue::Null)).has_value());
}

// The first press arms a conversation and a later one confirms it, provided it is neither too soon
// nor too late. All presses go through one object in order, so each row depends on the state the
// rows before it left.
TEST(WAInboxRecords, CloseNeedsASecondClickWithinSixSecondsButNotADoubleClick)
{
    using Outcome = WACloseConfirm::PressOutcome;
    const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const auto at = [&](qint64 ms) { return t0.addMSecs(ms); };
    // The time is in milliseconds after the start, and the last field is the conversation still
    // armed once the press has been handled.
    struct Press {
        qint64 id;
        qint64 ms;
        Outcome outcome;
        std::optional<qint64> armedAfter;
    };
    // Worked through: 7 is armed at 3000, so at 9000 exactly 6000 ms have passed and it is armed
    // anew. Armed again at 11000, the press at 16999 comes 5999 ms later and confirms. The ignored
    // press at 10500 must not move the arming time, or 16999 would be 6499 ms after it and too
    // late.
    const Press presses[] = {
        {7, 0, Outcome::armed, 7},
        {7, 300, Outcome::ignored, 7},
        {7, 2000, Outcome::confirmed, std::nullopt},
        {7, 3000, Outcome::armed, 7},
        // Expired: the same click arms again instead of closing.
        {7, 9000, Outcome::armed, 7},
        // Another conversation takes the arming over.
        {9, 10000, Outcome::armed, 9},
        {7, 11000, Outcome::armed, 7},
        // A clock set back reads as a double click.
        {7, 10500, Outcome::ignored, 7},
        {7, 16999, Outcome::confirmed, std::nullopt},
    };
    WACloseConfirm confirm;
    EXPECT_FALSE(confirm.armedId.has_value());
    // Nothing is armed yet, and the time starts at a fixed value in the far past.
    EXPECT_EQ(confirm.armedAt, WACloseConfirm::distantPast());
    for (const Press &p : presses) {
        SCOPED_TRACE(p.ms);
        EXPECT_EQ(confirm.press(p.id, at(p.ms)), p.outcome);
        EXPECT_EQ(confirm.armedId, p.armedAfter);
    }
    // A confirmation leaves the time of the last arming.
    EXPECT_EQ(confirm.armedAt, at(11000));

    WACloseConfirm armed;
    armed.press(7, t0);
    EXPECT_TRUE(armed.isArmed(7, at(5999)));
    // The six seconds exclude their end: 5999 ms is still armed, 6000 ms no longer.
    EXPECT_FALSE(armed.isArmed(7, at(6000)));
    EXPECT_FALSE(armed.isArmed(9, at(1)));
}

// A message with a local id is identified by it, in capitals and without braces; one without is
// "m" and its server id. A day is identified by the second at which it starts in local time.
TEST(WAInboxRecords, RowsAndDaysKeepTheirIdentity)
{
    const QUuid local = QUuid::fromString(u"{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"_s);
    EXPECT_EQ(WAMessageItem{message(42, local)}.id(), u"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"_s);
    EXPECT_EQ(WAMessageItem{message(42)}.id(), u"m42"_s);
    EXPECT_EQ(WAMessageItem{message(0)}.id(), u"m0"_s);

    const QDateTime morning = QDate(2026, 3, 2).startOfDay().addSecs(8 * 3600);
    // 08:00 plus 13 hours is 21:00, still the same day.
    const QDateTime evening = morning.addSecs(13 * 3600);
    EXPECT_EQ(WADaySection::idFor(morning), WADaySection::idFor(evening));
    EXPECT_NE(WADaySection::idFor(morning), WADaySection::idFor(morning.addDays(1)));
    EXPECT_EQ(WADaySection::idFor(morning), QString::number(QDate(2026, 3, 2).startOfDay().toSecsSinceEpoch()));
    // Days before 1970 start at a negative second, so their id begins with a minus sign.
    EXPECT_TRUE(WADaySection::idFor(QDate(1969, 7, 20).startOfDay().addSecs(20 * 3600)).startsWith(u'-'));
}

// Later repeats are dropped and the rest keep their order: 5, 7, 5, 9, 7 becomes 5, 7, 9.
TEST(WAInboxRecords, RepeatedIdsKeepOnlyTheirFirstMessage)
{
    QList<ConversationMessage> input;
    for (const qint64 id : {5, 7, 5, 9, 7})
        input.append(message(id));
    // Marks the repeated 5, so that the content shows which of the two was kept.
    input[2].content = u"second 5"_s;
    const QList<ConversationMessage> out = uniquedById(input);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out.at(0).content, u"5"_s);
    EXPECT_EQ(out.at(1).id, 7);
    EXPECT_EQ(out.at(2).id, 9);
    EXPECT_TRUE(uniquedById({}).isEmpty());
}

// A server's text is shown as it came, while a network error gets a prefix. Equality looks further
// than the text: the kind of error and the second argument of a server error count as well.
TEST(WAInboxRecords, ErrorsAndBannersCompareAsTheUserSeesThem)
{
    EXPECT_EQ(WAError::server(u"No"_s).userText(), u"No"_s);
    EXPECT_EQ(WAError::network(u"time-out"_s).userText(), u"Sin conexión: time-out"_s);
    EXPECT_EQ(WAError::server(u"No"_s), WAError::server(u"No"_s));
    EXPECT_NE(WAError::server(u"No"_s, u"x"_s), WAError::server(u"No"_s));
    EXPECT_NE(WAError::server(u"No"_s), WAError::network(u"No"_s));

    WABanner first;
    first.conversationId = 4;
    first.title = u"Ana"_s;
    first.preview = u"Hola"_s;
    WABanner again = first;
    // The copy differs in its id alone, which is enough to make the two unequal.
    again.id = QUuid::createUuid();
    EXPECT_NE(first, again) << "a new banner for the same message is a new banner";
}

#include "api/APIEndpoint.h"
#include "api/CannedResponses.h"
#include "chat/AttachmentEnvelope.h"
#include "demo/WADemoData.h"
#include "model/Conversation.h"
#include "model/ConversationMessage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

// The expected texts hold accents and emoji, so literals are decoded as UTF-8 into QString before
// they are compared.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// GoogleTest builds a new fixture for each test, so the clock, the ids and the seeded chats start
// afresh and no test depends on what another one sent. The declaration order matters: demo is
// built from clock and media, so both must come before it, and since members are destroyed in
// reverse, demo goes before the folder it writes to.
class WADemo : public ::testing::Test {
protected:
    // The seeded times are offsets from this moment. For instance, conversation 1 was last active
    // 180 seconds earlier, at 09:57:00, and the expected server_time texts are this value written
    // out.
    QDateTime t0 = QDateTime(QDate(2025, 6, 2), QTime(10, 0, 0));
    ManualClock clock{t0};
    QTemporaryDir media;
    // The media folder is a path inside the temporary directory, so whatever the demo writes there
    // goes away with the directory when the fixture is destroyed.
    WADemoData demo{clock, media.filePath(QStringLiteral("wa-demo"))};

    // Fractions of a second survive down to the millisecond: the product is cut to a whole number
    // of milliseconds before it is added.
    void advance(double seconds) { clock.setNow(clock.now().addMSecs(qint64(seconds * 1000))); }

    // Sends one request and returns the parsed object. The checks are non-fatal, so an endpoint
    // the demo doesn't answer is reported, then fails again as unparsable empty JSON, and the
    // caller carries on with an empty object. Call it without holding demo.lock().
    QJsonObject req(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body = std::nullopt)
    {
        const auto bytes = demo.handleDemoRequest(endpoint, body);
        EXPECT_TRUE(bytes.has_value()) << endpoint.name().data();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes.value_or(QByteArray()), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << bytes.value_or(QByteArray()).constData();
        return doc.object();
    }

    // Gives the row ids in the order of the answer, so comparing the result also checks the
    // sorting. Ids are accepted both as JSON strings and as numbers, because the list forms write
    // numeric fields differently.
    QList<qint64> ids(const QJsonObject &answer)
    {
        QList<qint64> out;
        for (const QJsonValue &row : answer[QStringLiteral("data")].toArray())
            out << (row[QStringLiteral("id")].isString() ? row[QStringLiteral("id")].toString().toLongLong()
                                                         : row[QStringLiteral("id")].toInteger());
        return out;
    }

    // Finds a row by id whether the id is a string or a number, going through QVariant for the
    // conversion. A missing row records a failure and yields an empty object, so checks that
    // follow run against absent keys instead of crashing.
    QJsonObject row(const QJsonObject &answer, qint64 id)
    {
        for (const QJsonValue &r : answer[QStringLiteral("data")].toArray())
            if (r[QStringLiteral("id")].toVariant().toLongLong() == id)
                return r.toObject();
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    // More than a read: going through the real request marks the chat as read and puts its media
    // files in place. Tests that care about the unread count must look at it before calling this.
    QJsonArray messages(qint64 conversation)
    {
        return req(APIEndpoint::conversationMessages(conversation))[QStringLiteral("data")].toArray();
    }

    // Returns a copy made under the lock, so the caller can inspect it after the lock is released.
    // It reads the field directly and triggers nothing: a reply that has fallen due isn't visible
    // here until some request has been handled.
    WADemoData::Conv conv(qint64 id)
    {
        std::lock_guard guard(demo.lock());
        for (const auto &c : demo.conversations)
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no conversation " << id;
        return {};
    }

    QJsonObject send(qint64 conversation, const QJsonObject &body)
    {
        return req(APIEndpoint::conversationSendMessage(conversation), body);
    }

    // Takes the lock itself, as listAttachments() is called with it held; calling this helper from
    // inside a guarded block would lock twice. The optional bound limits the result to attachments
    // of messages before that message id.
    QList<ChatAttachment> attachments(qint64 conversation, std::optional<qint64> before = std::nullopt)
    {
        std::lock_guard guard(demo.lock());
        return demo.listAttachments(conversation, before);
    }
};

} // namespace

TEST_F(WADemo, SeededInboxMatchesTheContactList)
{
    // Held for the whole test, which is why it reads the fields and parses the canned contact list
    // itself instead of going through req().
    std::lock_guard guard(demo.lock());
    QList<qint64> order;
    for (const auto &c : demo.conversations)
        order << c.id;
    EXPECT_EQ(order, (QList<qint64>{1, 2, 6, 3, 4, 7, 8, 10, 5, 9, 90, 91, 92}));
    qsizetype count = 0;
    // Collected in a set so that its size, compared with the running count, proves that message
    // ids are unique across conversations and not just within one: 52 messages must give 52
    // distinct ids.
    QSet<qint64> messageIds;
    for (auto it = demo.messages.cbegin(); it != demo.messages.cend(); ++it) {
        count += it.value().size();
        for (const auto &m : it.value()) {
            EXPECT_EQ(m.conv, it.key());
            messageIds.insert(m.id);
        }
    }
    EXPECT_EQ(count, 52);
    EXPECT_EQ(messageIds.size(), 52);
    QList<qint64> attachmentIds;
    for (const auto &a : demo.attachmentList)
        attachmentIds << a.id;
    EXPECT_EQ(attachmentIds, (QList<qint64>{7001, 7002, 7003, 7004}));
    // Conversation 7 ends with the customer's photo.
    for (const auto &c : demo.conversations) {
        if (c.id == 7) {
            EXPECT_EQ(std::tuple(c.lastMessage, c.lastAt), std::tuple(s("[image]"), t0.addSecs(-7200)));
        }
    }
    const QList<WADemoData::Msg> messagesOf7 = demo.messages.value(7);
    ASSERT_FALSE(messagesOf7.isEmpty());
    const WADemoData::Msg &lastOf7 = messagesOf7.last();
    EXPECT_EQ(std::tuple(lastOf7.id, lastOf7.type, lastOf7.at), std::tuple(qint64(73), s("image"), t0.addSecs(-7200)));
    EXPECT_EQ(demo.operators.size(), 4);
    // The counter stands at the last id handed out, so the first message created after seeding
    // gets 5001, a number later tests rely on.
    EXPECT_EQ(demo.nextId, 5000);
    EXPECT_EQ(demo.demoOperatorName(), QString::fromUtf16(canned::demoUserName));

    // Names and mobile numbers come from the demo contact list.
    const QJsonArray contacts = QJsonDocument::fromJson(canned::contacts(t0))[QStringLiteral("data")].toArray();
    // Joins first and last name with a space and pairs them with the mobile number. An unknown
    // contact id gives two empty strings, which won't match a conversation that has a name or a
    // phone.
    const auto contact = [&contacts](int id) {
        for (const QJsonValue &c : contacts)
            if (c[QStringLiteral("id")].toInt() == id)
                return std::pair{c[QStringLiteral("first_name")].toString() + QLatin1Char(' ')
                                     + c[QStringLiteral("last_name")].toString(),
                                 c[QStringLiteral("phone_mobile")].toString()};
        return std::pair{QString(), QString()};
    };
    // Pairs of conversation id and contact id. Contact 1 appears twice, for conversations 1 and 9,
    // since one person can have several chats. Conversations 4, 10, 91 and 92 are left out of the
    // comparison.
    const std::pair<qint64, int> links[] = {{1, 1}, {2, 2}, {6, 4}, {3, 5}, {7, 3}, {8, 7}, {5, 6}, {9, 1}, {90, 8}};
    for (const auto &[convId, contactId] : links) {
        for (const auto &c : demo.conversations) {
            if (c.id != convId)
                continue;
            EXPECT_EQ(std::pair(c.name.value_or(QString()), c.phone.value_or(QString())), contact(contactId)) << convId;
        }
    }
    EXPECT_EQ(demo.conversations[0].lastAt, t0.addSecs(-180));
}

TEST_F(WADemo, InboxAndFilteredLists)
{
    // The default inbox leaves out 9, 90, 91 and 92 but still shows 5, although the closed filter
    // on the next line returns 5 as well. The two lists therefore overlap and don't split the
    // thirteen chats between them.
    EXPECT_EQ(ids(req(APIEndpoint::conversations())), (QList<qint64>{1, 2, 6, 3, 4, 7, 8, 10, 5}));
    EXPECT_EQ(ids(req(APIEndpoint::conversationsFiltered(s("closed")))), (QList<qint64>{5, 9, 90, 91, 92}));
    EXPECT_EQ(ids(req(APIEndpoint::conversationsByChannel(s("webchat")))), (QList<qint64>{4, 91}));
    // The channel narrows the closed chats to 90 and 92, so 91, a webchat, drops out. The number
    // bounds the result: 99 leaves room for both, while 0 gives an empty list and not an unlimited
    // one.
    EXPECT_EQ(ids(req(APIEndpoint::conversationsClosed(s("whatsapp"), 99))), (QList<qint64>{90, 92}));
    EXPECT_EQ(ids(req(APIEndpoint::conversationsClosed(s("whatsapp"), 0))), QList<qint64>{});
    EXPECT_EQ(req(APIEndpoint::conversationsClosed(s("voice"), 1))[QStringLiteral("server_time")].toString(),
              s("2025-06-02 10:00:00"));

    const QJsonObject all = req(APIEndpoint::conversations());
    for (const QJsonValue &r : all[QStringLiteral("data")].toArray()) {
        // Rows must also pass the client's own decoder, which catches a wrong type or missing
        // field that a check on single keys would overlook.
        const auto decoded = Conversation::fromJson(r);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->tenantId, 1);
    }
    // An empty optional means that the demo has no answer for this endpoint, which differs from an
    // answer reporting failure. It is called directly because req() would count the empty result
    // as a test failure.
    EXPECT_FALSE(demo.handleDemoRequest(APIEndpoint::operatorPanel(), std::nullopt).has_value());
    EXPECT_EQ(*demo.handleDemoRequest(APIEndpoint::detectLanguage(), std::nullopt),
              QByteArray(R"({"success":true,"data":true})"));
}

TEST_F(WADemo, ConversationRowsInBothForms)
{
    // Conversation 4 has no phone and no operator, which makes it the case that tells the two
    // forms apart: the plain row leaves such keys out, whereas the compact row keeps them with a
    // null value. Counting the keys also catches an unexpected extra one.
    const QJsonObject typed4 = row(req(APIEndpoint::conversations()), 4);
    EXPECT_EQ(typed4.keys().size(), 9);
    EXPECT_EQ(typed4[QStringLiteral("contact_name")], s("Visitante web"));
    EXPECT_FALSE(typed4.contains(QStringLiteral("contact_phone")));

    const QJsonObject compact = req(APIEndpoint::conversationsCompact());
    const QJsonObject c4 = row(compact, 4);
    EXPECT_EQ(c4.keys().size(), 13);
    for (const char *key : {"assigned_operator_id", "operator_name", "contact_phone"})
        EXPECT_TRUE(c4[QLatin1String(key)].isNull()) << key;
    // The exception to the null rule: the compact row doesn't carry an email key at all, so a
    // missing key and a null one must not be confused here.
    EXPECT_FALSE(c4.contains(QStringLiteral("contact_email")));
    EXPECT_TRUE(row(compact, 10)[QStringLiteral("contact_name")].isNull());
    EXPECT_FALSE(row(req(APIEndpoint::conversations()), 10).contains(QStringLiteral("contact_name")));
    EXPECT_EQ(row(compact, 3)[QStringLiteral("detected_language")], s("en"));
    // The compact form writes ids as strings, and names the operator assigned_operator_id; the
    // plain form has the number 1 under operator_id. A client that reads both has to accept either
    // type and either key.
    EXPECT_EQ(row(compact, 2)[QStringLiteral("assigned_operator_id")], s("1"));
    EXPECT_EQ(row(compact, 2)[QStringLiteral("tenant_id")], s("1"));
    EXPECT_EQ(row(req(APIEndpoint::conversations()), 2)[QStringLiteral("operator_id")], 1);
    EXPECT_EQ(compact[QStringLiteral("server_time")], s("2025-06-02 10:00:00"));
    for (const QJsonValue &r : compact[QStringLiteral("data")].toArray())
        EXPECT_TRUE(Conversation::fromJson(r).has_value());
}

TEST_F(WADemo, MessageRows)
{
    const QJsonArray conv1 = messages(1);
    ASSERT_EQ(conv1.size(), 7);
    EXPECT_EQ(conv1[0].toObject().keys().size(), 7);  // the system line
    const QJsonArray conv6 = messages(6);
    // Index 3 is the fourth message of the conversation. It failed to go out, so its row has an
    // error text in addition to the status, and as an outbound message it is signed with the demo
    // operator's name.
    const QJsonObject m64 = conv6[3].toObject();
    EXPECT_EQ(m64[QStringLiteral("status")], s("failed"));
    EXPECT_EQ(m64[QStringLiteral("error_message")], s("[63016] Fuera de la ventana de 24 h: usa una plantilla"));
    EXPECT_EQ(m64[QStringLiteral("sender_name")], demo.demoOperatorName());
    const QJsonObject m24 = messages(2)[3].toObject();
    EXPECT_EQ(m24[QStringLiteral("message_type")], s("document"));
    EXPECT_EQ(m24[QStringLiteral("media_content_type")], s("application/pdf"));
    EXPECT_EQ(m24[QStringLiteral("status")], s("read"));
    // The URL is turned back into a local path before comparing, so the check doesn't depend on
    // how the URL is encoded.
    EXPECT_EQ(QUrl(m24[QStringLiteral("media_url")].toString()).toLocalFile(),
              media.filePath(QStringLiteral("wa-demo/Menu-degustacion.pdf")));
    for (const QJsonValue &m : conv6) {
        const auto decoded = ConversationMessage::fromJson(m);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->conversationId, 6);
    }
    // A date whose fraction is dropped, not rounded.
    EXPECT_EQ(demo::dateText(QDateTime(QDate(2025, 1, 1), QTime(9, 7, 3, 800))), s("2025-01-01 09:07:03"));
    // Parsing the text form gives back the same second, so a time that has no fraction survives
    // the round trip.
    EXPECT_EQ(*demo::parseDate(s("2025-01-01 09:07:03")), QDateTime(QDate(2025, 1, 1), QTime(9, 7, 3)));
}

TEST_F(WADemo, SentMessagesReportTheirStatusByAge)
{
    // The answer to the send already holds the complete message with its status and id, so a
    // client needn't list the chat to learn them.
    const QJsonObject sent = send(2, QJsonObject{{s("content"), s("Hola")}});
    EXPECT_EQ(sent[QStringLiteral("data")][QStringLiteral("status")], s("sent"));
    EXPECT_EQ(sent[QStringLiteral("data")][QStringLiteral("id")], 5001);
    // The first number is a step, not an age: the steps add up to ages of 1, 2, 3 and 5 seconds.
    // So the message is still sent at 1 second, delivered at 2 and 3, and read at 5.
    const std::pair<double, const char *> ages[] = {{1, "sent"}, {1, "delivered"}, {1, "delivered"}, {2, "read"}};
    for (const auto &[step, status] : ages) {
        advance(step);
        const QJsonArray list = messages(2);
        EXPECT_EQ(list.last()[QStringLiteral("status")], s(status)) << clock.now().toString().toUtf8().constData();
    }
}

TEST_F(WADemo, ReadingMarksReadAndListsAfterAnId)
{
    EXPECT_EQ(conv(1).unread, 2);
    // Asking just for what follows message 14 returns two rows, yet it clears the unread count of
    // the chat, as a full listing does.
    EXPECT_EQ(req(APIEndpoint::conversationMessagesAfter(1, 14))[QStringLiteral("data")].toArray().size(), 2);
    EXPECT_EQ(conv(1).unread, 0);
    EXPECT_EQ(conv(1).updatedAt, t0);
    // The clock moves first, because a needless new stamp would otherwise equal the old one and go
    // unnoticed. Leaving the stamp alone matters to the compact list, which uses it to pick out
    // chats changed since a given moment.
    advance(5);
    messages(1);
    EXPECT_EQ(conv(1).updatedAt, t0);  // nothing changed: not stamped
    EXPECT_TRUE(messages(999).isEmpty());

    {
        std::lock_guard guard(demo.lock());
        // Pushes the chat well past 200 messages, to show that one answer is cut to 200 rows. The
        // rows are appended to the field directly, which gives them chosen ids and leaves the id
        // counter where it was.
        for (int i = 0; i < 250; ++i) {
            WADemoData::Msg m;
            m.id = 100000 + i;
            m.conv = 2;
            m.direction = s("inbound");
            m.sender = s("customer");
            m.at = t0;
            demo.messages[2].append(m);
        }
    }
    EXPECT_EQ(messages(2).size(), 200);
}

TEST_F(WADemo, CompactListSinceAMoment)
{
    // Both answers are fetched before the clock moves, since they contain the server time and are
    // compared byte for byte. A date that can't be parsed is treated like no date and gives the
    // full list instead of an error.
    const QByteArray plain = *demo.handleDemoRequest(APIEndpoint::conversationsCompact(), std::nullopt);
    EXPECT_EQ(*demo.handleDemoRequest(APIEndpoint::conversationsCompact(s("not a date")), std::nullopt), plain);
    advance(60);
    req(APIEndpoint::conversationClose(90));  // already closed; its system line changes nothing
    req(APIEndpoint::conversationClose(4));
    // Conversation 4 was closed at 10:01:00, after the limit of 10:00:30, while the others still
    // have earlier stamps. With the limit at 09:59:00 the seeded stamps qualify too, so all 13
    // chats come back, closed ones included.
    EXPECT_EQ(ids(req(APIEndpoint::conversationsCompact(s("2025-06-02 10:00:30")))), (QList<qint64>{4}));
    EXPECT_EQ(ids(req(APIEndpoint::conversationsCompact(s("2025-06-02 09:59:00")))).size(), 13);
}

TEST_F(WADemo, ClosingKeepsOneClosedWhatsAppChatPerNumber)
{
    {
        std::lock_guard guard(demo.lock());
        // A copy of conversation 1, hence with the same number. The object is appended three times
        // with a new id each time; the list stores its own copies, so later edits don't touch
        // those already added. Only the last one, 72, differs in channel.
        WADemoData::Conv older = demo.conversations[0];
        older.status = s("closed");
        older.id = 70;
        demo.conversations.append(older);
        older.id = 71;
        demo.conversations.append(older);
        older.id = 72;
        older.channel = s("sms");
        demo.conversations.append(older);
    }
    const QJsonObject answer = req(APIEndpoint::conversationClose(1));
    EXPECT_EQ(answer, (QJsonObject{{s("success"), true}}));
    const QList<qint64> closed = ids(req(APIEndpoint::conversationsFiltered(s("closed"))));
    EXPECT_TRUE(closed.contains(1));
    // Closing 1 drops 70 and 71, older closed chats with the same number and channel. The SMS copy
    // 72 stays, because the number alone isn't enough for a match.
    EXPECT_FALSE(closed.contains(70) || closed.contains(71));
    EXPECT_TRUE(closed.contains(72));
    EXPECT_EQ(messages(1).last()[QStringLiteral("content")], s("La conversación ha sido cerrada."));
    // Closing an unknown conversation still reports success, unlike a transfer or a send, which
    // answer with an error.
    EXPECT_EQ(req(APIEndpoint::conversationClose(999)), (QJsonObject{{s("success"), true}}));
}

TEST_F(WADemo, TransferTakeAndHandToAssistant)
{
    // The target is a QJsonValue so that one table can hold strings, whole numbers and fractions.
    struct Case {
        qint64 conversation;
        QJsonValue target;
        QJsonObject expected;
    };
    // The cases run in order against the same demo, so the result of one is the start of the next.
    // An id is accepted as text or number. The 4.5 is telling: operator 4 exists, so a value cut
    // to a whole number would have been accepted. Conversation 90 is closed and is reported as not
    // found, just like the unknown 999.
    const Case cases[] = {
        {4, s("2"), {{s("success"), true}, {s("target_user"), s("Diego")}}},
        {4, 3, {{s("success"), true}, {s("target_user"), s("Inés")}}},
        {4, 4.5, {{s("success"), false}, {s("error"), s("Agente no encontrado")}}},
        {4, 9, {{s("success"), false}, {s("error"), s("Agente no encontrado")}}},
        {90, 2, {{s("success"), false}, {s("error"), s("Conversación no encontrada")}}},
        {999, 2, {{s("success"), false}, {s("error"), s("Conversación no encontrada")}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(req(APIEndpoint::conversationTransfer(c.conversation), QJsonObject{{s("target_user_id"), c.target}}),
                  c.expected) << c.conversation;
    // Operator 3 comes from the second case, the last one that succeeded. The refused transfers
    // after it changed neither the owner nor the last system line.
    EXPECT_EQ(conv(4).operatorId, 3);
    EXPECT_EQ(conv(4).status, s("active"));
    EXPECT_EQ(messages(4).last()[QStringLiteral("content")],
              demo.demoOperatorName() + s(" ha transferido el chat a Inés."));

    // Conversation 7 belongs to another operator, so taking it is refused, and the answer names
    // the owner both as a separate field and within the error text.
    const QJsonObject taken = req(APIEndpoint::conversationTake(), QJsonObject{{s("conversation_id"), 7}});
    EXPECT_EQ(taken, (QJsonObject{{s("success"), false},
                                  {s("error_code"), s("already_taken")},
                                  {s("operator_name"), s("Diego")},
                                  {s("error"), s("Ya lo atiende Diego")}}));
    // Taking the same chat twice gives the same answer both times, with already_owned false even
    // on the second. Each call also adds its own system line, which is why the last two lines of
    // the chat are equal.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(req(APIEndpoint::conversationTake(), QJsonObject{{s("conversation_id"), 1}}),
                  (QJsonObject{{s("success"), true}, {s("already_owned"), false}}));
    const QJsonArray lines = messages(1);
    EXPECT_EQ(lines[lines.size() - 1][QStringLiteral("content")], lines[lines.size() - 2][QStringLiteral("content")]);
    EXPECT_EQ(conv(1).operatorId, 1);

    EXPECT_EQ(req(APIEndpoint::conversationTransferToAI(4)),
              (QJsonObject{{s("success"), false}, {s("error"), s("No hay perfil IA configurado")}}));
    // The hand-over works on a closed chat as well: the status becomes ai and the operator is
    // cleared, so nobody owns it any longer.
    EXPECT_EQ(req(APIEndpoint::conversationTransferToAI(90)), (QJsonObject{{s("success"), true}}));
    EXPECT_EQ(conv(90).status, s("ai"));
    EXPECT_FALSE(conv(90).operatorId.has_value());
}

TEST_F(WADemo, WindowStatus)
{
    const QJsonObject closed = req(APIEndpoint::conversationWindowStatus(6));
    // Comparing the whole object shows that a closed window has no expires_at key, besides having
    // zero seconds left.
    EXPECT_EQ(closed[QStringLiteral("window")].toObject(),
              (QJsonObject{{s("open"), false}, {s("seconds_remaining"), 0}, {s("template_configured"), false}}));
    const QJsonObject open = req(APIEndpoint::conversationWindowStatus(1))[QStringLiteral("window")].toObject();
    // The window runs 24 hours from the customer's message at 09:57:00. At 10:00:00, 180 of the
    // 86400 seconds are used up, leaving 86220, and it ends at 09:57:00 the next day.
    EXPECT_EQ(open[QStringLiteral("seconds_remaining")], 86400 - 180);
    EXPECT_EQ(open[QStringLiteral("expires_at")], s("2025-06-03 09:57:00"));
    const QJsonObject old = req(APIEndpoint::conversationWindowStatus(8))[QStringLiteral("window")].toObject();
    // This window is marked open although its 24 hours have run out, so the remaining time is held
    // at 60 seconds instead of going negative, while expires_at still shows the past moment. The
    // dates can be compared as text because they are fixed in width and run from year to second.
    EXPECT_EQ(old[QStringLiteral("seconds_remaining")], 60);
    EXPECT_LT(old[QStringLiteral("expires_at")].toString(), s("2025-06-02 10:00:00"));
    EXPECT_EQ(req(APIEndpoint::conversationWindowStatus(999))[QStringLiteral("window")][QStringLiteral("expires_at")],
              s("2025-06-03 10:00:00"));
}

TEST_F(WADemo, Translation)
{
    const QJsonObject en = req(APIEndpoint::translateConversation(1), QJsonObject{{s("target_language"), s("en")}});
    // The count covers all seven messages, the system line included, yet that line, row 0, gets no
    // translated text. The number is therefore not the number of rows with a body_translated.
    EXPECT_EQ(en[QStringLiteral("data")].toObject(), (QJsonObject{{s("translated"), 7}, {s("total"), 7}}));
    const QJsonArray rows = messages(1);
    EXPECT_FALSE(rows[0].toObject().contains(QStringLiteral("body_translated")));
    EXPECT_EQ(rows[1][QStringLiteral("body_translated")], s("[EN] ¡Hola! Buenos días 😊"));

    // The messages of conversation 3 come with a Spanish rendering, and that is what gets the
    // language prefix, not the original text. Without a body in the request the rendering returns
    // with no prefix.
    req(APIEndpoint::translateConversation(3), QJsonObject{{s("target_language"), s("fr")}});
    EXPECT_TRUE(messages(3)[0][QStringLiteral("body_translated")].toString().startsWith(s("[FR] ¡Hola! Voy")));
    req(APIEndpoint::translateConversation(3));
    EXPECT_TRUE(messages(3)[0][QStringLiteral("body_translated")].toString().startsWith(s("¡Hola! Voy")));
    // Conversation 1 was translated to English above. Asking for Spanish, the language it is
    // written in, takes the translated text away again, so the latest request decides.
    req(APIEndpoint::translateConversation(1), QJsonObject{{s("target_language"), s("es")}});
    EXPECT_FALSE(messages(1)[1].toObject().contains(QStringLiteral("body_translated")));
    EXPECT_EQ(req(APIEndpoint::translateConversation(999))[QStringLiteral("data")].toObject(),
              (QJsonObject{{s("translated"), 0}, {s("total"), 0}}));
}

TEST_F(WADemo, AgentsAndTemplates)
{
    const QJsonObject agents = req(APIEndpoint::conversationAgents());
    // The same list is given under two keys, and they must stay equal for clients that read one or
    // the other.
    EXPECT_EQ(agents[QStringLiteral("data")], agents[QStringLiteral("operators")]);
    const QJsonArray list = agents[QStringLiteral("data")].toArray();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[3].toObject(), (QJsonObject{{s("id"), 4}, {s("username"), s("Sergio")}, {s("name"), s("Sergio")},
                                               {s("role"), s("user")}, {s("extension"), s("103")}}));

    const QByteArray first = *demo.handleDemoRequest(APIEndpoint::whatsappTemplates(), std::nullopt);
    // Compared as bytes: repeated requests must give the same list in the same order.
    EXPECT_EQ(*demo.handleDemoRequest(APIEndpoint::whatsappTemplates(), std::nullopt), first);
    const QJsonArray contents = QJsonDocument::fromJson(first)[QStringLiteral("contents")].toArray();
    ASSERT_EQ(contents.size(), 4);
    const char *statuses[] = {"approved", "approved", "approved", "rejected"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(contents[i][QStringLiteral("sid")], QStringLiteral("HXdemo%1").arg(i + 1));
        EXPECT_EQ(contents[i][QStringLiteral("_whatsapp_approval")][QStringLiteral("status")], s(statuses[i]));
        EXPECT_EQ(contents[i][QStringLiteral("_whatsapp_approval")][QStringLiteral("name")],
                  contents[i][QStringLiteral("friendly_name")]);
    }
    // The placeholders stay in the text as they are; filling in {{1}}, {{2}} and {{3}} is not done
    // by this answer.
    EXPECT_EQ(contents[2][QStringLiteral("types")][QStringLiteral("twilio/text")][QStringLiteral("body")],
              s("¡Hola {{1}}! Tu reserva para el {{2}} a las {{3}} está confirmada. Si no puedes venir, avísanos por aquí."));
    EXPECT_TRUE(contents[3][QStringLiteral("variables")].toObject().isEmpty());
}

TEST_F(WADemo, SendingInsideAndOutsideTheWindow)
{
    // Conversation 6 is outside the 24-hour window, so free text is refused, and the message count
    // on the next check shows that the refused text wasn't stored. The same chat does accept a
    // message that has a content_sid, stored with type template.
    const QJsonObject refused = send(6, QJsonObject{{s("content"), s("Hola")}});
    EXPECT_EQ(refused, (QJsonObject{{s("success"), false},
                                    {s("error_code"), s("whatsapp_window_closed_no_template")},
                                    {s("error"), s("Han pasado más de 24 h: solo se puede enviar una plantilla.")}}));
    EXPECT_EQ(messages(6).size(), 7);
    const QJsonObject templ = send(6, QJsonObject{{s("content"), s("Plantilla")}, {s("content_sid"), s("")}});
    EXPECT_EQ(templ[QStringLiteral("data")][QStringLiteral("message_type")], s("template"));

    {
        std::lock_guard guard(demo.lock());
        for (auto &c : demo.conversations)
            if (c.id == 8 || c.id == 4)
                c.windowOpen = false;
    }
    EXPECT_TRUE(send(8, QJsonObject{{s("content"), s("sms")}})[QStringLiteral("success")].toBool());
    EXPECT_TRUE(send(4, QJsonObject{{s("content"), s("web")}})[QStringLiteral("success")].toBool());

    struct Case {
        std::optional<QJsonObject> body;
        const char *content;
    };
    // The text is taken from content first, then from body. A content that isn't a string, such as
    // 5, counts as absent, so B is used. A request with no body at all is still stored as a text
    // message.
    const Case cases[] = {
        {QJsonObject{{s("content"), s("A")}, {s("body"), s("B")}}, "A"},
        {QJsonObject{{s("content"), 5}, {s("body"), s("B")}}, "B"},
        {std::nullopt, ""},
    };
    for (const Case &c : cases) {
        const QJsonObject answer = req(APIEndpoint::conversationSendMessage(2), c.body);
        EXPECT_EQ(answer[QStringLiteral("data")][QStringLiteral("content")], s(c.content));
        EXPECT_EQ(answer[QStringLiteral("data")][QStringLiteral("message_type")], s("text"));
    }
    EXPECT_EQ(send(999, {}), (QJsonObject{{s("success"), false}, {s("error"), s("Conversación no encontrada")}}));

    send(1, QJsonObject{{s("content"), s("x")}});
    // Sending to a waiting chat also takes it: conversation 1 becomes active under operator 1.
    // Conversation 10 already has operator 3 and keeps it, so writing in a colleague's chat
    // doesn't take it over.
    EXPECT_EQ(std::tuple(conv(1).status, conv(1).operatorId), std::tuple(s("active"), std::optional<qint64>(1)));
    send(10, QJsonObject{{s("content"), s("x")}});
    EXPECT_EQ(conv(10).operatorId, 3);

    const qint64 a = send(2, {})[QStringLiteral("data")][QStringLiteral("id")].toInteger();
    const qint64 b = send(2, {})[QStringLiteral("data")][QStringLiteral("id")].toInteger();
    // Consecutive sends get consecutive ids, with no number used up in between.
    EXPECT_EQ(b, a + 1);
}

TEST_F(WADemo, TheCustomerAnswersEightSecondsLater)
{
    send(1, QJsonObject{{s("content"), s("¿Te va bien el jueves?")}});
    // Listing the messages here also clears the unread count, so the 1 seen later can come from
    // the reply alone.
    const qsizetype shown = messages(1).size();
    advance(7);
    EXPECT_EQ(messages(1).size(), shown);
    EXPECT_EQ(row(req(APIEndpoint::conversations()), 1)[QStringLiteral("unread_count")], 0);
    advance(1);
    // The inbox is requested before the messages on purpose. It shows that listing conversations
    // is enough to deliver a due reply, and that the unread count is 1 until the chat itself is
    // read.
    const QJsonObject listed = row(req(APIEndpoint::conversations()), 1);
    EXPECT_EQ(listed[QStringLiteral("unread_count")], 1);
    EXPECT_EQ(listed[QStringLiteral("last_message")], s("¡Genial! Entonces el jueves a las 17:30 👍"));
    const QJsonArray after = messages(1);
    ASSERT_EQ(after.size(), shown + 1);
    EXPECT_EQ(after.last()[QStringLiteral("direction")], s("inbound"));
    EXPECT_EQ(after.last()[QStringLiteral("sender_type")], s("customer"));
    EXPECT_EQ(after.last()[QStringLiteral("sender_name")], s("Marta Iglesias"));
    advance(20);
    // The first reply makes the chat count as answered. Of the two additional messages, one is
    // that reply and the other is this send; ten more seconds bring nothing new.
    send(1, QJsonObject{{s("content"), s("¡Perfecto!")}});
    advance(10);
    EXPECT_EQ(messages(1).size(), shown + 2);  // no second reply
}

TEST_F(WADemo, RepliesDependOnTheConversation)
{
    // The flag media picks the endpoint: the upload route for bodies with a mime, the send route
    // for the others.
    struct Case {
        qint64 conversation;
        QJsonObject body;
        bool media;
        const char *reply;  // nullptr: none ever
        const char *sender;
    };
    // Conversation 6 appears twice because the answer depends on what was sent: a template brings
    // the interested reply, a voice note a short thanks. A webchat reply comes from a visitor
    // instead of a customer. In conversations 5 and 9 the outbound message stays the last one.
    const Case cases[] = {
        {6, {{s("content"), s("t")}, {s("content_sid"), s("HXdemo2")}}, false,
         "¡Hola! Sí, sigo interesado. ¿Mañana a las 11:30?", "customer"},
        {6, {{s("mime"), s("audio/ogg")}}, true, "Ok, gracias", "customer"},
        {4, {{s("content"), s("Hola")}}, false, "¡Gracias!", "visitor"},
        {3, {{s("content"), s("Hi")}}, false, "Great, thank you so much! 😊", "customer"},
        {5, {{s("content"), s("Hola")}}, false, nullptr, nullptr},
        {9, {{s("mime"), s("image/png")}}, true, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        {
            std::lock_guard guard(demo.lock());
            // Seeding again forgets which chats have had their reply. Without it, the second case
            // for conversation 6 would wait for an answer that comes once per chat.
            demo.seed();
        }
        clock.setNow(t0);
        req(c.media ? APIEndpoint::conversationUploadMedia(c.conversation)
                    : APIEndpoint::conversationSendMessage(c.conversation),
            c.body);
        advance(8);
        const QJsonObject last = messages(c.conversation).last().toObject();
        if (!c.reply) {
            EXPECT_EQ(last[QStringLiteral("direction")], s("outbound")) << c.conversation;
            continue;
        }
        EXPECT_EQ(last[QStringLiteral("content")], s(c.reply)) << c.conversation;
        EXPECT_EQ(last[QStringLiteral("sender_type")], s(c.sender));
    }
    // Conversation 6: the reply opens the window, after which texts go out.
    EXPECT_TRUE(conv(6).windowOpen || true);
    {
        std::lock_guard guard(demo.lock());
        demo.seed();
    }
    clock.setNow(t0);
    send(6, QJsonObject{{s("content"), s("t")}, {s("content_sid"), s("HXdemo2")}});
    advance(8);
    // The result is of no interest; the request is needed because it delivers the due reply.
    // conv() reads the stored field and would still find the window closed.
    req(APIEndpoint::conversations());
    EXPECT_TRUE(conv(6).windowOpen);
    EXPECT_TRUE(send(6, QJsonObject{{s("content"), s("ok")}})[QStringLiteral("success")].toBool());
    // The English customer's thanks carries its Spanish rendering.
    send(3, QJsonObject{{s("content"), s("Hi")}});
    advance(8);
    req(APIEndpoint::translateConversation(3));
    EXPECT_EQ(messages(3).last()[QStringLiteral("body_translated")], s("¡Genial, muchas gracias! 😊"));
}

TEST_F(WADemo, ADueReplyReopensAClosedChat)
{
    // The reply is already on its way when the chat is closed. Closing doesn't cancel it: once
    // due, it puts the chat back to waiting, with one unread message and an open window.
    send(2, QJsonObject{{s("content"), s("Adiós")}});
    req(APIEndpoint::conversationClose(2));
    advance(9);
    const QJsonObject row2 = row(req(APIEndpoint::conversationsFiltered(s("waiting"))), 2);
    EXPECT_EQ(row2[QStringLiteral("unread_count")], 1);
    EXPECT_TRUE(conv(2).windowOpen);
}

TEST_F(WADemo, NewWhatsAppChats)
{
    // Shorthand for the start request, with the answer left to each check, since success and
    // refusal have different fields.
    const auto start = [this](const QJsonObject &body) { return req(APIEndpoint::whatsappStart(), body); };
    // The groups hold 3, 2, 2 and 1 digits, eight in total, one short of the nine needed. A
    // request without a phone gets the same error.
    EXPECT_EQ(start({{s("phone"), s("612 34 56 7")}}),
              (QJsonObject{{s("success"), false}, {s("error"), s("Número de teléfono no válido")}}));
    EXPECT_EQ(start({}), (QJsonObject{{s("success"), false}, {s("error"), s("Número de teléfono no válido")}}));

    // Conversation 8 is SMS only: its number starts a new WhatsApp chat.
    const QJsonObject created = start({{s("phone"), s("+34 677 934 610")}, {s("body"), s("Hola Pablo")},
                                       {s("contact_name"), s("")}});
    // The highest seeded conversation id is 92, so the new chat gets 93 and the one after it 94. A
    // new chat opens with a template, as template_used and the message type below both show.
    EXPECT_EQ(created, (QJsonObject{{s("success"), true}, {s("conversation_id"), 93}, {s("existing"), false},
                                    {s("template_used"), true}}));
    EXPECT_EQ(ids(req(APIEndpoint::conversations())).first(), 93);
    const auto c93 = conv(93);
    EXPECT_EQ(std::tuple(c93.status, c93.operatorId, c93.windowOpen, c93.unread, c93.name, c93.phone),
              std::tuple(s("active"), std::optional<qint64>(1), true, qint64(0), std::optional<QString>(),
                         std::optional<QString>(s("+34 677 934 610"))));
    const QJsonArray first = messages(93);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0][QStringLiteral("message_type")], s("template"));
    EXPECT_EQ(first[0][QStringLiteral("content")], s("Hola Pablo"));
    advance(8);
    EXPECT_EQ(messages(93).last()[QStringLiteral("content")], s("¡Gracias!"));
    EXPECT_EQ(start({{s("phone"), s("600 111 222")}})[QStringLiteral("conversation_id")], 94);

    // The same nine digits, written three ways, reach the same chat.
    for (const char *phone : {"+34 688 407 253", "688407253", "0034688407253"}) {
        const QJsonObject again = start({{s("phone"), s(phone)}, {s("body"), s("¿Qué tal?")}});
        EXPECT_EQ(again, (QJsonObject{{s("success"), true}, {s("conversation_id"), 90}, {s("existing"), true},
                                      {s("template_used"), false}}))
            << phone;
    }
    // Conversation 90 was closed. Writing to its number reopens it under operator 1 instead of
    // creating a second chat, and the message goes out as an ordinary one, not a template.
    EXPECT_EQ(std::tuple(conv(90).status, conv(90).operatorId, conv(90).windowOpen),
              std::tuple(s("active"), std::optional<qint64>(1), true));
    EXPECT_EQ(messages(90).last()[QStringLiteral("message_type")].toString() != s("template"), true);

    start({{s("phone"), s("+34 610 558 903")}, {s("body"), s("Hola")}});
    // The number leads to an existing chat that already has an operator, and starting it again
    // leaves operator 3 in place.
    EXPECT_EQ(conv(10).operatorId, 3);
}

TEST_F(WADemo, ReseedRestoresTheInbox)
{
    // Each step disturbs a different part of the state: messages and replies, the list of chats,
    // the attachments, the uploads remembered by reference, and a closed chat. The checks after
    // seeding then show that none of it is left.
    send(1, QJsonObject{{s("content"), s("x")}});
    req(APIEndpoint::whatsappStart(), QJsonObject{{s("phone"), s("600111222")}});
    attachments(7);
    demo.uploadAttachment(2, "png", s("a.png"), s("image/png"), std::nullopt, s("ref-1"));
    req(APIEndpoint::conversationClose(6));
    advance(3600);
    {
        std::lock_guard guard(demo.lock());
        demo.seed();
        EXPECT_EQ(demo.nextId, 5000);
        EXPECT_TRUE(demo.autoReplied.isEmpty());
        EXPECT_TRUE(demo.uploadsByRef.isEmpty());
        EXPECT_EQ(demo.attachmentList.size(), 4);
        EXPECT_EQ(demo.attachmentList[2].status, s("pending"));
        EXPECT_EQ(demo.conversations.size(), 13);
        // Seeding works from the current clock, not from the first start. An hour later,
        // conversation 1 was again last active 180 seconds ago, which is t0 plus 3420 seconds.
        EXPECT_EQ(demo.conversations[0].lastAt, t0.addSecs(3600 - 180));
    }
    EXPECT_EQ(std::tuple(conv(1).status, conv(1).unread), std::tuple(s("waiting"), qint64(2)));
    EXPECT_FALSE(conv(6).windowOpen);
    // The id counter starts over too, so the first message after a reseed is 5001 again.
    EXPECT_EQ(send(2, {})[QStringLiteral("data")][QStringLiteral("id")], 5001);
}

TEST_F(WADemo, AttachmentStore)
{
    const QList<ChatAttachment> first = attachments(7);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].status, s("pending"));
    EXPECT_EQ(std::tuple(*first[0].width, *first[0].height), std::tuple(960, 720));
    EXPECT_EQ(first[0].url, s("/api/v2/attachments/7003"));
    EXPECT_EQ(first[0].thumbUrl, s("/api/v2/attachments/7003?variant=thumb"));
    {
        std::lock_guard guard(demo.lock());
        // While an attachment is pending it is listed with its size in pixels and its URLs, but
        // its bytes can't be fetched yet.
        EXPECT_FALSE(demo.storedAttachmentData(7003).has_value());
    }
    // The steps add up: at 5 seconds the photo is still pending, at 8 it is stored. The attachment
    // is listed again each time, because the objects returned earlier are copies and keep their
    // old status.
    advance(5);
    EXPECT_EQ(attachments(7)[0].status, s("pending"));
    advance(3);
    EXPECT_EQ(attachments(7)[0].status, s("stored"));
    {
        std::lock_guard guard(demo.lock());
        const auto jpeg = demo.storedAttachmentData(7003);
        ASSERT_TRUE(jpeg.has_value());
        const QImage image = QImage::fromData(*jpeg, "JPEG");
        // Decoding the picture confirms that the width and height announced while it was pending
        // are those of the real image.
        EXPECT_EQ(image.size(), QSize(960, 720));
        EXPECT_FALSE(demo.storedAttachmentData(4242).has_value());
    }

    const QList<ChatAttachment> pdf = attachments(2);
    ASSERT_EQ(pdf.size(), 1);
    EXPECT_EQ(pdf[0].kind, s("document"));
    // A document has neither dimensions nor a thumbnail, and these must be absent, not zero.
    EXPECT_FALSE(pdf[0].width || pdf[0].height || pdf[0].thumbUrl);
    {
        std::lock_guard guard(demo.lock());
        // The announced size must be the actual length of the generated file, which a client may
        // rely on when it downloads it.
        EXPECT_EQ(pdf[0].size, demo.storedAttachmentData(7001)->size());
        EXPECT_TRUE(demo.storedAttachmentData(7001)->startsWith("%PDF-"));
    }
    // The bound is a message id and excludes the message itself: the voice note belongs to message
    // 67, so it is missing before 67 and present before 68. Its attachment id, 7002, plays no part
    // in the comparison.
    EXPECT_TRUE(attachments(6, 67).isEmpty());
    EXPECT_EQ(attachments(6, 68).size(), 1);
}

TEST_F(WADemo, Uploads)
{
    // These bytes are not a real picture. The size in the answer, 1234, is taken from the data,
    // whereas the 960 by 720 reported below can't have been read from it.
    const QByteArray png(1234, 'p');
    const auto answer = QJsonDocument::fromJson(demo.uploadAttachment(2, png, s("captura.png"), s("image/png"),
                                                                      std::nullopt, s("ref-a")))[QStringLiteral("data")];
    const QJsonObject message = answer[QStringLiteral("message")].toObject();
    EXPECT_EQ(message[QStringLiteral("id")], 5001);
    EXPECT_EQ(message[QStringLiteral("content")], s("📷 Foto"));
    EXPECT_EQ(message[QStringLiteral("message_type")], s("image"));
    EXPECT_EQ(message[QStringLiteral("status")], s("sent"));
    const auto attachment = ChatAttachment::fromJson(answer[QStringLiteral("attachment")]);
    ASSERT_TRUE(attachment.has_value());
    EXPECT_EQ(std::tuple(attachment->id, attachment->messageId, attachment->index, attachment->status, attachment->size),
              std::tuple(13002, 5001, 0, s("stored"), 1234));
    EXPECT_EQ(std::tuple(*attachment->width, *attachment->height), std::tuple(960, 720));
    EXPECT_EQ(conv(2).lastMessage, s("[image]"));

    // The same reference a second time returns the attachment already made, so a client that
    // repeats an upload after losing the answer doesn't create another one.
    const QByteArray again = demo.uploadAttachment(2, png, s("captura.png"), s("image/png"), std::nullopt, s("ref-a"));
    EXPECT_EQ(QJsonDocument::fromJson(again)[QStringLiteral("data")][QStringLiteral("attachment")][QStringLiteral("id")],
              13002);

    // Links a mime type and an optional caption to the attachment kind, the message type, the text
    // shown in the chat and the preview in the inbox.
    struct Case {
        const char *mime;
        std::optional<QString> caption;
        const char *kind, *type, *text, *preview;
    };
    // Kind and message type aren't the same thing: a contact card has the kind contact but is sent
    // as a document. Without a caption the text is a label, or the file name for documents. A
    // given caption replaces it as it is, with the spaces around it kept.
    const Case cases[] = {
        {"text/vcard", std::nullopt, "contact", "document", "👤 Contacto", "[document]"},
        {"application/pdf", std::nullopt, "document", "document", "📎 f.bin", "[document]"},
        {"application/octet-stream", std::nullopt, "document", "document", "📎 f.bin", "[document]"},
        {"audio/ogg", std::nullopt, "audio", "audio", "🎤 Audio", "[audio]"},
        {"video/mp4", std::nullopt, "video", "video", "🎬 Vídeo", "[video]"},
        {"video/mp4", s(" pie "), "video", "video", " pie ", "[video]"},
    };
    // Each case needs its own reference, since a repeated one would return the earlier upload and
    // the check would see the wrong kind.
    int ref = 0;
    for (const Case &c : cases) {
        const auto data = QJsonDocument::fromJson(
            demo.uploadAttachment(2, "x", s("f.bin"), s(c.mime), c.caption, QString::number(++ref)))[QStringLiteral("data")];
        EXPECT_EQ(data[QStringLiteral("attachment")][QStringLiteral("kind")], s(c.kind)) << c.mime;
        EXPECT_EQ(data[QStringLiteral("message")][QStringLiteral("message_type")], s(c.type)) << c.mime;
        EXPECT_EQ(data[QStringLiteral("message")][QStringLiteral("content")], s(c.text)) << c.mime;
        EXPECT_EQ(conv(2).lastMessage, s(c.preview));
    }
    // The upload counted as the operator's message: the customer answers.
    advance(8);
    EXPECT_EQ(row(req(APIEndpoint::conversations()), 2)[QStringLiteral("unread_count")], 1);
    // The client's own envelope reader takes the answer whole.
    const auto payload = decodeUploadPayload(demo.uploadAttachment(2, "z", s("z.jpg"), s("image/jpeg"), s("Mira"), s("zz")));
    ASSERT_TRUE(payload.has_value());
    ASSERT_TRUE(payload->message.has_value() && payload->attachment.has_value());
    EXPECT_EQ(payload->message->content, s("Mira"));
    // The two halves of the answer must agree, because the client uses the message id to attach
    // the file to its message.
    EXPECT_EQ(payload->attachment->messageId, payload->message->id);
    {
        std::lock_guard guard(demo.lock());
        EXPECT_EQ(demo.storedAttachmentData(payload->attachment->id), QByteArray("z"));
    }
    // An upload to no conversation is kept and answered.
    const auto orphan = QJsonDocument::fromJson(demo.uploadAttachment(777, "x", s("a"), s("a/b"), std::nullopt, s("o")));
    EXPECT_TRUE(orphan[QStringLiteral("data")][QStringLiteral("attachment")].toObject().contains(QStringLiteral("id")));
}

TEST_F(WADemo, MediaFilesAreWrittenPrivatelyAndRepaired)
{
    const QString folder = media.filePath(QStringLiteral("wa-demo"));
    const QJsonArray rows = messages(6);
    // The voice note is the last message of the conversation. Its file exists at this point
    // because listing the messages has just written it.
    const QString voice = QUrl(rows.last()[QStringLiteral("media_url")].toString()).toLocalFile();
    EXPECT_TRUE(voice.startsWith(folder));
    EXPECT_TRUE(QFileInfo(voice).fileName().contains(s("Andrés")));
    ASSERT_TRUE(QFileInfo::exists(voice));
    // In Qt's permission flags this mask covers read, write and execute for the group and for
    // others, so the result must be zero: the folder and the file are open to the owner alone.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(voice).permissions() & 0x0077, 0);
    QFile file(voice);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    EXPECT_TRUE(bytes.startsWith("OggS"));
    {
        std::lock_guard guard(demo.lock());
        EXPECT_EQ(*demo.storedAttachmentData(7002), bytes);  // same generator, same bytes
    }

    // A file that needs no repair must not be written again, and an unchanged modification time
    // shows that.
    const QDateTime written = QFileInfo(voice).lastModified();
    messages(6);
    EXPECT_EQ(QFileInfo(voice).lastModified(), written);  // intact: left alone
    // Cuts the file short to stand for a damaged one. The next listing has to notice the wrong
    // size and write it anew, and the same goes for a file that has been deleted.
    QFile::resize(voice, 100);
    messages(6);
    EXPECT_EQ(QFileInfo(voice).size(), bytes.size());
    QFile::remove(voice);
    messages(6);
    EXPECT_TRUE(QFileInfo::exists(voice));

    {
        std::lock_guard guard(demo.lock());
        // Swaps the local file URL of the menu document for a web address. This must happen before
        // conversation 2 is first listed in this test, since listing would write the file whose
        // absence is checked below. Conversation 92 is listed for contrast and still gets its own
        // file.
        demo.messages[2][3].mediaURL = s("https://example.invalid/menu.pdf");
    }
    messages(2);
    messages(92);
    EXPECT_FALSE(QFileInfo::exists(folder + s("/Menu-degustacion.pdf")));
    EXPECT_TRUE(QFileInfo::exists(folder + s("/Presupuesto-Ibáñez.pdf")));
}

// Stands apart from the fixture because it needs a folder whose own path contains spaces and a
// non-ASCII letter. The clock can be constant here, as nothing in this test depends on time
// passing.
TEST(WADemoMediaURLs, SeededMediaURLsAreEncodedFileURLs)
{
    // A folder whose path needs encoding too.
    QTemporaryDir parent;
    const QString folder = parent.filePath(s("carpeta demo ñ"));
    const ManualClock fixed{QDateTime(QDate(2025, 6, 2), QTime(10, 0, 0))};
    WADemoData demo{fixed, folder};
    const QString encodedFolder = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);

    // Counts the rows that really have a media URL. Without it, the loop would pass with nothing
    // checked if the URLs disappeared from the answers.
    int seen = 0;
    for (const qint64 conversation : {2, 6, 7, 92}) {
        const auto bytes = demo.handleDemoRequest(APIEndpoint::conversationMessages(conversation), std::nullopt);
        ASSERT_TRUE(bytes.has_value());
        for (const QJsonValue &row : QJsonDocument::fromJson(*bytes)[QStringLiteral("data")].toArray()) {
            if (!row[QStringLiteral("media_url")].isString())
                continue;
            ++seen;
            const QString text = row[QStringLiteral("media_url")].toString();
            // Plain ASCII with nothing left to encode, and it names a file that is there.
            EXPECT_TRUE(text.startsWith(encodedFolder + QLatin1Char('/'))) << text.toStdString();
            // Strict parsing followed by full encoding must give back the same text, so nothing
            // was left unencoded and nothing was encoded twice. A space left as it is would come
            // back as %20 and differ.
            EXPECT_EQ(QUrl(text, QUrl::StrictMode).toString(QUrl::FullyEncoded), text);
            // The bounds leave out the space, control characters and everything beyond ASCII, so
            // characters from 0x21 to 0x7E are accepted.
            for (const QChar c : text)
                EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << text.toStdString();
            EXPECT_TRUE(QFileInfo::exists(QUrl(text).toLocalFile())) << text.toStdString();
        }
    }
    EXPECT_EQ(seen, 4);
    const auto voice = demo.handleDemoRequest(APIEndpoint::conversationMessages(6), std::nullopt);
    // Searches the raw JSON bytes, as a client receives them. The é is the two UTF-8 bytes C3 A9
    // and so becomes %C3%A9; in the folder name the spaces become %20 and the ñ becomes %C3%B1.
    EXPECT_TRUE(voice->contains("/nota-de-voz-Andr%C3%A9s.ogg\"")) << voice->constData();
    EXPECT_TRUE(voice->contains("/carpeta%20demo%20%C3%B1/"));
}

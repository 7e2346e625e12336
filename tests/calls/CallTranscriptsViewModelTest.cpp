// The transcripts browser's model against the backend stand-in: the two
// list requests, their merge and order, failures, and message paging.
#include "api/APIClient.h"
#include "calls/CallTranscriptsViewModel.h"
#include "support/BackendServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the transcripts model through a real API client against a simulated server whose answers
// come from the fixture's fields. Both list requests share one route and are told apart by the
// `status` parameter; the message route cuts pages by `after_id` and notes each cursor it was
// asked for. A test sets the rows, statuses or page settings, lets load() or select() run to its
// end with QCoro::waitFor, then compares the model's state and the requests that arrived. The
// fields are read at request time, so changing them between two calls changes what the next one
// gets.
const QString listRoute = u"/api/conversations.php?action=conversations"_s;
const QString messagesRoute = u"/api/conversations.php?action=messages"_s;

// last_message_at is left out unless given, so such a conversation can only be placed by its
// creation time.
QJsonObject conversation(qint64 id, const QString &channel, QStringView created,
                         std::optional<QString> lastAt = std::nullopt, int unread = 0)
{
    QJsonObject o{{u"id"_s, id},           {u"tenant_id"_s, 3},       {u"channel"_s, channel},
                  {u"status"_s, u"closed"_s}, {u"created_at"_s, created.toString()}, {u"unread_count"_s, unread}};
    if (lastAt)
        o.insert(u"last_message_at"_s, *lastAt);
    return o;
}

QByteArray envelope(const QJsonValue &data)
{
    return QJsonDocument(QJsonObject{{u"success"_s, true}, {u"data"_s, data}}).toJson(QJsonDocument::Compact);
}

// Holds the server's answers as plain fields. In the tests, A is the list requested without a
// status and B is the closed one; each has its own rows and its own HTTP status, so either can
// fail alone.
class CallTranscriptsViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.sim().setTokens(u"tok"_s, u"refresh"_s);
        server.sim().setRestHandler([this](const BackendSim::RecordedRequest &r) -> std::optional<BackendSim::Reply> {
            const QUrlQuery query(r.url);
            if (r.route == listRoute) {
                // The mere presence of `status` marks the closed list; its value is checked by a
                // test from the recorded requests.
                const bool closed = query.hasQueryItem(u"status"_s);
                const int status = closed ? closedStatus : allStatus;
                return BackendSim::Reply{status, status == 200 ? envelope(closed ? closedRows : allRows)
                                                               : QByteArray(R"({"success":false})")};
            }
            if (r.route == messagesRoute) {
                const qint64 conversationId = query.queryItemValue(u"conversation_id"_s).toLongLong();
                // A missing after_id reads as 0, which messagesPage() takes as a request for the
                // first page.
                const qint64 after = query.queryItemValue(u"after_id"_s).toLongLong();
                // -1 stands for a request without the parameter, so a first page differs from one
                // that sent after_id=0.
                messageCursors.append(query.hasQueryItem(u"after_id"_s) ? after : -1);
                // Checked after the cursor has been noted, so the request still counts. The body
                // is a bare null, without the usual envelope.
                if (nullMessages)
                    return BackendSim::Reply{200, "null"};
                return BackendSim::Reply{200, envelope(messagesPage(conversationId, after))};
            }
            return std::nullopt;
        });
        APIClient::Config config;
        config.token = [] { return std::optional<QString>(u"tok"_s); };
        config.baseURL = [this] { return server.baseURL(); };
        config.demoActive = [] { return false; };
        config.tls = server.sslConfiguration();
        api = std::make_unique<APIClient>(config);
    }

    // `total` messages per conversation, ids from conversationId*100000+1;
    // pages of at most `served`, after the cursor (or repeating it when
    // `stuck`).
    QJsonArray messagesPage(qint64 conversationId, qint64 after) const
    {
        QJsonArray rows;
        // For conversation 5 the first id is 500001. After cursor 500200 the next page starts at
        // 500201, or at 500001 when `stuck`, which sends the same 200 rows again, ending at the
        // cursor.
        const qint64 first = conversationId * 100000 + 1;
        qint64 next = after == 0 ? first : after + 1;
        if (stuck && after != 0)
            next = after - 199;
        // Stops at the end of the conversation or at a full page, whichever comes first; past the
        // last message the page is empty.
        for (qint64 id = next; id < first + total && rows.size() < served; ++id) {
            rows.append(QJsonObject{{u"id"_s, id},
                                    {u"conversation_id"_s, conversationId},
                                    {u"sender_type"_s, id % 2 ? u"customer"_s : u"ai"_s},
                                    {u"content"_s, u"Mensaje "_s + QString::number(id)},
                                    {u"created_at"_s, u"2026-03-02 10:00:00"_s}});
        }
        return rows;
    }

    static QList<qint64> ids(const QList<Conversation> &list)
    {
        QList<qint64> out;
        for (const Conversation &c : list)
            out << c.id;
        return out;
    }

    BackendServer server;
    std::unique_ptr<APIClient> api;
    QJsonArray allRows;
    QJsonArray closedRows;
    int allStatus = 200;
    int closedStatus = 200;
    int total = 3;
    int served = 200;
    bool stuck = false;
    bool nullMessages = false;
    QList<qint64> messageCursors;
};

} // namespace

TEST_F(CallTranscriptsViewModelTest, BothListsMergedVoiceOnlyNewestFirst)
{
    allRows = {conversation(1, u"voice"_s, u"2026-03-01 09:00:00", u"2026-03-02 08:00:00"_s),
               conversation(2, u"whatsapp"_s, u"2026-03-02 11:00:00"),
               conversation(3, u"voice"_s, u"2026-03-02 07:00:00", std::nullopt, 2),
               conversation(4, u"voice"_s, u"2026-03-02 08:00:00")};
    closedRows = {conversation(1, u"voice"_s, u"2026-03-01 09:00:00", u"2026-03-02 12:00:00"_s), // A's copy wins
                  conversation(5, u"voice"_s, u"2026-03-01 23:00:00"),
                  conversation(6, u"sms"_s, u"2026-03-02 23:00:00"),
                  conversation(7, u"voice"_s, u"2026-03-02 08:00:00")}; // ties with 4: after it
    CallTranscriptsViewModel model(*api);
    QCoro::waitFor(model.load());
    // 2 and 6 are dropped for their channel. With A's copy of 1, conversations 1, 4 and 7 all
    // stand at 08:00 and keep the order they were merged in; 3 follows at 07:00, and 5, from the
    // evening before, comes last.
    EXPECT_EQ(ids(model.transcripts()), (QList<qint64>{1, 4, 7, 3, 5}));
    EXPECT_FALSE(model.loadFailed());
    EXPECT_FALSE(model.isLoading());

    // The two requests and their parameters.
    QStringList queries;
    for (const auto &r : server.sim().requests()) {
        if (r.route == listRoute) {
            QUrlQuery q(r.url);
            // Written as status|channel|compact|limit, so a parameter that was not sent leaves its
            // place empty.
            queries << q.queryItemValue(u"status"_s) + u'|' + q.queryItemValue(u"channel"_s) + u'|'
                           + q.queryItemValue(u"compact"_s) + u'|' + q.queryItemValue(u"limit"_s);
        }
    }
    // Sorted, so the test does not depend on which of the two requests arrives first.
    queries.sort();
    EXPECT_EQ(queries, (QStringList{u"closed|voice|1|200"_s, u"|voice|1|"_s}));

    // The newest is selected and its messages are there before the load ends.
    EXPECT_EQ(model.selectedId(), 1);
    ASSERT_TRUE(model.selectedConversation());
    EXPECT_EQ(model.messages().size(), 3);
    EXPECT_FALSE(model.isLoadingMessages());

    // Reading a transcript clears its dot in the list.
    ASSERT_EQ(model.transcripts()[3].unreadCount, 2);
    QCoro::waitFor(model.select(3));
    EXPECT_EQ(model.transcripts()[3].unreadCount, 0);

    // A refresh that no longer lists the selection keeps it, without a conversation.
    allRows = {conversation(4, u"voice"_s, u"2026-03-02 08:00:00")};
    closedRows = {};
    QCoro::waitFor(model.load());
    // The messages already loaded stay as well; only the conversation behind the id can no longer
    // be found.
    EXPECT_EQ(model.selectedId(), 3);
    EXPECT_FALSE(model.selectedConversation());
    EXPECT_EQ(model.messages().size(), 3);
}

TEST_F(CallTranscriptsViewModelTest, FailuresKeepTheListAndReportOnlyAnEmptyOne)
{
    CallTranscriptsViewModel model(*api);
    // Both empty: nothing selected, no failure.
    QCoro::waitFor(model.load());
    EXPECT_TRUE(model.transcripts().isEmpty());
    EXPECT_FALSE(model.loadFailed());
    EXPECT_FALSE(model.selectedId());

    // Only the first list fails, but there is nothing on screen to keep, so the failure has to
    // show.
    allStatus = 500;
    QCoro::waitFor(model.load());
    EXPECT_TRUE(model.loadFailed());
    EXPECT_FALSE(model.isLoading());

    // B failing is ignored.
    allStatus = 200;
    closedStatus = 500;
    allRows = {conversation(8, u"voice"_s, u"2026-03-02 08:00:00")};
    closedRows = {conversation(9, u"voice"_s, u"2026-03-02 09:00:00")};
    QCoro::waitFor(model.load());
    // 9 was only in the failed closed list, so it is absent. The success of the first list also
    // clears the failure left by the load before.
    EXPECT_EQ(ids(model.transcripts()), (QList<qint64>{8}));
    EXPECT_FALSE(model.loadFailed());

    // A failing with a list on screen: list unchanged, no failure shown.
    allStatus = 401;
    QCoro::waitFor(model.load());
    EXPECT_EQ(ids(model.transcripts()), (QList<qint64>{8}));
    EXPECT_FALSE(model.loadFailed());
}

TEST_F(CallTranscriptsViewModelTest, MessagesArriveInPagesOfTwoHundredAtMostTenRequests)
{
    // `cursors` lists the requests expected, in order, and `messages` how many rows the model
    // holds at the end.
    struct Case {
        const char *name;
        int total;
        bool stuck;
        QList<qint64> cursors; // -1: the first page
        int messages;
    };
    const qint64 base = 5 * 100000;
    QList<qint64> tenPages{-1};
    // Page i ends at id base + 200 * i, so the cursors after the first page run from 500200 to
    // 501800: nine, or ten requests in all.
    for (int i = 1; i < 10; ++i)
        tenPages << base + 200 * i;
    // A page short of 200 ends the paging, so 199 takes one request, while exactly 200 needs a
    // second, which comes back empty. Ten full pages give 2000 of the 2400. In the last case the
    // second page ends where the first did, so paging stops, with the rows of both pages counted.
    const Case cases[] = {
        {"199 messages", 199, false, {-1}, 199},
        {"exactly 200", 200, false, {-1, base + 200}, 200},
        {"ten full pages, no eleventh", 2400, false, tenPages, 2000},
        {"a full page ending at the cursor", 2400, true, {-1, base + 200}, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        total = c.total;
        stuck = c.stuck;
        messageCursors.clear();
        // A new model for each case, so no messages carry over. No list has been loaded, so
        // select() must also work for an id the list does not hold.
        CallTranscriptsViewModel model(*api);
        QCoro::waitFor(model.select(5));
        EXPECT_EQ(messageCursors, c.cursors);
        EXPECT_EQ(model.messages().size(), c.messages);
        EXPECT_FALSE(model.isLoadingMessages());
    }

    // A body of JSON null ends the paging and adds nothing.
    nullMessages = true;
    messageCursors.clear();
    CallTranscriptsViewModel model(*api);
    QCoro::waitFor(model.select(5));
    EXPECT_EQ(messageCursors.size(), 1);
    EXPECT_TRUE(model.messages().isEmpty());
}

TEST_F(CallTranscriptsViewModelTest, AnEarlierSelectionNeverShowsItsMessagesOverALaterOne)
{
    allRows = {conversation(1, u"voice"_s, u"2026-03-02 08:00:00", std::nullopt, 1),
               conversation(2, u"voice"_s, u"2026-03-02 07:00:00", std::nullopt, 1)};
    CallTranscriptsViewModel model(*api);
    QCoro::waitFor(model.load());
    // Both selections are started before either is waited for, so the requests for 1 may still be
    // under way when 2 is chosen.
    auto first = model.select(1);
    auto second = model.select(2);
    // Both are waited for, so the earlier one has had its chance to overwrite the messages, and
    // neither outlives the model.
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    EXPECT_EQ(model.selectedId(), 2);
    ASSERT_FALSE(model.messages().isEmpty());
    // The rows carry the id of the conversation they were asked for, so this tells whose messages
    // are shown, whatever selectedId() says.
    EXPECT_EQ(model.messages().constFirst().conversationId, 2);
    EXPECT_FALSE(model.isLoadingMessages());
}

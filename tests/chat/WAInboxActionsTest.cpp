// The inbox's actions against the simulated backend over HTTPS: each with
// its notice and its line in the activity log, refusals read from the reply,
// the two-click close, starting a chat and the list of colleagues.
#include "InboxFixture.h"

#include <QJsonDocument>

using namespace inboxtest;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString triangle = u"exclamationmark.triangle.fill"_s;

// Gives path and query exactly as the simulator records them. Counting, holding and forcing
// replies compare whole route strings, so "close" becomes /api/conversations.php?action=close and
// nothing shorter would match.
QString actionRoute(const char *action)
{
    return u"/api/conversations.php?action="_s + QLatin1String(action);
}

} // namespace

// Adds to the fixture a way to look back at what the simulator received, so a test can check the
// request sent as well as the state shown. Nothing is stored here: both lookups read the
// simulator's own record. Time moves only when a test advances the fixture's clock, which is what
// makes the arming and expiry limits below exact to the millisecond.
class InboxActionsTest : public InboxTest {
protected:
    QJsonObject lastBody(const char *action)
    {
        const auto &requests = m_server.sim().requests();
        // Searched from the newest request back, because one test may post the same action twice
        // and mean the second, as the chat started without a name does.
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->route == actionRoute(action))
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
    int count(const char *action) { return m_server.sim().requestCount(actionRoute(action)); }
    // The first click arms, the one a second later closes.
    QCoro::Task<bool> closeWithTwoClicks(Conversation conversation)
    {
        // The conversation is a by-value parameter, so the coroutine's frame keeps its own copy
        // across both awaits; callers pass a temporary read out of the store.
        auto arming = store().close(conversation);
        const bool closedAtOnce = co_await arming;
        // An EXPECT and not an ASSERT: a failed ASSERT does a plain return, which a coroutine may
        // not contain.
        EXPECT_FALSE(closedAtOnce) << "the first click only arms";
        // One second falls between the two limits of the arming: late enough not to count as a
        // double click (300 ms still does) and well before the 6 s after which the arming lapses.
        m_clock.advance(std::chrono::seconds(1));
        auto closing = store().close(conversation);
        co_return co_await closing;
    }
};

TEST_F(InboxActionsTest, TransfersHandOversAndClosesReportWhatTheServerSaid)
{
    startAndLoad();
    struct Case {
        const char *what;
        // Builds the task only when the row's turn comes. The lambdas read the conversation from
        // the store at that moment, so they see what the earlier rows left behind.
        std::function<QCoro::Task<bool>()> act;
        bool accepted;
        Notice::Kind kind;
        QString notice;
        QString icon;
        LogEntry::LogLevel level;
        // The log line carries more than the notice. For the refused transfer the notice names
        // only Nadie and the reason, while the log adds the conversation's number and HTTP 200.
        QString line;
        std::function<void()> check;
    };
    // The rows share one store and run in order. Conversation 8 is refused a transfer, then
    // refused a close, then closed, so the last row has to stay behind the two that expect it
    // still active and with operator 1.
    const Case cases[] = {
        {"transfer to a colleague", [&] { return store().transfer(*store().conversation(2), 3, u"Inés"_s); }, true,
         Notice::Kind::success, u"Conversación pasada a Inés"_s, u"arrow.left.arrow.right"_s,
         LogEntry::LogLevel::info,
         u"Conversación 2 pasada a Inés"_s,
         [&] {
             const Conversation c = *store().conversation(2);
             EXPECT_EQ(c.operatorId, 3);
             EXPECT_EQ(c.operatorName, u"Inés"_s);
             EXPECT_EQ(c.status, ConversationStatus::active);
             // Whole objects are compared, so an extra field in the request fails here just as a
             // missing one does.
             EXPECT_EQ(lastBody("transfer"), (QJsonObject{{u"conversation_id"_s, 2}, {u"target_user_id"_s, 3}}));
             EXPECT_EQ(listKind(listRequests().last()), ListKind::full) << "a transfer reads the full list next";
         }},
        {"transfer to nobody", [&] { return store().transfer(*store().conversation(8), 99, u"Nadie"_s); }, false,
         Notice::Kind::error, u"No se pudo pasar la conversación a Nadie: Agente no encontrado"_s, triangle,
         LogEntry::LogLevel::error, u"No se pudo pasar la conversación 8 a Nadie: HTTP 200: Agente no encontrado"_s,
         [&] { EXPECT_EQ(store().conversation(8)->operatorId, 1) << "a refusal changes nothing"; }},
        {"hand over to the assistant", [&] { return store().transferToAI(*store().conversation(6)); }, true,
         Notice::Kind::success, u"Conversación pasada al asistente IA"_s, u"sparkles"_s, LogEntry::LogLevel::info,
         u"Conversación 6 pasada al asistente IA"_s,
         [&] {
             const Conversation c = *store().conversation(6);
             EXPECT_EQ(c.status, ConversationStatus::ai);
             EXPECT_FALSE(c.operatorId.has_value());
             EXPECT_EQ(lastBody("transfer_to_ai"), (QJsonObject{{u"conversation_id"_s, 6}}));
         }},
        {"hand over a web chat", [&] { return store().transferToAI(*store().conversation(4)); }, false,
         Notice::Kind::error, u"No se pudo pasar la conversación al asistente IA: No hay perfil IA configurado"_s,
         triangle, LogEntry::LogLevel::error,
         u"No se pudo pasar la conversación 4 a la IA: HTTP 200: No hay perfil IA configurado"_s,
         [&] { EXPECT_EQ(store().conversation(4)->status, ConversationStatus::waiting); }},
        {"close refused",
         [&] {
             const QByteArray refusal = R"({"success":false,"error":"Tiene un pago pendiente"})";
             // The final 1 spends the forced 409 on a single request. The next row closes the same
             // conversation and has to get the simulator's own answer.
             m_server.sim().forceStatus(actionRoute("close"), 409, refusal, 1);
             return closeWithTwoClicks(*store().conversation(8));
         },
         false, Notice::Kind::error, u"No se pudo cerrar el chat: Tiene un pago pendiente"_s, triangle,
         LogEntry::LogLevel::error, u"No se pudo cerrar la conversación 8: HTTP 409: Tiene un pago pendiente"_s,
         [&] { EXPECT_EQ(store().conversation(8)->status, ConversationStatus::active); }},
        {"close", [&] { return closeWithTwoClicks(*store().conversation(8)); }, true, Notice::Kind::success,
         u"Chat cerrado: está en Archivados"_s, u"archivebox"_s, LogEntry::LogLevel::info, u"Conversación 8 cerrada"_s,
         [&] { EXPECT_EQ(store().conversation(8)->status, ConversationStatus::closed); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.act()), c.accepted);
        const std::optional<Notice> notice = lastNotice();
        // Ends the test here when no notice came, since the lines below dereference it.
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->kind, c.kind);
        EXPECT_EQ(notice->text, c.notice);
        EXPECT_EQ(notice->icon, c.icon);
        EXPECT_FALSE(notice->hasAction());
        EXPECT_TRUE(logged(c.line, c.level)) << c.line.toStdString();
        c.check();
    }
}

TEST_F(InboxActionsTest, ARefusalIsReadFromTheReplyAndTheLogKeepsItsStatus)
{
    startAndLoad();
    // 6 bytes of opening tag, 499 of filling and 7 of closing tag make 512, the size the log
    // detail of the 502 row has to report. The assertion below keeps the two numbers together.
    const QByteArray page = QByteArray("<html>") + QByteArray(499, 'x') + QByteArray("</html>");
    ASSERT_EQ(page.size(), 512);
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        // What the user reads, and below it what the log keeps. Both are empty only when the
        // server accepted.
        std::optional<QString> error;
        std::optional<QString> detail;
    };
    // A 5xx gives the fixed "no responde bien" text even if the body has an error of its own, as
    // with 503. Below that, the body's text is used once trimmed, and without one a general text
    // stands in. The detail has the status plus that text, or the body's size when no text was
    // used: {"success":false} is 17 bytes. The 422 row shows that success in the body does not
    // outweigh an error status.
    const Case cases[] = {
        {"accepted", 200, R"({"success":true})", std::nullopt, std::nullopt},
        {"refused with a text", 200, "{\"success\":false,\"error\":\"  No se puede \\n\"}", u"No se puede"_s,
         u"HTTP 200: No se puede"_s},
        {"refused without one", 200, R"({"success":false})", u"el servidor respondió algo inesperado"_s,
         u"HTTP 200 (17 bytes)"_s},
        {"an error page", 502, page, u"el servidor no responde bien; inténtalo de nuevo"_s, u"HTTP 502 (512 bytes)"_s},
        {"nothing at all", 404, {}, u"el servidor respondió algo inesperado"_s, u"HTTP 404 (0 bytes)"_s},
        {"a server error with a text", 503, R"({"success":false,"error":"Mantenimiento"})",
         u"el servidor no responde bien; inténtalo de nuevo"_s, u"HTTP 503 (41 bytes)"_s},
        {"success in an error status", 422, R"({"success":true,"error":"Ya cerrada"})", u"Ya cerrada"_s,
         u"HTTP 422: Ya cerrada"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_server.sim().forceStatus(actionRoute("close"), c.status, c.body, 1);
        QJsonObject body;
        body.insert(u"conversation_id"_s, 7);
        // Posts directly, below the two-click logic of close(), so a row costs one request and
        // uses up its one forced reply.
        const WAInboxStore::ActionOutcome outcome = run(store().postAction(APIEndpoint::conversationClose(7), body));
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.detail, c.detail);
    }
    // A session the server no longer accepts.
    m_token = u"caducado"_s;
    QJsonObject body;
    body.insert(u"conversation_id"_s, 7);
    const WAInboxStore::ActionOutcome refused = run(store().postAction(APIEndpoint::conversationClose(7), body));
    // An expired session has its own text, which tells the user what to do instead of giving the
    // general refusal.
    EXPECT_EQ(refused.error, u"la sesión ha caducado; vuelve a vincular este equipo"_s);
}

TEST_F(InboxActionsTest, ClosingTakesASecondClickAndArchivesTheConversation)
{
    startAndLoad();
    // Conversation 7 counts as pending only through this mark: the loaded inbox has 3 pending, the
    // mark makes 4, and closing has to bring it back to 3.
    m_prefs.markUnread(7);
    store().updateBadge();
    ASSERT_EQ(store().pendingChatCount(), 4);
    const Conversation seven = *store().conversation(7);

    // First click arms, a double click is ignored, the second click closes.
    EXPECT_FALSE(run(store().close(seven)));
    EXPECT_EQ(store().closeArming().armedId, 7);
    EXPECT_TRUE(store().isCloseArmed(7));
    m_clock.advance(std::chrono::milliseconds(300));
    // The ignored click neither closes nor disarms: no request has gone out, and the click at 2000
    // ms (300 + 1700) still finds the arming of the first one.
    EXPECT_FALSE(run(store().close(seven)));
    EXPECT_EQ(count("close"), 0);
    m_clock.advance(std::chrono::milliseconds(1700));
    EXPECT_TRUE(run(store().close(seven)));
    EXPECT_EQ(count("close"), 1);
    EXPECT_EQ(lastBody("close"), (QJsonObject{{u"conversation_id"_s, 7}}));
    EXPECT_FALSE(store().closeArming().armedId.has_value());
    EXPECT_EQ(lastNotice()->text, u"Chat cerrado: está en Archivados"_s);
    EXPECT_EQ(lastNotice()->icon, u"archivebox"_s);
    EXPECT_EQ(lastNotice()->kind, Notice::Kind::success);
    EXPECT_TRUE(logged(u"Conversación 7 cerrada"_s, LogEntry::LogLevel::info));
    EXPECT_EQ(store().conversation(7)->status, ConversationStatus::closed);
    EXPECT_FALSE(m_prefs.markedUnread().contains(7)) << "its unread mark goes with it";
    EXPECT_EQ(store().pendingChatCount(), 3);
    EXPECT_EQ(listKind(listRequests().last()), ListKind::closed) << "the closed lists follow";

    // An arming lasts 6 s; the disarm comes on its own.
    store().armClose(2);
    // Arming a close also selects its conversation.
    EXPECT_EQ(store().selectedConversationId(), 2);
    // The limit is exclusive: at 5999 ms the close is still armed, at 6000 ms it is not. The armed
    // id is then cleared as the clock moves, without another click or query having to notice it.
    m_clock.advance(std::chrono::milliseconds(5999));
    EXPECT_TRUE(store().isCloseArmed(2));
    EXPECT_EQ(store().closeArming().armedId, 2);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(store().isCloseArmed(2));
    EXPECT_FALSE(store().closeArming().armedId.has_value());
    // Another conversation's close arms that one instead.
    store().armClose(2);
    // There is one armed id for the whole inbox, so a first click on 8 replaces the arming of 2
    // and does not count as the second click 2 was waiting for.
    EXPECT_FALSE(run(store().close(*store().conversation(8))));
    EXPECT_EQ(store().closeArming().armedId, 8);
    EXPECT_FALSE(store().isCloseArmed(2));
    // Too late: the click arms again.
    m_clock.advance(std::chrono::seconds(7));
    EXPECT_FALSE(run(store().close(*store().conversation(8))));
    EXPECT_EQ(store().closeArming().armedId, 8);
    // Still the single request for conversation 7: none of the armings since then reached the
    // server.
    EXPECT_EQ(count("close"), 1);
}

TEST_F(InboxActionsTest, ClosingAWhatsAppChatTakesTheOlderArchivedOnesOfItsNumber)
{
    const QString phone = u"+34 622 518 904"_s;
    // The three archived conversations share name, status and last message, so only channel and
    // number can decide which of them goes. 95 matches both, 96 differs in channel, 97 has the
    // same digits without plus sign and spaces.
    const auto archived = [](qint64 id, const char16_t *channel, const QString &number) {
        WADemoData::Conv c;
        c.id = id;
        c.channel = QString::fromUtf16(channel);
        c.phone = number;
        c.name = u"Javier Ortega"_s;
        c.status = u"closed"_s;
        c.lastMessage = u"Gracias"_s;
        return c;
    };
    addConversation(archived(95, u"whatsapp", phone));
    addConversation(archived(96, u"sms", phone));
    addConversation(archived(97, u"whatsapp", u"34622518904"_s));
    startAndLoad();
    // The archived ones have to be loaded first; otherwise 95 would be missing after the close for
    // the wrong reason.
    ASSERT_TRUE(cycleAfter([&] { store().setArchivedVisible(true); }));
    ASSERT_TRUE(store().conversation(95) && store().conversation(96) && store().conversation(97));

    const Conversation two = *store().conversation(2);
    ASSERT_EQ(two.contactPhone, phone);
    EXPECT_FALSE(run(store().close(two)));
    m_clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(run(store().close(two)));
    EXPECT_FALSE(store().conversation(95).has_value());
    // Gone from the sync table as well as from what the store hands out.
    EXPECT_FALSE(store().sync().table().contains(95));
    EXPECT_TRUE(store().conversation(96).has_value()) << "not WhatsApp";
    EXPECT_TRUE(store().conversation(97).has_value()) << "the number written otherwise";
    EXPECT_EQ(store().conversation(2)->status, ConversationStatus::closed);
}

TEST_F(InboxActionsTest, AChatsTakeShowsItsNewOwnerOnTheRowAtOnce)
{
    startAndLoad();
    ASSERT_EQ(store().conversation(3)->status, ConversationStatus::ai);
    ASSERT_EQ(store().pendingChatCount(), 3);
    // The chat takes the assistant's conversation on the server, then hands
    // its copy to the inbox.
    const QJsonObject body{{u"conversation_id"_s, 3}};
    // Sent through the API and not through the store, so the inbox knows nothing of the new owner
    // until applyLocalChange() is called.
    const APIResult<RawReply> reply = run(m_api->requestData(APIEndpoint::conversationTake(), body));
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->status, 200);
    Conversation taken = *store().conversation(3);
    taken.status = ConversationStatus::active;
    taken.operatorId = 1;
    taken.operatorName = m_user->name;
    // Differs on purpose from what the inbox holds, to show that the copy's other fields are not
    // taken over.
    taken.lastMessage = u"solo la copia del chat"_s;
    store().applyLocalChange(taken);
    // Both places are checked: the conversation the store hands out and the row in the sync table
    // have to carry the same owner and status.
    for (const Conversation &c : {*store().conversation(3), store().sync().table().value(3)}) {
        EXPECT_EQ(c.status, ConversationStatus::active);
        EXPECT_EQ(c.operatorId, 1);
        EXPECT_EQ(c.operatorName, m_user->name);
        EXPECT_NE(c.lastMessage, taken.lastMessage) << "only the owner and the status come from the chat";
    }
    // Its unread message makes it pending now that an agent has it.
    EXPECT_EQ(store().pendingChatCount(), 4);
    EXPECT_EQ(store().badgeLabel(), u"4"_s);
    EXPECT_TRUE(store().snapshot().isDirty());
    // The next list says the same.
    ASSERT_TRUE(nextPollAfter(20));
    EXPECT_EQ(store().conversation(3)->operatorId, 1);
    EXPECT_EQ(store().conversation(3)->status, ConversationStatus::active);

    // A conversation the list does not show is left alone.
    Conversation call = taken;
    call.id = 5;
    // applyLocalChange() updates rows that exist and does not add one, so a conversation missing
    // from the table stays missing.
    store().applyLocalChange(call);
    EXPECT_FALSE(store().sync().table().contains(5));
}

TEST_F(InboxActionsTest, AListAskedForBeforeAHandOverKeepsTheHandOverAndBringsTheRest)
{
    startAndLoad();
    ASSERT_EQ(store().conversation(6)->status, ConversationStatus::active);
    // The customer writes, and a poll is on its way with that, when the
    // agent hands the chat to the assistant.
    arrive(6, 2, u"¿Me pasan con alguien?"_s);
    m_server.sim().holdReplies(listRoute);
    QCoro::Task<> poll = store().refresh(false);
    // The poll has to have reached the server before the hand-over starts. Without this wait the
    // list could be answered after it, already saying ai, and there would be no conflict to test.
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().heldCount() == 1; }));
    // Only the list route is held, so the hand-over's own request is answered while the poll still
    // waits.
    ASSERT_TRUE(run(store().transferToAI(*store().conversation(6))));
    ASSERT_EQ(store().conversation(6)->status, ConversationStatus::ai);

    m_server.sim().releaseHeld();
    // Waits until the late list has been worked in, so the checks below see its effect. The task
    // can only be moved, not copied.
    run(std::move(poll));
    for (const Conversation &c : {*store().conversation(6), store().sync().table().value(6)}) {
        EXPECT_EQ(c.status, ConversationStatus::ai) << "the older list does not undo the hand-over";
        EXPECT_FALSE(c.operatorId.has_value());
        EXPECT_EQ(c.lastMessage, u"¿Me pasan con alguien?"_s) << "what else the list brought is taken";
        EXPECT_EQ(c.unreadCount, 2);
    }
    // This list is asked for after the hand-over, so its status comes from the server's present
    // state and has to agree.
    ASSERT_TRUE(nextPollAfter(20));
    EXPECT_EQ(store().conversation(6)->status, ConversationStatus::ai);
}

TEST_F(InboxActionsTest, AnAnswerAfterAResetChangesNothingAndSaysNothing)
{
    startAndLoad();
    const qsizetype notices = m_notices.items().size();
    const qsizetype lines = m_log.entries().size();
    m_server.sim().holdReplies(actionRoute("transfer"));
    QCoro::Task<bool> transfer = store().transfer(*store().conversation(2), 3, u"Inés"_s);
    // The request must already be at the server when the store is reset, or the reset would meet a
    // transfer that had not been sent.
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().heldCount() == 1; }));
    store().reset();
    m_server.sim().releaseHeld();
    // False although the server accepts this same transfer elsewhere: after a reset the answer no
    // longer belongs to the inbox it was asked for. It adds no notice and no log line, and does
    // not bring conversation 2 back.
    EXPECT_FALSE(run(std::move(transfer)));
    EXPECT_EQ(m_notices.items().size(), notices);
    EXPECT_EQ(m_log.entries().size(), lines);
    EXPECT_TRUE(store().conversations().isEmpty());
}

TEST_F(InboxActionsTest, StartingAChatGivesItsIdOnceTheListHoldsIt)
{
    startAndLoad();
    const qsizetype lines = m_log.entries().size();
    const auto started = run(store().startChat(u"+34 699 000 111"_s, u"Nueva clienta"_s, u"Hola, soy de la tienda"_s));
    ASSERT_TRUE(started.has_value()) << started.error().userText().toStdString();
    ASSERT_TRUE(store().conversation(*started).has_value());
    EXPECT_EQ(lastBody("start_whatsapp"), (QJsonObject{{u"phone"_s, u"+34 699 000 111"_s},
                                                       {u"body"_s, u"Hola, soy de la tienda"_s},
                                                       {u"contact_name"_s, u"Nueva clienta"_s}}));
    (void)run(store().startChat(u"+34 699 000 222"_s, QString(), u"Hola"_s));
    EXPECT_FALSE(lastBody("start_whatsapp").contains(u"contact_name"_s)) << "an empty name is not sent";
    EXPECT_EQ(m_log.entries().size(), lines) << "a chat that starts is seen in the inbox, not the log";

    struct Case {
        int status;
        QByteArray body;
        std::expected<qint64, WAError> result;
    };
    // Success needs an id: the 200 row says success without one and still fails. The server's text
    // is used when it has any, otherwise a fixed one with the status in brackets. The error code
    // is kept even when the text beside it is blank.
    const Case cases[] = {
        {201, R"({"success":true,"conversation_id":812})", 812},
        {200, R"({"success":true})", std::unexpected(WAError::server(u"No se pudo iniciar el chat (200)"_s))},
        {422, R"({"success":false,"error":"Número no válido","error_code":"invalid_phone"})",
         std::unexpected(WAError::server(u"Número no válido"_s, u"invalid_phone"_s))},
        // A refusal whose text says nothing still says what happened.
        {400, R"({"success":false,"error":"  ","error_code":"x"})",
         std::unexpected(WAError::server(u"No se pudo iniciar el chat (400)"_s, u"x"_s))},
        {500, "<html>error</html>", std::unexpected(WAError::server(u"No se pudo iniciar el chat (500)"_s))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        m_server.sim().setReply(actionRoute("start_whatsapp"), {c.status, c.body});
        EXPECT_EQ(run(store().startChat(u"+34 600"_s, std::nullopt, u"Hola"_s)), c.result);
        // A failure is kept in the log too: the sheet that showed it may be gone.
        if (!c.result) {
            EXPECT_TRUE(logged(u"No se pudo iniciar el chat con +34 600: "_s + c.result.error().userText(),
                               LogEntry::LogLevel::error));
        }
    }
}

TEST_F(InboxActionsTest, TheColleaguesLeaveTheOperatorOutAndAreKeptFiveMinutes)
{
    startAndLoad();
    // Returns the ids, in the order of the list, despite its name.
    const auto names = [](const QList<ChatOperator> &agents) {
        QList<qint64> out;
        for (const ChatOperator &a : agents)
            out.append(a.id);
        return out;
    };
    auto agents = run(store().loadAgents());
    ASSERT_TRUE(agents.has_value());
    EXPECT_EQ(names(*agents), (QList<qint64>{2, 3, 4})) << "user 1 is the operator";
    (void)run(store().loadAgents());
    // The second call was answered from the kept list. After 301 s, one second past the five
    // minutes, the next call asks the server again.
    EXPECT_EQ(count("agents"), 1);
    m_clock.advance(std::chrono::seconds(301));
    (void)run(store().loadAgents());
    EXPECT_EQ(count("agents"), 2);

    // A refused list says so, with the server's words when it has some.
    m_clock.advance(std::chrono::seconds(301));
    const std::pair<QByteArray, QString> refusals[] = {
        {R"({"success":false})", u"El servidor rechazó la lista"_s},
        {R"({"success":false,"error":""})", u"El servidor rechazó la lista"_s},
        {R"({"success":false,"error":"Sin permiso","error_code":"forbidden"})", u"Sin permiso"_s},
    };
    for (const auto &[body, text] : refusals) {
        m_server.sim().setReply(actionRoute("agents"), {200, body});
        // A refusal is not kept: the clock stands still between rows, yet each gets the text of
        // its own reply. The expired list is not handed out in its place either.
        const auto refused = run(store().loadAgents());
        ASSERT_FALSE(refused.has_value());
        ASSERT_TRUE(std::holds_alternative<WAError>(refused.error()));
        EXPECT_EQ(std::get<WAError>(refused.error()).text, text);
    }
    m_server.sim().clearReply(actionRoute("agents"));
    m_token = u"caducado"_s;
    const auto failed = run(store().loadAgents());
    ASSERT_FALSE(failed.has_value());
    // The error is one of two types: WAError for a refusal written in the reply, APIError when the
    // request itself fails, as with this expired session.
    ASSERT_TRUE(std::holds_alternative<APIError>(failed.error()));
    EXPECT_EQ(std::get<APIError>(failed.error()).kind(), APIError::Kind::unauthorized);
}

TEST_F(InboxActionsTest, WithoutAUserRecordTheOperatorIsFoundByExtension)
{
    m_user.reset();
    ASSERT_TRUE(m_keychain.set(u"101"_s, KeychainManager::Key::sipUsername).has_value());
    startAndLoad();
    EXPECT_EQ(count("agents"), 0);
    // Eight seconds after the start the agents are asked for once.
    const int inFlight = m_api->requestsInFlight();
    m_clock.advance(std::chrono::milliseconds(7999));
    EXPECT_EQ(m_api->requestsInFlight(), inFlight);
    m_clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(m_api->requestsInFlight(), inFlight + 1);
    ASSERT_TRUE(eventwaits::runUntil([&] { return store().actions().selfMatchedUserId().has_value(); }));
    EXPECT_EQ(store().actions().selfMatchedUserId(), 2) << "Diego, extension 101";
    const auto agents = run(store().loadAgents());
    ASSERT_TRUE(agents.has_value());
    QList<qint64> listed;
    for (const ChatOperator &a : *agents)
        listed.append(a.id);
    // The match decides who is left out: 2 is missing here, and 1, the operator of the other
    // tests, is listed. The list fetched for the match is reused, so the count below stays at one.
    EXPECT_EQ(listed, (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(count("agents"), 1);
}

TEST(InboxOwnAgent, OneAgentWhoseExtensionMatchesIsTheOperator)
{
    const auto agent = [](qint64 id, const char *extension) {
        ChatOperator a;
        a.id = id;
        a.name = u"x"_s;
        if (extension)
            a.extensionNumber = QString::fromUtf8(extension);
        return a;
    };
    // Agents that come close to matching: 201 is the ending of 1201, one has the id 0, one an
    // extension of two digits, one none at all, and one has text before its digits. The last two
    // use digits outside ASCII.
    const QList<ChatOperator> agents{agent(1, "201"), agent(2, "1201"), agent(0, "301"), agent(3, "45"),
                                     agent(4, nullptr), agent(5, "ext. 7001"), agent(6, "\u0662\u0660\u0662"),
                                     agent(7, "1\U0001D7D0\U0001D7CE")};
    struct Case {
        std::optional<QString> username;
        std::optional<QString> shortExtension;
        std::optional<qint64> match;
    };
    // A match may be an ending: 34917001 ends in the 7001 of "ext. 7001" and gives 5. Two digits
    // are too few, so 45 finds nobody even when equal, while three are enough. The agent with id 0
    // is not accepted for sip-301. A username of 1201 gives 2, although it also ends in agent 1's
    // 201.
    const Case cases[] = {
        {u"201"_s, std::nullopt, 1},
        // Both equal and ending in 201: two candidates, nobody.
        {std::nullopt, u"201"_s, std::nullopt},
        {u"sip-301"_s, std::nullopt, std::nullopt},
        {u"45"_s, u"45"_s, std::nullopt},
        {u"34917001"_s, std::nullopt, 5},
        {u"1201"_s, std::nullopt, 2},
        {std::nullopt, std::nullopt, std::nullopt},
        // Digits of other scripts are digits, and their own: no ASCII 202 here.
        {QString::fromUtf8("\u0662\u0660\u0662"), std::nullopt, 6},
        {u"202"_s, std::nullopt, std::nullopt},
        // Characters count, not UTF-16 units: two digits beyond the BMP are two.
        {std::nullopt, QString::fromUtf8("\U0001D7D0\U0001D7CE"), std::nullopt},
        {std::nullopt, QString::fromUtf8("1\U0001D7D0\U0001D7CE"), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.username.value_or(u"-"_s).toStdString() + " " + c.shortExtension.value_or(u"-"_s).toStdString());
        EXPECT_EQ(WAInboxStore::matchOwnAgent(agents, c.username, c.shortExtension), c.match);
    }
}

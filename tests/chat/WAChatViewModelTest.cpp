// The open chat against the backend stand-in over HTTPS, answered by the
// simulated conversation backend: opening, polling and merge, lost access,
// sends with their echoes, the 24-hour window and templates, translation,
// taking the chat, and the exact requests of each media route.
#include "InboxFixture.h"

#include "chat/ChatAttachmentsService.h"
#include "chat/WAChatViewModel.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each route is the path with its action and nothing more, because requestsTo compares it whole
// with a recorded request's route. Items such as after_id or conversation_id are read from the
// recorded url instead. The same strings tell the simulator which route to hold, force or count.
const QString messagesRoute = u"/api/conversations.php?action=messages"_s;
const QString sendRoute = u"/api/conversations.php?action=send"_s;
const QString uploadRoute = u"/api/conversations.php?action=upload_media"_s;
const QString windowRoute = u"/api/conversations.php?action=window_status"_s;
const QString takeRoute = u"/api/conversations.php?action=take"_s;
const QString translateRoute = u"/api/conversations.php?action=translate_conversation"_s;

// An outbound operator message without a localId, so the chat takes it for a server row. It
// carries the real current time and conversation 2, even when a test merges it into another chat;
// tests that depend on times overwrite createdAt.
ConversationMessage row(qint64 id, std::optional<MessageDeliveryStatus> status = std::nullopt)
{
    ConversationMessage m;
    m.id = id;
    m.conversationId = 2;
    m.direction = MessageDirection::outbound;
    m.senderType = u"operator"_s;
    m.content = u"m%1"_s.arg(id);
    m.deliveryStatus = status;
    m.createdAt = QDateTime::currentDateTimeUtc();
    return m;
}

// A body that is not a JSON object gives an empty object and no error, so a check for a value
// fails on it while a check that a key is absent passes.
QJsonObject jsonBody(const BackendSim::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Adds to the inbox fixture an attachments service and one chat at a time, held in m_vm. Tests
// that need a different client or user build their own chat on the stack, and for those the
// helpers that read m_vm do not apply.
class ChatTest : public inboxtest::InboxTest {
protected:
    // The base runs first because the TLS configuration is copied from m_server here. startAndLoad
    // comes last, once the attachments service exists.
    void SetUp() override
    {
        InboxTest::SetUp();
        ChatAttachmentsService::Collaborators c;
        // Token and address are given as functions, so they are read when asked for and not fixed
        // at set-up.
        c.token = [this] { return std::optional(m_token); };
        c.baseURL = [this] { return m_server.baseURL(); };
        c.demoActive = [] { return false; };
        c.tls = m_server.sslConfiguration();
        c.clock = &m_clock;
        c.log = &m_log;
        // The same shared object that addCustomerMessage writes to.
        c.demoStore = &demo::installSimulatedBackends();
        m_attachments = std::make_unique<ChatAttachmentsService>(std::move(c));
        startAndLoad();
    }

    // The order matters: deliveries end while the chat is alive, held replies are let go so that
    // the client can run out of requests, and only then is the chat destroyed. The attachments
    // service is waited for last, before the base takes down what it uses.
    void TearDown() override
    {
        // Empty in tests that never called open().
        if (m_vm) {
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_vm->deliveriesInFlight() == 0; }));
            m_vm->deactivate();
        }
        // A test that stopped at a failed assertion may have left replies held, and the wait for
        // zero requests on the next line needs them answered.
        m_server.sim().releaseHeld();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        m_vm.reset();
        EXPECT_TRUE(eventwaits::runUntil([this] { return m_attachments->inFlight() == 0; }));
        InboxTest::TearDown();
    }

    // Builds the chat from a copy of the store's conversation and keeps it in m_vm. A further call
    // destroys the chat before it, so references returned earlier are dead from then on. With
    // activate false nothing is loaded and the list starts as the model builds it.
    WAChatViewModel &open(qint64 id, bool activate = true)
    {
        std::optional<Conversation> c = store().conversation(id);
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing conversation
        // is reported here and an empty one stands in for it below.
        EXPECT_TRUE(c.has_value()) << "conversation " << id;
        WAChatViewModel::Collaborators w;
        w.store = &store();
        w.api = m_api.get();
        w.attachments = m_attachments.get();
        w.clock = &m_clock;
        w.currentUser = [this] { return m_user; };
        // The outcome is read at each call, so a test can change m_refreshOutcome between two
        // sends of the same chat.
        w.refreshToken = [this]() -> QCoro::Task<TokenRefreshOutcome> {
            ++m_chatRefreshes;
            co_return m_refreshOutcome;
        };
        w.notifications = m_chat.get();
        m_vm = std::make_unique<WAChatViewModel>(c.value_or(Conversation{}), w);
        if (activate) {
            // The spy exists before activate(), so that the signal cannot slip by between the two.
            QSignalSpy loaded(m_vm.get(), &WAChatViewModel::initialLoadFinished);
            m_vm->activate();
            EXPECT_TRUE(loaded.wait(10'000));
            // The window check that follows the first load.
            EXPECT_TRUE(eventwaits::runUntil([this] { return m_api->requestsInFlight() == 0; }));
        }
        return *m_vm;
    }

    // Moves the clock to the next poll and waits for its end.
    bool poll()
    {
        // Connected before the clock moves, because advancing it may already run the poll.
        QSignalSpy done(m_vm.get(), &WAChatViewModel::pollFinished);
        m_clock.advance(WAChatViewModel::pollPeriod);
        // The count is looked at first: wait() only sees signals emitted after it is called, and
        // would time out on a poll that ended during advance().
        return done.count() > 0 || done.wait(10'000);
    }

    // Also true at once when nothing is being sent, so the tests check the resulting rows or
    // requests afterwards. Needs a chat made by open().
    bool delivered()
    {
        return eventwaits::runUntil([this] { return m_vm->deliveriesInFlight() == 0; });
    }

    // Copies of the requests in the order they were recorded, so last() is the newest. An empty
    // list means the route was not asked, and last() must not be called on it.
    QList<BackendSim::RecordedRequest> requestsTo(const QString &route) const
    {
        QList<BackendSim::RecordedRequest> out;
        // The cast is there because this method is const; the requests are only read.
        for (const auto &r : const_cast<BackendServer &>(m_server).sim().requests()) {
            if (r.route == route)
                out.append(r);
        }
        return out;
    }

    // Puts an inbound row straight into the simulated inbox, as if the customer had written. The
    // chat learns of it at its next poll, not before.
    static void addCustomerMessage(qint64 conversation, qint64 id, const QString &text,
                                   const QString &type = u"text"_s)
    {
        WADemoData &inbox = demo::installSimulatedBackends().inbox();
        // Held to the end of the function, since the simulated backend works on the same data.
        std::lock_guard guard(inbox.lock());
        WADemoData::Msg m;
        m.id = id;
        m.conv = conversation;
        m.direction = u"inbound"_s;
        m.sender = u"customer"_s;
        m.text = text;
        m.type = type;
        m.at = QDateTime::currentDateTime();
        inbox.messages[conversation].append(m);
    }

    // Declared before m_vm, so it is destroyed after it: the chat keeps a plain pointer to this
    // service.
    std::unique_ptr<ChatAttachmentsService> m_attachments;
    std::unique_ptr<WAChatViewModel> m_vm;
    // Calls of the refresh function that open() hands to the chat; it counts on across several
    // chats in one test.
    int m_chatRefreshes = 0;
    TokenRefreshOutcome m_refreshOutcome = TokenRefreshOutcome::refreshed;
};

// ---- opening, polling, merge ------------------------------------------------------------

TEST_F(ChatTest, OpeningShowsTheCacheAtOnceThenAsksOnlyForNewerMessages)
{
    // Ids 20 and 21, so that the request for newer messages has a known id to start from.
    const QList<ConversationMessage> server = [] {
        QList<ConversationMessage> out;
        for (qint64 id : {20, 21})
            out.append(row(id, MessageDeliveryStatus::read));
        return out;
    }();
    // The current generation goes with the rows, as the store asks for it next to them.
    store().cacheMessages(server, 2, store().generation());
    // Held before the chat opens, so that what is checked next can only come from the cache.
    m_server.sim().holdReplies(messagesRoute);
    // Opened without activating, because open() would otherwise wait for a load that cannot end
    // while its reply is held.
    WAChatViewModel &chat = open(2, false);
    chat.activate();
    EXPECT_EQ(store().openConversationId(), 2);
    // Before any answer: the cached rows, no spinner, no error.
    ASSERT_EQ(chat.messages().size(), 2);
    EXPECT_FALSE(chat.isLoadingInitial());
    ASSERT_TRUE(eventwaits::runUntil([this] { return m_server.sim().heldCount() == 1; }));
    // 21 is the highest cached id: rows up to it are not asked for again.
    EXPECT_EQ(QUrlQuery(requestsTo(messagesRoute).last().url).queryItemValue(u"after_id"_s), u"21"_s);
    // Made before the reply is released, for the same reason as in open().
    QSignalSpy loaded(&chat, &WAChatViewModel::initialLoadFinished);
    m_server.sim().releaseHeld();
    ASSERT_TRUE(loaded.wait(10'000));
    EXPECT_FALSE(chat.loadError().has_value());
    // A second activation starts nothing new; leaving gives the open id back.
    chat.activate();
    chat.deactivate();
    EXPECT_FALSE(store().openConversationId().has_value());
}

TEST_F(ChatTest, FirstLoadFailureWithNothingCachedSaysSo)
{
    // The last argument limits the forced answer to one request, the first load. The list is empty
    // then, so the error has no rows to hide behind.
    m_server.sim().forceStatus(messagesRoute, 500, "{}", 1);
    WAChatViewModel &chat = open(2);
    EXPECT_EQ(chat.loadError(), u"No se pudieron cargar los mensajes"_s);
    EXPECT_FALSE(chat.isLoadingInitial());
}

// The send is held while a poll runs, which puts a new server row and a pending echo in the list
// together. Releasing the reply afterwards shows that the confirmed row does not double one
// already there.
TEST_F(ChatTest, PollMergesNewRowsBeforeLocalOnesAndNotifiesInTheBackground)
{
    WAChatViewModel &chat = open(2);
    const qsizetype before = chat.messages().size();
    ASSERT_GT(before, 0);
    // An echo still on its way stays last.
    m_server.sim().holdReplies(sendRoute);
    chat.sendText(u"  hola  "_s);
    ASSERT_EQ(chat.messages().last().content, u"hola"_s);
    ASSERT_TRUE(chat.messages().last().isLocal());

    // The notification checked below depends on this: the customer's message has to arrive while
    // the app is not active.
    m_visibility.setActive(false);
    addCustomerMessage(2, 9001, u"¿Seguís ahí?"_s);
    ASSERT_TRUE(poll());
    const QList<ConversationMessage> &rows = chat.messages();
    // The rows from before, the echo and 9001 make before + 2 already, so the size must exceed
    // before + 1.
    ASSERT_GT(rows.size(), before + 1);
    EXPECT_TRUE(rows.last().isLocal());
    EXPECT_EQ(rows.at(rows.size() - 2).id, 9001) << "new server rows go before the local one";
    EXPECT_TRUE(m_chat->isShown(2)) << "a customer message in the background is notified";
    m_server.sim().releaseHeld();
    ASSERT_TRUE(delivered());
    EXPECT_TRUE(std::none_of(chat.messages().cbegin(), chat.messages().cend(),
                             [](const ConversationMessage &m) { return m.isLocal(); }));
    QSet<qint64> ids;
    for (const ConversationMessage &m : chat.messages())
        ids.insert(m.id);
    // A set drops duplicates, so equal sizes mean that no id, the confirmed send's included,
    // appears in two rows.
    EXPECT_EQ(ids.size(), chat.messages().size()) << "no id twice";
}

// Row 1 is merged twice with different states and the table gives the one that must stay. The
// second batch also carries row 3 twice, which must add a single row.
TEST_F(ChatTest, MergeKeepsDeliveryStatesMovingForwardExceptToFailed)
{
    using S = MessageDeliveryStatus;
    struct Case {
        std::optional<S> held;
        std::optional<S> fetched;
        std::optional<S> kept;
    };
    // Read followed by delivered stays read, since a late answer must not take a state back, yet
    // read followed by failed becomes failed. A missing state counts as no news: delivered stays
    // when nothing is fetched, and sent fills an empty one.
    const Case cases[] = {
        {S::read, S::delivered, S::read},
        {S::sent, S::read, S::read},
        {S::read, S::failed, S::failed},
        {S::delivered, std::nullopt, S::delivered},
        {std::nullopt, S::sent, S::sent},
    };
    for (const Case &c : cases) {
        // A new chat for each case, so that no state is carried over from the case before. It is
        // not activated; mergeFetched is called directly.
        WAChatViewModel chat(*store().conversation(8), {&store(), m_api.get(), m_attachments.get(), &m_clock});
        chat.mergeFetched({row(1, c.held), row(2)});
        chat.mergeFetched({row(1, c.fetched), row(3), row(3)});
        // Row 1 replaced in place, row 2 kept although the second batch lacks it, and row 3 once.
        ASSERT_EQ(chat.messages().size(), 3);
        EXPECT_EQ(chat.messages().at(0).deliveryStatus, c.kept);
    }
}

TEST_F(ChatTest, DaySectionsSplitAtLocalMidnightAndGroupRunsOfFiveMinutes)
{
    // Conversation 2 belongs to the signed-in operator (user 1).
    WAChatViewModel chat(*store().conversation(2), {&store(), m_api.get(), m_attachments.get(), &m_clock,
                                                    [this] { return m_user; }});
    // Local midnight expressed in UTC, as server times are. Away from UTC, a split made on the UTC
    // date would put these rows in the wrong sections. Counting from three days ago keeps them all
    // in the past.
    const QDateTime midnight = QDate::currentDate().addDays(-3).startOfDay().toUTC();
    const auto customer = [](qint64 id, const QDateTime &at) {
        ConversationMessage m = row(id);
        m.direction = MessageDirection::inbound;
        m.senderType = u"customer"_s;
        m.createdAt = at;
        return m;
    };
    ConversationMessage colleague = row(5);
    colleague.senderName = u"Marta"_s;
    colleague.createdAt = midnight.addSecs(1000);
    ConversationMessage own = row(6);
    // The signed-in operator's name in capitals, accent included: the comparison that hides it
    // must not depend on case.
    own.senderName = u"LUCÍA FERRER"_s;
    own.createdAt = midnight.addSecs(2000);
    ConversationMessage assistant = row(7);
    assistant.senderType = u"ai"_s;
    assistant.senderName = u"Asistente"_s;
    assistant.createdAt = midnight.addSecs(2010);
    // Inbound like a customer's row, so only the sender type tells it apart.
    ConversationMessage system = customer(9, midnight.addSecs(3030));
    system.senderType = u"system"_s;
    // Row 1 falls a minute before midnight and makes up the first section alone; the other nine
    // belong to the second, and both lists below follow their order.
    chat.mergeFetched({customer(1, midnight.addSecs(-60)), customer(2, midnight.addSecs(30)),
                       customer(3, midnight.addSecs(30 + 299)), customer(4, midnight.addSecs(30 + 299 + 300)),
                       colleague, own, assistant, customer(8, midnight.addSecs(3000)), system,
                       customer(10, midnight.addSecs(3040))});
    const QList<WADaySection> days = chat.daySections();
    ASSERT_EQ(days.size(), 2);
    // A section is identified by its local midnight in epoch seconds.
    EXPECT_EQ(days.at(1).id, QString::number(midnight.toSecsSinceEpoch()));
    QList<bool> starts;
    QList<bool> senders;
    // Seconds after midnight for rows 2 to 4 are 30, 329 and 629: gaps of 299 and 300, one on each
    // side of the limit. The assistant's row comes 10 s after the operator's and still starts a
    // group, because the sender changes. Row 10 follows the system row by 10 s and starts one too.
    for (const WAMessageItem &item : days.at(1).items) {
        starts.append(item.startsGroup);
        senders.append(item.showSender);
    }
    // 30 s after the day before's last row, a new day starts a group; 4:59
    // continues it, 5:00 does not; a system row never joins one.
    EXPECT_EQ(starts, (QList<bool>{true, false, true, true, true, true, true, true, true}));
    // A colleague's name is not shown in the operator's own chat, nor the
    // operator's own in any case; the assistant always is.
    EXPECT_EQ(senders, (QList<bool>{false, false, false, false, false, true, false, false, false}));

    // The same colleague in somebody else's chat is named.
    WAChatViewModel other(*store().conversation(7), {&store(), m_api.get(), m_attachments.get(), &m_clock,
                                                     [this] { return m_user; }});
    // Conversation 7 is not the signed-in operator's, which is the one difference from the chat
    // above.
    EXPECT_TRUE(other.showsSender(colleague));
}

TEST_F(ChatTest, ForbiddenMeansLostAccessOnceAndNoMorePolling)
{
    // Opened normally first, so the 403 meets a poll of a chat that was working.
    WAChatViewModel &chat = open(2);
    QSignalSpy toasts(&chat, &WAChatViewModel::toastChanged);
    m_server.sim().forceStatus(messagesRoute, 403, R"({"success":false})");
    ASSERT_TRUE(poll());
    EXPECT_TRUE(chat.lostAccess());
    EXPECT_EQ(chat.toast(), u"Este chat ya no está a tu cargo: lo atiende otro compañero"_s);
    // Losing access also takes the conversation out of the inbox table.
    EXPECT_FALSE(store().sync().table().contains(2));
    const int asked = m_server.sim().requestCount(messagesRoute);
    // The poll still reports its end, which is what poll() waits for, but the request count stays
    // as it was.
    ASSERT_TRUE(poll());
    EXPECT_EQ(m_server.sim().requestCount(messagesRoute), asked);
    // Two polls passed after the spy was made, and the toast changed in the first alone.
    EXPECT_EQ(toasts.count(), 1);
}

// ---- sending --------------------------------------------------------------------------

TEST_F(ChatTest, TextEchoIsConfirmedByTheServersRow)
{
    WAChatViewModel &chat = open(2);
    chat.sendText(u"  Buenos días \n"_s);
    // A copy, because the list's last row is replaced when the answer arrives and the echo's time
    // is compared afterwards.
    const ConversationMessage echo = chat.messages().last();
    EXPECT_TRUE(echo.isLocal());
    EXPECT_LT(echo.id, 0);
    EXPECT_EQ(echo.deliveryStatus, MessageDeliveryStatus::queued);
    // The inbox row shows the trimmed text before the server has answered.
    EXPECT_EQ(store().conversation(2)->lastMessage, u"Buenos días"_s);
    ASSERT_TRUE(delivered());
    const ConversationMessage confirmed = chat.messages().last();
    EXPECT_FALSE(confirmed.isLocal());
    EXPECT_GT(confirmed.id, 0);
    // The bubble keeps the echo's time, so it does not move or change its label on confirmation.
    EXPECT_EQ(confirmed.createdAt, echo.createdAt);
    const QJsonObject body = jsonBody(requestsTo(sendRoute).last());
    // The whole object is compared: the text goes under both keys, and no translation field is
    // sent while translation is off.
    EXPECT_EQ(body, (QJsonObject{{u"content"_s, u"Buenos días"_s}, {u"body"_s, u"Buenos días"_s}}));
    chat.sendText(u" \n\t "_s);
    EXPECT_EQ(chat.messages().last().id, confirmed.id) << "blank text sends nothing";
}

TEST_F(ChatTest, FailedEchoCanBeRetriedOrDiscarded)
{
    WAChatViewModel &chat = open(2);
    // Two forced failures, one for each send below, so the retry that follows reaches the
    // simulator's normal answer.
    m_server.sim().forceStatus(sendRoute, 500, R"({"success":false,"error":"Proveedor caído"})", 2);
    chat.sendText(u"uno"_s);
    chat.sendText(u"dos"_s);
    ASSERT_TRUE(delivered());
    // Copies again, since discarding and retrying change the list. Both echoes are still local and
    // stand last in the order they were sent.
    const ConversationMessage first = chat.messages().at(chat.messages().size() - 2);
    const ConversationMessage second = chat.messages().last();
    EXPECT_EQ(first.deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_EQ(first.localError, u"Proveedor caído"_s);
    chat.discard(second);
    EXPECT_EQ(chat.messages().last().localId, first.localId);
    // The failed row itself goes back to queued and is sent again; after the discard it is the
    // last one.
    chat.retry(first);
    EXPECT_EQ(chat.messages().last().deliveryStatus, MessageDeliveryStatus::queued);
    ASSERT_TRUE(delivered());
    EXPECT_FALSE(chat.messages().last().isLocal());
    EXPECT_EQ(chat.messages().last().content, u"uno"_s);
}

TEST_F(ChatTest, NoAnswerFailsTheEchoWithTheRetryText)
{
    APIClient::Config c;
    c.token = [this] { return std::optional(m_token); };
    // Asks for a closed port on this machine, so the connection is refused and the send ends
    // without any HTTP answer.
    c.baseURL = [] { return u"https://127.0.0.1:%1"_s.arg(closedLoopbackPort()); };
    c.tls = m_server.sslConfiguration();
    APIClient unreachable(c);
    // Declared after the client it points to, so it is destroyed before it.
    WAChatViewModel chat(*store().conversation(4), {&store(), &unreachable, m_attachments.get(), &m_clock});
    chat.sendText(u"hola"_s);
    // Waits on this chat directly; delivered() looks at m_vm, which is empty here.
    ASSERT_TRUE(eventwaits::runUntil([&] { return chat.deliveriesInFlight() == 0; }));
    EXPECT_EQ(chat.messages().last().deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_EQ(chat.messages().last().localError, u"Sin conexión. Haz clic para reintentar."_s);
}

// ---- 24-hour window and templates --------------------------------------------------------

TEST_F(ChatTest, ClosedWindowRefusesTextAndTemplatesGoOutFilledInOnePass)
{
    WAChatViewModel &chat = open(6);
    EXPECT_TRUE(chat.isWindowClosed());
    // Taken before the send, which writes the new text into the inbox row for a moment and must
    // put this one back on refusal.
    const std::optional<QString> before = store().conversation(6)->lastMessage;
    chat.sendText(u"¿Sigues ahí?"_s);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(chat.messages().last().localError,
              u"No se ha enviado: han pasado más de 24 h desde el último mensaje del cliente y WhatsApp solo "
              u"permite escribirle con una plantilla aprobada."_s);
    EXPECT_EQ(chat.toast(), u"La ventana de 24 h está cerrada: envía una plantilla"_s);
    EXPECT_EQ(store().conversation(6)->lastMessage, before) << "the inbox row shows the old text again";
    // The refusal is decided in the chat from the window state, without asking the send route.
    EXPECT_TRUE(requestsTo(sendRoute).isEmpty());

    QCoro::waitFor(chat.loadTemplates());
    ASSERT_EQ(chat.templates().size(), 3) << "the rejected template is left out";
    // A copy, so it does not depend on the chat's template list staying unchanged.
    const WATemplate reminder = chat.templates().first();
    // A value that looks like a placeholder is not filled in again.
    const QMap<QString, QString> values{{u"1"_s, u"Ana {{2}}"_s}, {u"2"_s, u"lunes"_s}};
    chat.sendTemplate(reminder, values);
    const ConversationMessage echo = chat.messages().last();
    EXPECT_EQ(echo.messageType, ConversationMessageType::template_);
    // With 1 as "Ana {{2}}" and 2 as "lunes", filling in one value after the other would turn the
    // name into "Ana lunes". A single pass leaves the inserted braces as text.
    EXPECT_EQ(echo.content, u"Hola Ana {{2}}, te recordamos tu cita el lunes. Responde a este mensaje si necesitas "
                            u"cambiarla."_s);
    ASSERT_TRUE(delivered());
    // Confirmed, and placed before the failed text that is still local.
    const qsizetype n = chat.messages().size();
    EXPECT_FALSE(chat.messages().at(n - 2).isLocal());
    EXPECT_EQ(chat.messages().at(n - 2).messageType, ConversationMessageType::template_);
    EXPECT_TRUE(chat.messages().at(n - 1).isLocal());
    EXPECT_EQ(chat.messages().at(n - 1).deliveryStatus, MessageDeliveryStatus::failed);
    const QJsonObject body = jsonBody(requestsTo(sendRoute).last());
    EXPECT_EQ(body.value(u"content_sid"_s), u"HXdemo1"_s);
    // content_variables is a string that itself holds JSON, so it is parsed a second time. The
    // values go out as typed, not filled in.
    EXPECT_EQ(QJsonDocument::fromJson(body.value(u"content_variables"_s).toString().toUtf8()).object(),
              (QJsonObject{{u"1"_s, u"Ana {{2}}"_s}, {u"2"_s, u"lunes"_s}}));
}

// The rendering alone, without a chat or a request. It is the text shown in the echo, while the
// server gets the template's id and its values.
TEST_F(ChatTest, TemplateRenderingTable)
{
    struct Case {
        QString body;
        QMap<QString, QString> values;
        QString expected;
    };
    // In order: an inserted placeholder stays as text; an empty value leaves its placeholder
    // visible; a repeated name is filled in both times; an unclosed one is copied as it is. In
    // "{{{{1}}" the inner pair of braces is the one that matches, so the outer pair remains and x
    // follows it.
    const Case cases[] = {
        {u"{{1}} y {{2}}"_s, {{u"1"_s, u"{{2}}"_s}, {u"2"_s, u"B"_s}}, u"{{2}} y B"_s},
        {u"Hola {{1}}, {{2}}"_s, {{u"1"_s, u"Ana"_s}, {u"2"_s, QString()}}, u"Hola Ana, {{2}}"_s},
        {u"{{nombre}} {{nombre}}"_s, {{u"nombre"_s, u"Eva"_s}}, u"Eva Eva"_s},
        {u"sin cierre {{1"_s, {{u"1"_s, u"x"_s}}, u"sin cierre {{1"_s},
        {u"{{{{1}}"_s, {{u"1"_s, u"x"_s}}, u"{{x"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WAChatReplyWindow::renderTemplate(c.body, c.values), c.expected) << c.body.toStdString();
}

TEST_F(ChatTest, RetryOfAFailedTemplateGoesAsTheTemplate)
{
    WAChatViewModel &chat = open(6);
    QCoro::waitFor(chat.loadTemplates());
    ASSERT_FALSE(chat.templates().isEmpty());
    // Fails the first attempt alone; the retry gets the simulator's own answer.
    m_server.sim().forceStatus(sendRoute, 500, R"({"success":false,"error":"Fallo temporal"})", 1);
    // The second template, whose id differs from the first's, so the check on content_sid shows
    // that the retry kept the right one.
    chat.sendTemplate(chat.templates().at(1), {{u"1"_s, u"Ana"_s}});
    ASSERT_TRUE(delivered());
    const ConversationMessage failed = chat.messages().last();
    ASSERT_EQ(failed.deliveryStatus, MessageDeliveryStatus::failed);
    // The row holds the rendered text, yet the retry must send the template's id again and not
    // that text.
    chat.retry(failed);
    ASSERT_TRUE(delivered());
    const QJsonObject body = jsonBody(requestsTo(sendRoute).last());
    EXPECT_EQ(requestsTo(sendRoute).size(), 2) << "the retry went out";
    EXPECT_EQ(body.value(u"content_sid"_s), u"HXdemo2"_s);
    // Outside the window only the template is accepted.
    EXPECT_FALSE(chat.messages().last().isLocal());
    EXPECT_EQ(chat.messages().last().messageType, ConversationMessageType::template_);
}

TEST_F(ChatTest, WindowCheckFailureStopsTheSendAndOtherChannelsSkipIt)
{
    WAChatViewModel &chat = open(2);
    // Set after open() has waited for its own window check; earlier, that check would have used up
    // the single forced answer.
    m_server.sim().forceStatus(windowRoute, 500, "{}", 1);
    chat.sendText(u"hola"_s);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(chat.messages().last().localError,
              u"No se ha enviado: no se ha podido comprobar la ventana de 24 h de WhatsApp. Inténtalo de nuevo en "
              u"un momento."_s);
    EXPECT_EQ(chat.toast(), u"No se ha podido comprobar la ventana de 24 h: no se ha enviado"_s);
    // An unknown window state counts as a refusal: the text is not sent on a guess.
    EXPECT_TRUE(requestsTo(sendRoute).isEmpty());

    // The first chat is destroyed before the next is built. Without this, open() would construct
    // the new one while the old was still alive.
    m_vm.reset();
    // Left inactive, so that no request made on opening mixes with the count taken next.
    WAChatViewModel &sms = open(8, false);
    const int windowAsks = m_server.sim().requestCount(windowRoute);
    sms.sendText(u"hola"_s);
    ASSERT_TRUE(delivered());
    EXPECT_FALSE(sms.messages().last().isLocal());
    // The send went through without asking for the window, because conversation 8 is on a channel
    // that has no such limit.
    EXPECT_EQ(m_server.sim().requestCount(windowRoute), windowAsks);
    EXPECT_FALSE(sms.isWindowClosed());
}

// ---- translation ----------------------------------------------------------------------

TEST_F(ChatTest, TranslationReadsTranslatedAndWritesInTheOperatorsLanguage)
{
    WAChatViewModel &chat = open(3);
    ASSERT_TRUE(chat.needsTranslation());
    chat.setTranslationMode(WATranslationMode::read);
    // Both conditions are needed: the run must be over, and so must the requests that read the
    // translated rows back.
    ASSERT_TRUE(eventwaits::runUntil([&] { return !chat.isTranslating() && m_api->requestsInFlight() == 0; }));
    EXPECT_EQ(store().translationModes().value(3), WATranslationMode::read);
    // A first run leaves out force; the run after a change of language sends it, because rows
    // already translated hold the wrong language.
    EXPECT_FALSE(jsonBody(requestsTo(translateRoute).last()).contains(u"force"_s));

    chat.setOperatorLanguage(u"fr"_s);
    ASSERT_TRUE(eventwaits::runUntil([&] { return !chat.isTranslating() && m_api->requestsInFlight() == 0; }));
    EXPECT_EQ(jsonBody(requestsTo(translateRoute).last()),
              (QJsonObject{{u"conversation_id"_s, 3}, {u"target_language"_s, u"fr"_s}, {u"force"_s, true}}));
    // One run for turning translation on and one for the new language.
    EXPECT_EQ(requestsTo(translateRoute).size(), 2);
    const bool translated = std::any_of(chat.messages().cbegin(), chat.messages().cend(), [](const auto &m) {
        // The simulated backend marks its translations with the target language, so the prefix
        // also proves that these are not left from the first run.
        return m.bodyTranslated.value_or(QString()).startsWith(u"[FR] "_s);
    });
    EXPECT_TRUE(translated) << "the translations are read back into the list";

    chat.setTranslationMode(WATranslationMode::readWrite);
    EXPECT_EQ(requestsTo(translateRoute).size(), 2) << "read to readWrite starts no run";
    chat.sendText(u"Bonjour"_s);
    ASSERT_TRUE(delivered());
    const QJsonObject body = jsonBody(requestsTo(sendRoute).last());
    // readWrite travels as "bidirectional", together with both languages, so the server can
    // translate the outgoing text.
    EXPECT_EQ(body.value(u"translation_mode"_s), u"bidirectional"_s);
    EXPECT_EQ(body.value(u"operator_language"_s), u"fr"_s);
    EXPECT_EQ(body.value(u"customer_language"_s), u"en"_s);

    // The customer's language is "en", and "en-GB" counts as the same one despite its region. The
    // mode drops from readWrite to read.
    chat.setOperatorLanguage(u"en-GB"_s);
    EXPECT_EQ(chat.translationMode(), WATranslationMode::read) << "nothing to translate into the same language";
}

// ---- take -------------------------------------------------------------------------------

TEST_F(ChatTest, TakeNeedsAReadableEnvelope)
{
    struct Case {
        int status;
        QByteArray body;
        bool taken;
        QString toast;
    };
    // An empty body and an HTML page fail although their status is 200, and success true fails
    // under 409. A known error_code gets its own text, an error text from the server is shown as
    // it came, and anything else gets the general message. The successful case must stay last: it
    // gives conversation 1 an operator in the store, and later cases expect none.
    const Case cases[] = {
        {200, "", false, u"No se pudo atender el chat"_s},
        {200, "<html><body>OK</body></html>", false, u"No se pudo atender el chat"_s},
        {200, R"({"success":false,"error_code":"already_taken"})", false, u"Ya lo atiende otro compañero"_s},
        {409, R"({"error":"Bloqueado"})", false, u"Bloqueado"_s},
        {409, R"({"success":true})", false, u"No se pudo atender el chat"_s},
        {200, R"({"success":true})", true, QString()},
    };
    for (const Case &c : cases) {
        // Each case starts from a new chat built on the store's conversation, with no toast left
        // from the case before.
        m_vm.reset();
        WAChatViewModel &chat = open(1, false);
        ASSERT_EQ(chat.conversation().status, ConversationStatus::waiting);
        // One forced answer, so nothing is left over for the next case.
        m_server.sim().forceStatus(takeRoute, c.status, c.body, 1);
        QCoro::waitFor(chat.take());
        EXPECT_FALSE(chat.isTaking());
        // Names the body in a failure message, as the cases share the same checks.
        SCOPED_TRACE(c.body.toStdString());
        if (c.taken) {
            EXPECT_EQ(chat.conversation().operatorId, 1);
            EXPECT_EQ(chat.conversation().operatorName, u"Lucía Ferrer"_s);
            EXPECT_EQ(chat.conversation().status, ConversationStatus::active);
            // The store is updated too, not just the chat's own copy.
            EXPECT_EQ(store().conversation(1)->operatorId, 1);
            EXPECT_EQ(chat.headerSubtitle(), chat.conversation().contactPhone.value_or(QString()));
        } else {
            EXPECT_FALSE(chat.conversation().operatorId.has_value());
            EXPECT_EQ(chat.toast(), c.toast);
            EXPECT_EQ(chat.headerSubtitle(), u"Sin asignar · haz clic para ver la info."_s);
        }
    }
}

// ---- media routes ------------------------------------------------------------------------

TEST_F(ChatTest, MultipartUploadIsSentByteForByteWithTheNameEscaped)
{
    WAChatViewModel &chat = open(4);
    // Line breaks, a line that looks like a boundary, and a zero byte: content that would come out
    // changed if it were handled as text.
    const char raw[] = "%PDF-1.4\r\n--Boundary-fake\r\n\x00\x01";
    // The length is given explicitly because the data contains a zero byte. sizeof counts the
    // terminator as well, hence the minus one.
    const QByteArray bytes(raw, sizeof raw - 1);
    chat.sendMedia(bytes, u"factura \"marzo\" \\ 2026.pdf"_s, u"application/pdf"_s, u"Aquí va"_s);
    EXPECT_EQ(chat.messages().last().messageType, ConversationMessageType::document);
    // The inbox row shows the kind of file and not the caption, even when there is one.
    EXPECT_EQ(store().conversation(4)->lastMessage, u"[document]"_s);
    ASSERT_TRUE(delivered());
    EXPECT_FALSE(chat.messages().last().isLocal());

    const BackendSim::RecordedRequest sent = requestsTo(uploadRoute).last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(QUrlQuery(sent.url).queryItemValue(u"conversation_id"_s), u"4"_s);
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + m_token.toUtf8());
    const QByteArray type = sent.header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=Boundary-"));
    const QByteArray b = type.mid(type.indexOf('=') + 1);
    // "Boundary-" has 9 characters and a UUID without braces has 36.
    EXPECT_EQ(b.size(), 9 + 36);
    // The caption part goes before the file part. In the file name, quotes and backslashes are
    // each preceded by a backslash, so that a quote does not end the quoted value early; the
    // file's bytes follow untouched.
    const QByteArray expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n"
        + QStringLiteral("Aquí va").toUtf8() + "\r\n--" + b
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"factura \\\"marzo\\\" \\\\ 2026.pdf\"\r\n"
          "Content-Type: application/pdf\r\n\r\n"
        + bytes + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(sent.body, expected);
    const auto &received = m_server.sim().mediaUploads().last();
    EXPECT_EQ(received.fileName, u"factura \"marzo\" \\ 2026.pdf"_s);
    // The simulator's parser gets back the same name and bytes, which shows that the escaping can
    // be undone.
    EXPECT_EQ(received.fileBytes, bytes);
    EXPECT_EQ(received.fields.value(u"caption"_s), u"Aquí va"_s);

    // Without a caption the body starts with the file part.
    chat.sendMedia("abc", u"nota.ogg"_s, u"audio/ogg"_s);
    ASSERT_TRUE(delivered());
    const BackendSim::RecordedRequest bare = requestsTo(uploadRoute).last();
    const QByteArray b2 = bare.header("Content-Type").mid(bare.header("Content-Type").indexOf('=') + 1);
    // A new boundary for each upload.
    EXPECT_NE(b2, b);
    EXPECT_EQ(bare.body, "--" + b2 + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"nota.ogg\"\r\n"
                                     "Content-Type: audio/ogg\r\n\r\nabc\r\n--" + b2 + "--\r\n");
}

// A line break in the name or the type would end its header line, and the rest would be read as a
// header of its own. Such a send fails locally before any request.
TEST_F(ChatTest, MultipartRefusesLineBreaksInHeaders)
{
    WAChatViewModel &chat = open(4);
    const int before = m_server.sim().requestCount(uploadRoute);
    chat.sendMedia("abc", u"a.pdf\r\nContent-Type: text/html"_s, u"application/pdf"_s);
    chat.sendMedia("abc", u"a.pdf"_s, u"application/pdf\r\nX-Evil: 1"_s);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(m_server.sim().requestCount(uploadRoute), before);
    // Both refused sends stay in the list as failed rows with a reason.
    for (qsizetype i = chat.messages().size() - 2; i < chat.messages().size(); ++i) {
        EXPECT_EQ(chat.messages().at(i).deliveryStatus, MessageDeliveryStatus::failed);
        EXPECT_TRUE(chat.messages().at(i).localError.has_value());
    }
    // A line feed alone is enough to refuse. Quotes and letters outside ASCII are allowed, since
    // quotes are escaped and the name goes out as UTF-8.
    EXPECT_TRUE(APIClient::multipartFieldProblem(u"a\nb.pdf"_s, u"application/pdf"_s).has_value());
    EXPECT_FALSE(APIClient::multipartFieldProblem(u"año \"1\".pdf"_s, u"application/pdf"_s).has_value());
}

TEST_F(ChatTest, MultipartUnauthorizedRefreshesOnceThenTellsTheSessionExpired)
{
    WAChatViewModel &chat = open(4);
    // A single 401: the renewal succeeds and the same upload is sent again to a normal answer.
    m_server.sim().forceStatus(uploadRoute, 401, R"({"error":"Token no válido"})", 1);
    chat.sendMedia("abc", u"a.pdf"_s, u"application/pdf"_s);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(m_chatRefreshes, 1);
    EXPECT_FALSE(chat.messages().last().isLocal()) << "sent again after the renewal";

    // The renewal itself is now refused, so it is tried once more, bringing the count to 2, and
    // the upload fails with the expired-session text.
    m_refreshOutcome = TokenRefreshOutcome::rejected;
    m_server.sim().forceStatus(uploadRoute, 401, R"({"error":"Token no válido"})", 1);
    chat.sendMedia("abc", u"b.pdf"_s, u"application/pdf"_s);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(m_chatRefreshes, 2);
    EXPECT_EQ(chat.messages().last().localError, u"Sesión expirada. Vincula el dispositivo de nuevo."_s);

    // The server's reason is under "message" and not "error", so the general text is shown.
    m_server.sim().forceStatus(uploadRoute, 500, R"({"message":"x"})", 1);
    chat.sendMedia("abc", u"c.pdf"_s, u"application/pdf"_s);
    ASSERT_TRUE(delivered());
    EXPECT_EQ(chat.messages().last().localError, u"El servidor rechazó el archivo"_s);
}

TEST_F(ChatTest, WhatsAppMediaGoesThroughTheAttachmentAPIWhenOffered)
{
    WAChatViewModel &chat = open(2);
    ASSERT_EQ(m_attachments->available(), true);
    // A real PNG, because the image must be decoded: it is uploaded as image/jpeg under a
    // generated name.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    chat.sendImage(png);
    // Copied before the answer, since the confirmed row no longer is the local one.
    const QUuid localId = *chat.messages().last().localId;
    ASSERT_TRUE(delivered());
    const auto &upload = m_server.sim().uploads().last();
    EXPECT_EQ(upload.fileType, u"image/jpeg"_s);
    EXPECT_TRUE(upload.fileName.startsWith(u"imagen-"_s));
    // The upload carries the echo's own id as its reference. The case of the letters is left out
    // of the comparison.
    EXPECT_EQ(upload.fields.value(u"client_ref"_s).toUpper(), localId.toString(QUuid::WithoutBraces).toUpper());
    const ConversationMessage sent = chat.messages().last();
    EXPECT_FALSE(sent.isLocal());
    // The attachments are filed under the server's id, so they are found from the confirmed row.
    ASSERT_TRUE(chat.attachmentsByMessage().contains(sent.id));
    EXPECT_EQ(chat.attachmentsByMessage().value(sent.id).size(), 1);
    EXPECT_EQ(m_server.sim().requestCount(uploadRoute), 0);

    // Bytes that cannot be decoded as an image end in a toast.
    chat.sendImage("no es una imagen");
    EXPECT_EQ(chat.toast(), u"Formato de imagen no compatible"_s);
}

TEST_F(ChatTest, WhatsAppMediaFallsBackToMultipartWithoutTheAttachmentAPI)
{
    // Switched off before open(), so what the chat asks on opening already gets the new answer.
    m_server.sim().setAttachmentsOffered(false);
    WAChatViewModel &chat = open(2);
    chat.sendVoiceNote("OggS-not-really");
    ASSERT_TRUE(delivered());
    ASSERT_FALSE(m_server.sim().mediaUploads().isEmpty());
    // The voice note keeps the audio/ogg type and gets a generated name on this route as well; its
    // bytes are not real audio, and that does not stop the send.
    EXPECT_EQ(m_server.sim().mediaUploads().last().fileType, u"audio/ogg"_s);
    EXPECT_TRUE(m_server.sim().mediaUploads().last().fileName.startsWith(u"nota-de-voz-"_s));
    EXPECT_FALSE(chat.messages().last().isLocal());
    EXPECT_EQ(chat.messages().last().messageType, ConversationMessageType::audio);
}

// The limit is 16 * 1024 * 1024 = 16777216 bytes, and that size itself is allowed. One byte more
// is refused before an echo is added, so the list stays empty.
TEST_F(ChatTest, MediaSizeLimitIsExactlySixteenMebibytes)
{
    WAChatViewModel &chat = open(4, false);
    chat.sendMedia(QByteArray(16 * 1024 * 1024 + 1, 'x'), u"grande.bin"_s, u"application/octet-stream"_s);
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_EQ(chat.toast(), u"El archivo supera los 16 MB que permite WhatsApp"_s);
    chat.sendMedia(QByteArray(16 * 1024 * 1024, 'x'), u"justo.bin"_s, u"application/octet-stream"_s);
    ASSERT_EQ(chat.messages().size(), 1);
    ASSERT_TRUE(delivered());
}

TEST_F(ChatTest, DroppedFilesGoTenAtATimeAndUnreadableOnesAreNamed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QList<QUrl> urls;
    for (int i = 1; i <= 12; ++i) {
        // Padded to two digits, from nota-01.txt to nota-12.txt.
        const QString path = folder.filePath(u"nota-%1.txt"_s.arg(i, 2, 10, QLatin1Char('0')));
        // The third is dropped but gone before it is read.
        if (i != 3) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("texto " + QByteArray::number(i));
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    WAChatViewModel &chat = open(4, false);
    chat.sendFiles(urls);
    // Twelve are dropped, the first ten are taken and the third of those cannot be read, which
    // leaves nine. The count is awaited first because delivered() could be true before the files
    // have been read and their sends begun.
    ASSERT_TRUE(eventwaits::runUntil([&] { return m_server.sim().mediaUploads().size() == 9; }));
    ASSERT_TRUE(delivered());
    EXPECT_EQ(chat.toast(), u"No se pudo leer «nota-03.txt»"_s);
    // The names are collected and looked up, so the test does not depend on the order in which the
    // uploads arrive.
    QStringList names;
    for (const auto &upload : m_server.sim().mediaUploads())
        names.append(upload.fileName);
    EXPECT_FALSE(names.contains(u"nota-11.txt"_s));
    EXPECT_FALSE(names.contains(u"nota-12.txt"_s));
    EXPECT_TRUE(names.contains(u"nota-10.txt"_s));
}

TEST_F(ChatTest, DemoUploadAnswersLocallyWithoutARequest)
{
    // No address and no token: the demo answer must not need either.
    APIClient::Config c;
    c.demoActive = [] { return true; };
    c.clock = &m_clock;
    c.demoUploadDelay = std::chrono::milliseconds(1);
    APIClient demoClient(c);
    const auto reply = QCoro::waitFor(demoClient.uploadMultipart(APIEndpoint::conversationUploadMedia(2), "abc",
                                                                 u"a.pdf"_s, u"application/pdf"_s, u"hola"_s));
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->success);
    ASSERT_TRUE(reply->data.has_value());
    // The message type is derived from the file's content type, and the caption becomes the
    // content.
    EXPECT_EQ(reply->data->messageType, ConversationMessageType::document);
    EXPECT_EQ(reply->data->content, u"hola"_s);
    EXPECT_EQ(reply->data->mediaContentType, u"application/pdf"_s);
    EXPECT_EQ(m_server.sim().requestCount(uploadRoute), 0);
}

} // namespace

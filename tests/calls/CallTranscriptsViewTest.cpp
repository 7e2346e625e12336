// The transcripts browser offscreen, its lists and messages served over
// HTTPS by the backend stand-in from the demo inbox.
#include "api/APIClient.h"
#include "calls/CallTranscriptsFormat.h"
#include "calls/CallTranscriptsViewModel.h"
#include "calls/views/CallTranscriptsView.h"
#include "contacts/ContactMatcher.h"
#include "platform/Clock.h"
#include "support/BackendServer.h"
#include "ui/DisplayDates.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/PillButton.h"
#include "../ui/ScreenTest.h"

#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the transcripts view and its view model against a local HTTPS server, then checks what the
// widgets, the view model and the recorded call-backs say. The fixture points an API client at
// that server and lends it to the view along with a contact matcher and a held clock. Loading is
// asynchronous, so the tests show the view, wait for it to settle and let pending events run
// before they read widgets. The date and speaker rules are checked apart, on hand-built
// conversations with no server or view.
class CallTranscriptsViewTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The same "tok" is what the client's token callback returns below; if the two differ, the
        // requests no longer carry the token the server was given.
        server.sim().setTokens(u"tok"_s, u"refresh"_s);
        APIClient::Config config;
        config.token = [] { return std::optional<QString>(u"tok"_s); };
        config.baseURL = [this] { return server.baseURL(); };
        config.demoActive = [] { return false; };
        // The client takes its TLS settings from the server it talks to, so the HTTPS connection
        // is set up from both ends alike.
        config.tls = server.sslConfiguration();
        api = std::make_unique<APIClient>(config);
    }

    // The view gets raw pointers to fixture members, so it must not outlive the test body. Calls
    // it places land in the calls list instead of being dialled.
    std::unique_ptr<CallTranscriptsView> makeView()
    {
        CallTranscriptsView::Services s;
        s.api = api.get();
        s.contacts = &contacts;
        s.placeCall = [this](const QString &number, const QString &name) { calls.append({number, name}); };
        s.clock = &clock;
        return std::make_unique<CallTranscriptsView>(s);
    }
    // True once neither the list nor the messages are loading, false after ten seconds. It only
    // sees loads already begun, so call it after the action that starts one.
    static bool settled(CallTranscriptsView &view)
    {
        return QTest::qWaitFor([&] { return !view.viewModel().isLoading() && !view.viewModel().isLoadingMessages(); },
                               10'000);
    }

    // Declared before the client so that it is destroyed after it: members go in reverse order.
    BackendServer server;
    std::unique_ptr<APIClient> api;
    ContactMatcher contacts;
    // Today, held still while the rows are looked at.
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    QList<QPair<QString, QString>> calls;
};

} // namespace

TEST_F(CallTranscriptsViewTest, ListsTheVoiceTranscriptsAndShowsTheNewestAsBubbles)
{
    auto view = makeView();
    show(*view, view->size());
    EXPECT_EQ(view->size(), QSize(820, 560));
    ASSERT_TRUE(settled(*view));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->listState(), CallTranscriptsView::ListState::list);
    // Only the voice conversations of the demo inbox, newest first.
    const auto &list = view->viewModel().transcripts();
    // Fatal on a mismatch, because the lines below index both rows.
    ASSERT_EQ(list.size(), 2);
    for (const Conversation &c : list)
        EXPECT_EQ(c.channel, ConversationChannel::voice);
    // A conversation without a last message is ordered by its creation date.
    EXPECT_GE(list[0].lastMessageAt.value_or(list[0].createdAt), list[1].lastMessageAt.value_or(list[1].createdAt));

    // The newest is selected: its number, date, call button and messages.
    ASSERT_TRUE(view->detailShown());
    // A copy, so the checks on the call-back compare with the conversation selected at this point.
    const Conversation selected = *view->viewModel().selectedConversation();
    EXPECT_EQ(selected.id, list[0].id);
    EXPECT_EQ(view->phoneLabel()->text(), selected.contactPhone.value_or(QString()));
    EXPECT_EQ(view->dateLabel()->text(), transcripts::infoDate(selected.createdAt));
    EXPECT_TRUE(view->callButton()->isVisible());
    const QStringList bubbles = view->bubbleTexts();
    ASSERT_EQ(bubbles.size(), view->viewModel().messages().size());
    ASSERT_FALSE(bubbles.isEmpty());
    EXPECT_TRUE(bubbles.constFirst().endsWith(transcripts::chatTime(view->viewModel().messages().constFirst().createdAt)));
    EXPECT_EQ(view->list()->currentIndex().row(), 0);
    // A row shortens the last message to its width.
    QStringList previews;
    for (const Conversation &c : list)
        previews.append(c.lastMessage.value_or(QString()));
    snapshot(*view, u"transcripts"_s, {}, previews);
    EXPECT_TRUE(pictures::showsText(*view, view->phoneLabel()->text()));
    EXPECT_TRUE(pictures::showsText(*view, view->dateLabel()->text()));

    // Calling back: the stored phone and the caller's name.
    view->callButton()->click();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].first, selected.contactPhone.value_or(QString()));
    EXPECT_EQ(calls[0].second, transcripts::callerName(selected, contacts.resolvedNames()));

    // The other transcript: an assistant's words on the right.
    view->list()->setCurrentIndex(view->list()->model()->index(1, 0));
    // Both conditions are needed: before the new selection takes effect, the first transcript's
    // messages have already finished loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewModel().selectedId() == list[1].id
                                             && !view->viewModel().isLoadingMessages(); }, 10'000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->bubbleTexts().join(u'\n').contains(u"Asistente IA"_s));
    snapshot(*view, u"transcripts-assistant"_s, {}, previews);

    // Refresh keeps the selection and its messages.
    const qsizetype shown = view->viewModel().messages().size();
    view->refreshButton()->click();
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->viewModel().selectedId(), list[1].id);
    EXPECT_EQ(view->viewModel().messages().size(), shown);

    // Escape closes the sheet.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(CallTranscriptsViewTest, PlaceholderWhenNothingCameOrTheListFailed)
{
    // Forced before the view exists, so its very first list request fails.
    server.sim().forceStatus(u"/api/conversations.php?action=conversations"_s, 500, R"({"success":false})");
    auto view = makeView();
    show(*view, view->size());
    ASSERT_TRUE(settled(*view));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->listState(), CallTranscriptsView::ListState::placeholder);
    // A failed list and an empty one both use the placeholder; the title tells them apart.
    EXPECT_EQ(view->placeholderTitle(), u"No se pudieron cargar"_s);
    EXPECT_FALSE(view->detailShown());
    snapshot(*view, u"transcripts-failed"_s);
    EXPECT_TRUE(pictures::showsText(*view, u"No se pudieron cargar"_s));

    server.sim().forceStatus(u"/api/conversations.php?action=conversations"_s, 200, R"({"success":true,"data":[]})");
    view->refreshButton()->click();
    // Waits for the old failure to clear first, since settled() alone could pass before the
    // refresh has changed anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->viewModel().loadFailed(); }, 10'000));
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->placeholderTitle(), u"No hay transcripciones"_s);
}

TEST(CallTranscriptsFormat, DatesAndSpeakers)
{
    // A Thursday at 18:00: one hour back is 17:00 the same day, three days back is Monday 2 March,
    // and eight days back is 25 February, shown as a date.
    const QDateTime now(QDate(2026, 3, 5), QTime(18, 0), Qt::LocalTime);
    EXPECT_EQ(ui::listTimestamp(now.addSecs(-3600), now), u"17:00"_s);
    EXPECT_EQ(ui::listTimestamp(now.addDays(-1), now), u"Ayer"_s);
    EXPECT_EQ(ui::listTimestamp(now.addDays(-3), now), u"Lunes"_s);
    EXPECT_EQ(ui::listTimestamp(now.addDays(-8), now), u"25/02/26"_s);

    Conversation voice;
    voice.id = 42;
    voice.channel = ConversationChannel::voice;
    const QHash<QString, QString> names{{u"600111222"_s, u"Marta Iglesias"_s}};
    ConversationMessage m;
    m.senderType = u"bot"_s;
    m.direction = MessageDirection::outbound;
    EXPECT_EQ(transcripts::speakerLabel(m, voice, names), u"Asistente IA"_s);
    m.senderType = u"operator"_s;
    EXPECT_EQ(transcripts::speakerLabel(m, voice, names), u"Agente"_s);
    // A sender's own name wins over the generic "Agente".
    m.senderName = u"Ana"_s;
    EXPECT_EQ(transcripts::speakerLabel(m, voice, names), u"Ana"_s);
    ConversationMessage caller;
    caller.senderType = u"customer"_s;
    caller.direction = MessageDirection::inbound;
    // With no phone to look up, the caller is labelled by the conversation's id, 42.
    EXPECT_EQ(transcripts::speakerLabel(caller, voice, names), u"Llamada #42"_s);
    // The prefix and spaces must not matter: this has to find the contact stored under 600111222.
    voice.contactPhone = u"+34 600 111 222"_s;
    EXPECT_EQ(transcripts::speakerLabel(caller, voice, names), u"Marta Iglesias"_s);
    // A system line is the caller's side.
    ConversationMessage system;
    system.senderType = u"system"_s;
    // Outbound on purpose: the sender type has to outweigh the direction.
    system.direction = MessageDirection::outbound;
    EXPECT_FALSE(system.isOutgoing());
    EXPECT_EQ(transcripts::speakerLabel(system, voice, names), u"Marta Iglesias"_s);
}
